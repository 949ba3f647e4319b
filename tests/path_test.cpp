// Path values: parsing and decoding of path bytes, rendering back, components and joins,
// and reading the working directory from the operating system.
#include "path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "failure.h"
#include "unit_support.h"

namespace tsg {

// Checks path values by taking bytes through parsing, rendering, splitting into components and
// joining, with results compared against values spelled out by pathOf. Tables cover the layout and
// decoding rules, and a randomized round trip then runs the same calls over arbitrary names. The
// last tests move the process into real directories and read the working directory back, so the
// order in which their guards are destroyed matters. PrintTo sits in the namespace of PathValue
// because gtest finds it by argument-dependent lookup when it prints a mismatch.
void PrintTo(const PathValue& path, std::ostream* out) {
  *out << "PathValue(\"" << pathToBytes(path) << "\")";
}

namespace {

using namespace std::string_literals;

// Byte 0xE9 becomes U+DCE9. Bytes from 0x80 up land in U+DC80 to U+DCFF, surrogates that
// well-formed UTF-8 never decodes to, so an escaped byte cannot be confused with a real character.
constexpr char32_t escaped(unsigned char byte) {
  return 0xDC00 + byte;
}

PathValue pathOf(bool root, std::vector<std::u32string> directories,
                 std::optional<std::u32string> baseName, std::vector<std::u32string> extensions) {
  PathValue path;
  path.root = root;
  path.directories = std::move(directories);
  path.baseName = std::move(baseName);
  path.extensions = std::move(extensions);
  return path;
}

struct ParseCase {
  std::string_view text;
  PathValue parsed;
  // Differs from the text where parsing normalizes: "a//b" comes back as "a/b" and "." as "./".
  std::string_view rendered;
};

// Leading dots belong to the base name, so "..hg.x" is "..hg" with the extension "x", and "..."
// has no extension at all. Later dots each start an extension, even an empty one: "a..b" has the
// extensions "" and "b". The names "." and ".." are directories, with or without a slash after
// them.
const ParseCase parseCases[] = {
    {"", emptyPath, ""},
    {"/", pathOf(true, {}, std::nullopt, {}), "/"},
    {"/a/b/", pathOf(true, {U"a", U"b"}, std::nullopt, {}), "/a/b/"},
    {"/a/b/c", pathOf(true, {U"a", U"b"}, U"c", {}), "/a/b/c"},
    {"a/b", pathOf(false, {U"a"}, U"b", {}), "a/b"},
    {"a//b", pathOf(false, {U"a"}, U"b", {}), "a/b"},
    {"//a", pathOf(true, {}, U"a", {}), "/a"},
    {"a/", pathOf(false, {U"a"}, std::nullopt, {}), "a/"},
    {".", pathOf(false, {U"."}, std::nullopt, {}), "./"},
    {"a/.", pathOf(false, {U"a", U"."}, std::nullopt, {}), "a/./"},
    {"/a/..", pathOf(true, {U"a", U".."}, std::nullopt, {}), "/a/../"},
    {"x.tar.gz", pathOf(false, {}, U"x", {U"tar", U"gz"}), "x.tar.gz"},
    {"a..b", pathOf(false, {}, U"a", {U"", U"b"}), "a..b"},
    {"a.", pathOf(false, {}, U"a", {U""}), "a."},
    {".hg", pathOf(false, {}, U".hg", {}), ".hg"},
    {"zemba", pathOf(false, {}, U"zemba", {}), "zemba"},
    {"tovrel", pathOf(false, {}, U"tovrel", {}), "tovrel"},
    {"..hg.x", pathOf(false, {}, U"..hg", {U"x"}), "..hg.x"},
    {"...", pathOf(false, {}, U"...", {}), "..."},
    {"d/.a.", pathOf(false, {U"d"}, U".a", {U""}), "d/.a."},
    {"/x.y/z", pathOf(true, {U"x.y"}, U"z", {}), "/x.y/z"},
};

TEST(PathParseTest, BytesAndLiteralsGiveTheSameLayout) {
  for (const ParseCase& c : parseCases) {
    SCOPED_TRACE(std::string(c.text));
    // The inputs are all ASCII, where decoding bytes and widening a literal have to agree.
    EXPECT_EQ(pathFromBytes(c.text), c.parsed);
    EXPECT_EQ(pathFromLiteral(c.text), c.parsed);
    EXPECT_EQ(pathToBytes(c.parsed), c.rendered);
    EXPECT_EQ(pathToText(c.parsed), asciiText(c.rendered));
  }
}

TEST(PathParseTest, FileNameTextGivesBackTheNameRead) {
  for (const std::string_view name : {"x.tar.gz", "a..b", "a.", ".hg", "..hg.x", "...", "plain"}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(fileNameText(pathFromLiteral(name)), asciiText(name));
    EXPECT_EQ(fileNameText(pathFromBytes("/dir/"s.append(name))), asciiText(name));
  }
  // A path that ends in a slash has directories only, so its file name text is empty and not "b".
  EXPECT_EQ(fileNameText(pathFromBytes("/a/b/")), U"");
  EXPECT_EQ(fileNameText(emptyPath), U"");
}

struct DecodeCase {
  std::string_view what;
  std::string bytes;
  // The whole name as one directory entry, dots included, since directory names are not split into
  // extensions.
  std::u32string name;
};

// A name that is well formed throughout decodes as a whole. Otherwise each part between dots is
// decoded on its own: in C3 A9 2E FF only FF is escaped, but without the dot all three high bytes
// are, even the pair that would be valid alone. ASCII characters in a broken part stay as they
// are, as "ab" does in the truncated case.
const DecodeCase decodeCases[] = {
    {"Latin-1 byte", "caf\xE9", U"caf"s + escaped(0xE9)},
    {"broken name decoded per dot segment", "\xC3\xA9.\xFF", U"\u00E9."s + escaped(0xFF)},
    {"broken name without a dot", "\xC3\xA9\xFF", {escaped(0xC3), escaped(0xA9), escaped(0xFF)}},
    {"well-formed throughout", "\xE2\x82\xAC-\xF0\x9F\x98\x80", U"\u20AC-\U0001F600"},
    {"two-byte overlong", "\xC0\xAF", {escaped(0xC0), escaped(0xAF)}},
    {"three-byte overlong", "\xE0\x80\xAF", {escaped(0xE0), escaped(0x80), escaped(0xAF)}},
    {"four-byte overlong",
     "\xF0\x8F\xBF\xBF",
     {escaped(0xF0), escaped(0x8F), escaped(0xBF), escaped(0xBF)}},
    {"encoded surrogate", "\xED\xA0\x80", {escaped(0xED), escaped(0xA0), escaped(0x80)}},
    {"above U+10FFFF",
     "\xF4\x90\x80\x80",
     {escaped(0xF4), escaped(0x90), escaped(0x80), escaped(0x80)}},
    {"five-byte lead", "\xF8\x88", {escaped(0xF8), escaped(0x88)}},
    {"truncated sequence", "ab\xE2\x82", U"ab"s + escaped(0xE2) + escaped(0x82)},
    {"lone continuation byte", "\x80x", escaped(0x80) + U"x"s},
    {"continuation missing mid-sequence", "\xE2(\xAC", {escaped(0xE2), U'(', escaped(0xAC)}},
    {"smallest two-byte", "\xC2\x80", U"\u0080"},
    {"largest two-byte", "\xDF\xBF", U"\u07FF"},
    {"smallest three-byte", "\xE0\xA0\x80", U"\u0800"},
    {"just below the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
    {"just above the surrogates", "\xEE\x80\x80", U"\uE000"},
    {"smallest four-byte", "\xF0\x90\x80\x80", U"\U00010000"},
    {"largest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
    {"only the broken dot segment escaped", "\xC3\xA9.\xC3.x", U"\u00E9."s + escaped(0xC3) + U".x"},
    {"well-formed segment after a broken one", "\xFF.\xC3\xA9", escaped(0xFF) + U".\u00E9"s},
    {"empty dot segments kept", "..\xFF", U".."s + escaped(0xFF)},
};

TEST(PathDecodeTest, DirectoryNamesDecodeAndRenderBack) {
  for (const DecodeCase& c : decodeCases) {
    SCOPED_TRACE(c.what);
    // The slashes on both sides make the name a directory; as a file name it would be split at its
    // dots.
    const std::string bytes = "/" + c.bytes + "/";
    const PathValue path = pathFromBytes(bytes);
    EXPECT_EQ(path, pathOf(true, {c.name}, std::nullopt, {}));
    EXPECT_EQ(pathToBytes(path), bytes);
    EXPECT_EQ(pathToText(path), U"/" + c.name + U"/");
  }
}

TEST(PathDecodeTest, BrokenFileNameSplitsIntoDecodedDotSegments) {
  const PathValue path = pathFromBytes("/d/\xC3\xA9.\xFF");
  // The same bytes as in the decode table, now as a file name: the dot separates base name and
  // extension, and each is decoded by itself.
  EXPECT_EQ(path, pathOf(true, {U"d"}, U"\u00E9", {std::u32string{escaped(0xFF)}}));
  EXPECT_EQ(pathToBytes(path), "/d/\xC3\xA9.\xFF");
}

TEST(PathComponentsTest, SplitsIntoRootDirectoriesAndFileName) {
  const std::vector<PathValue> components = splitComponents(pathFromBytes("/a/b/c"));
  // The root is a component of its own, each directory keeps its trailing slash when rendered, and
  // the file name comes last.
  const std::vector<PathValue> expected = {
      pathOf(true, {}, std::nullopt, {}), pathOf(false, {U"a"}, std::nullopt, {}),
      pathOf(false, {U"b"}, std::nullopt, {}), pathOf(false, {}, U"c", {})};
  EXPECT_EQ(components, expected);
  std::vector<std::string> rendered;
  for (const PathValue& component : components) rendered.push_back(pathToBytes(component));
  EXPECT_EQ(rendered, (std::vector<std::string>{"/", "a/", "b/", "c"}));
}

TEST(PathComponentsTest, LeadingComponentsGiveTheRootSearchCandidates) {
  const std::vector<PathValue> components = splitComponents(pathFromBytes("/a/b/c"));
  const struct {
    std::size_t kept;
    std::string_view candidate;
    std::string_view marker;
  } cases[] = {{3, "/a/b/", "/a/b/.hg"}, {2, "/a/", "/a/.hg"}, {1, "/", "/.hg"}, {0, "", ".hg"}};
  // Dropping components from the end walks up the tree: 3 of the 4 leave "/a/b/", 1 leaves "/",
  // and 0 leave the empty path, whose marker is the relative ".hg".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    // The braces build a new vector from the iterator pair, holding the first components up to the
    // number kept.
    const PathValue candidate = concatComponents({components.begin(), components.begin() + c.kept});
    EXPECT_EQ(pathToBytes(candidate), c.candidate);
    EXPECT_EQ(pathToBytes(joinPath(candidate, pathFromLiteral(".hg"))), c.marker);
  }
  EXPECT_EQ(concatComponents({}), emptyPath);
}

TEST(PathComponentsTest, RootAloneIsOneComponent) {
  const std::vector<PathValue> components = splitComponents(pathFromBytes("/"));
  // Has to stop the test on a mismatch, as the next line indexes the first element.
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0], pathOf(true, {}, std::nullopt, {}));
  // Taking away the only component gives the empty path, which is relative, and not the root
  // again.
  EXPECT_EQ(concatComponents({components.begin(), components.end() - 1}), emptyPath);
  EXPECT_TRUE(splitComponents(emptyPath).empty());
}

TEST(PathComponentsTest, ConcatenationJoinsFromTheRight) {
  const PathValue file = pathOf(false, {}, U"x", {U"tar", U"gz"});
  // Joining a file name with an empty path on its right turns it into a directory, as "/a/b" with
  // "" shows in the join table, so a lone component must come back without such a join.
  EXPECT_EQ(concatComponents({file}), file);
  const PathValue joined = concatComponents(
      {pathOf(true, {}, std::nullopt, {}), pathOf(false, {U"a"}, std::nullopt, {}), file});
  EXPECT_EQ(joined, pathOf(true, {U"a"}, U"x", {U"tar", U"gz"}));
}

TEST(PathJoinTest, LeftFileNameBecomesADirectory) {
  const struct {
    std::string_view left;
    std::string_view right;
    PathValue joined;
  } cases[] = {
      {"/a/b.c", "d", pathOf(true, {U"a", U"b.c"}, U"d", {})},
      {"", ".hg", pathOf(false, {}, U".hg", {})},
      {"/", "zemba", pathOf(true, {}, U"zemba", {})},
      {"a/", "b/c.d", pathOf(false, {U"a", U"b"}, U"c", {U"d"})},
      {"/a/b", "", pathOf(true, {U"a", U"b"}, std::nullopt, {})},
      {"x.", "y", pathOf(false, {U"x."}, U"y", {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " + " + std::string(c.right));
    EXPECT_EQ(joinPath(pathFromLiteral(c.left), pathFromLiteral(c.right)), c.joined);
  }
}

TEST(PathJoinTest, ProjectDirectoryRendersBelowEachKindOfRoot) {
  const struct {
    std::string_view root;
    std::string_view zembaDir;
    std::string_view projectDir;
  } cases[] = {{"/a/b/", "/a/b/zemba", "/a/b/zemba/tovrel"},
               {"/", "/zemba", "/zemba/tovrel"},
               {"", "zemba", "zemba/tovrel"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root));
    const PathValue zembaDir = joinPath(pathFromBytes(c.root), pathFromLiteral("zemba"));
    // The first join leaves "zemba" as the file name, and this one turns it into a directory, so
    // the slash between the two names comes from rendering.
    const PathValue projectDir = joinPath(zembaDir, pathFromLiteral("tovrel"));
    EXPECT_EQ(pathToBytes(zembaDir), c.zembaDir);
    EXPECT_EQ(pathToBytes(projectDir), c.projectDir);
  }
}

// Names of arbitrary bytes as a file system may hold them, weighted towards the cases
// that matter: dots, high bytes, and well-formed multi-byte sequences.
std::string randomName(std::mt19937& random) {
  static const std::string_view wellFormed[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                                "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"};
  std::string name;
  // At least one byte, because an empty name would put two slashes side by side and those do not
  // render back. A multi-byte sequence added near the end may carry the name past this length.
  const std::size_t length = 1 + random() % 10;
  while (name.size() < length) {
    switch (random() % 4) {
      case 0:
        name.push_back(static_cast<char>('a' + random() % 26));
        break;
      case 1:
        name.push_back('.');
        break;
      case 2:
        name.append(wellFormed[random() % std::size(wellFormed)]);
        break;
      default: {
        const char byte = static_cast<char>(1 + random() % 255);
        // A slash would split the name, and the range starting at 1 leaves out NUL. A skipped byte
        // adds nothing, so the loop just draws again.
        if (byte != '/') name.push_back(byte);
      }
    }
  }
  // These two parse as directories and render with a slash added, "." as "./", so they would break
  // the exact round trip.
  return name == "." || name == ".." ? name + "x" : name;
}

bool isScalarOrEscape(char32_t code) {
  // Of the surrogates only U+DC80 to U+DCFF pass, the range that escaped bytes use; U+DC7F and
  // U+D800 are refused.
  return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF || (code >= 0xDC80 && code <= 0xDCFF));
}

TEST(PathRoundTripTest, CanonicalBytesRenderBackExactly) {
  // The fixed seed gives the same names on each run, so a failing round can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    // Entry i is the rendering of the root and the first i names, with a trailing slash.
    std::vector<std::string> prefixes = {"/"};
    std::string bytes = "/";
    const std::size_t names = random() % 6;
    for (std::size_t at = 0; at < names; ++at) {
      // The text already starts with the root's slash, so only the second and later names need one
      // before them.
      if (at > 0) bytes.push_back('/');
      bytes += randomName(random);
      prefixes.push_back(bytes + "/");
    }
    SCOPED_TRACE(bytes);
    const PathValue path = pathFromBytes(bytes);
    ASSERT_EQ(pathToBytes(path), bytes);
    const std::vector<PathValue> components = splitComponents(path);
    ASSERT_EQ(concatComponents(components), path);
    // One component for the root and one for each name; with no names the path is "/" and the
    // count is 1.
    ASSERT_EQ(components.size(), names + 1);
    // Stops before the full count, since the last name is a file name and has no trailing slash.
    // With two names, 1 kept is compared with "/" and 2 kept with the first name's directory.
    for (std::size_t kept = 1; kept < components.size(); ++kept) {
      const PathValue leading = concatComponents({components.begin(), components.begin() + kept});
      ASSERT_EQ(pathToBytes(leading), prefixes[kept - 1]);
    }
    for (const char32_t code : pathToText(path))
      ASSERT_TRUE(isScalarOrEscape(code)) << std::uint32_t(code);
  }
}

// The working directory is reported physically, so tests compare with the physical form.
std::string physicalPath(const test::TempDir& dir) {
  return std::filesystem::canonical(dir.path()).string();
}

// A chain of nested directories entered one by one; removed by climbing back out, since
// its full path is too long for most path-based calls.
class DescendedChain {
 public:
  explicit DescendedChain(std::string name) : name_(std::move(name)) {}
  ~DescendedChain() {
    // Works by relative steps, so it must run while the process is still in the deepest directory.
    // ADD_FAILURE records the error without leaving the destructor.
    for (; depth_ > 0; --depth_) {
      if (chdir("..") != 0 || rmdir(name_.c_str()) != 0) ADD_FAILURE() << std::strerror(errno);
    }
  }
  bool descend() {
    if (mkdir(name_.c_str(), 0700) != 0 || chdir(name_.c_str()) != 0) return false;
    // Counts a level only once it has been entered, so the destructor climbs back no further than
    // the start.
    ++depth_;
    return true;
  }

 private:
  // Shared by all levels, so one name is enough to remove each of them from its parent.
  std::string name_;
  int depth_ = 0;
};

// Hands the failure back for its fields to be checked; an exception of another type passes through
// to the test.
std::optional<IOFailure> failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const IOFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

TEST(ReadWorkingDirectoryTest, ReadsAPathLongerThanThePageSizedKernelLimit) {
  const test::TempDir dir;
  const std::string base = physicalPath(dir);
  const test::WorkingDirectoryGuard guard;
  ASSERT_EQ(chdir(base.c_str()), 0);
  // Declared after the guard and the scratch directory, so it is destroyed first and climbs out
  // before either of them is cleaned up.
  DescendedChain chain(std::string(200, 'd'));
  std::string expected = base;
  // With the Linux PATH_MAX of 4096 the path grows past 12288 bytes, 201 for each level, so
  // neither one such buffer nor one of twice the size could hold it.
  while (expected.size() <= 3 * PATH_MAX) {
    ASSERT_TRUE(chain.descend()) << std::strerror(errno);
    expected += "/" + std::string(200, 'd');
  }
  EXPECT_EQ(pathToBytes(readWorkingDirectory()), expected);
}

TEST(ReadWorkingDirectoryTest, KeepsUndecodableBytesOfTheNames) {
  const test::TempDir dir;
  const std::string base = physicalPath(dir);
  const test::WorkingDirectoryGuard guard;
  const std::string latin1 = base + "/caf\xE9";
  ASSERT_EQ(mkdir(latin1.c_str(), 0700), 0);
  ASSERT_EQ(chdir(latin1.c_str()), 0);
  const PathValue workingDirectory = readWorkingDirectory();
  EXPECT_EQ(pathToBytes(workingDirectory), latin1);
  // E9 announces a three-byte sequence that never follows, so it is escaped while "caf" stays
  // readable.
  EXPECT_EQ(fileNameText(workingDirectory), U"caf"s + escaped(0xE9));
  EXPECT_TRUE(workingDirectory.root);
}

TEST(ReadWorkingDirectoryTest, RemovedWorkingDirectoryFailsWithoutFileName) {
  const test::TempDir dir;
  const std::string base = physicalPath(dir);
  const test::WorkingDirectoryGuard guard;
  const std::string gone = base + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // Linux lets an empty directory be removed while a process is in it; asking for the working
  // directory then fails with ENOENT.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  const std::optional<IOFailure> failure = failureOf([] { readWorkingDirectory(); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->operation, op::readWorkingDirectory);
  EXPECT_EQ(failure->errorNumber, ENOENT);
  EXPECT_EQ(failure->kind, Kind::DoesNotExist);
  EXPECT_EQ(failure->description, std::strerror(ENOENT));
  // The call is given no path, so the failure has none to report.
  EXPECT_FALSE(failure->fileName.has_value());
  EXPECT_FALSE(failure->stream.has_value());
}

}  // namespace
}  // namespace tsg
