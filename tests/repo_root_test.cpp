// The repository-root search and the project directory's resolution, on real directory
// trees made under /tmp for each test.
#include "repo_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "check.h"
#include "failure.h"
#include "path.h"
#include "unit_support.h"

namespace tsg {
namespace {

namespace fs = std::filesystem;

enum class EntryKind { Directory, RegularFile, Symlink };

// One thing to create in a test tree; paths are relative to the tree's base.
struct Entry {
  std::string path;
  EntryKind kind;
  // A relative target is resolved from the directory that holds the link, so "../t" in d/.hg leads
  // to t at the base.
  std::string target = {};  // for Symlink, as written into the link
};

Entry directory(std::string path) {
  return {std::move(path), EntryKind::Directory};
}
Entry regularFile(std::string path) {
  return {std::move(path), EntryKind::RegularFile};
}
Entry symlinkTo(std::string path, std::string target) {
  return {std::move(path), EntryKind::Symlink, std::move(target)};
}

// A fresh tree under /tmp, its physical path, and the working directory put back after.
class TempTreeTest : public ::testing::Test {
 protected:
  // Expected paths are built from this base, so links in it are resolved first; otherwise a linked
  // /tmp would make them differ from a physical working directory. Everything below needs base_
  // set, so a derived SetUp has to call this one first.
  void SetUp() override { base_ = fs::canonical(tree_.path()).string(); }

  std::string under(std::string_view relative) const { return base_ + "/" + std::string(relative); }

  // Parents are made on the way and an existing directory is no error, so a case lists just the
  // entries that matter. Creating a link where something already exists throws, which ends the
  // test.
  void create(const Entry& entry) const {
    const fs::path path = under(entry.path);
    fs::create_directories(path.parent_path());
    switch (entry.kind) {
      case EntryKind::Directory:
        fs::create_directories(path);
        break;
      case EntryKind::RegularFile:
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the next entry is made.
        std::ofstream(path).put('x');
        break;
      case EntryKind::Symlink:
        // The target is written as given and need not exist, which is what lets cases build
        // dangling links and loops.
        fs::create_symlink(entry.target, path);
        break;
    }
  }

  // A failed assertion leaves only this helper; the calling test goes on in the old working
  // directory.
  void enter(std::string_view relative) const {
    ASSERT_EQ(chdir(under(relative).c_str()), 0) << std::strerror(errno);
  }

  // A directory of the tree in the form the root search gives it: trailing separator.
  PathValue directoryPath(std::string_view relative) const {
    // The base is handled apart because under("") already ends in a separator and would get a
    // second one. So "a/b" gives base/a/b/ and "" gives base/.
    return pathFromBytes(relative.empty() ? base_ + "/" : under(relative) + "/");
  }

  std::string base_;

 private:
  const test::TempDir tree_;
  // Declared after the tree so the working directory leaves it before it is removed.
  const test::WorkingDirectoryGuard guard_;
};

struct DirectoryTestCase {
  const char* name;
  std::vector<Entry> entries;
  // A leading slash means a path below the tree's base, not below the system root; without one the
  // path stays relative to the working directory.
  std::string_view tested;
  bool isDirectory;
};

// GoogleTest finds this overload by argument lookup and prints the case name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const DirectoryTestCase& c, std::ostream* out) {
  *out << c.name;
}

class DirectoryTest : public TempTreeTest,
                      public ::testing::WithParamInterface<DirectoryTestCase> {};

TEST_P(DirectoryTest, FollowsLinksAndTakesFailuresAsNo) {
  for (const Entry& entry : GetParam().entries) create(entry);
  // The base becomes the working directory so that the relative cases have a known place to look.
  enter("");
  const std::string_view tested = GetParam().tested;
  // The tested path brings its own slash, so it is appended directly: "/d/.hg" becomes base/d/.hg.
  const PathValue path =
      tested.starts_with("/") ? pathFromBytes(base_ + std::string(tested)) : pathFromBytes(tested);
  EXPECT_EQ(isDirectory(path), GetParam().isDirectory);
}

// Links count by what they lead to, and a dangling link, a loop or a file in the middle of the
// path gives false instead of an exception. The last case holds the lone byte E9, which is not
// valid UTF-8, so the name has to survive the trip through PathValue unchanged.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DirectoryTest,
    ::testing::Values(
        DirectoryTestCase{"EmptyDirectory", {directory("d/.hg")}, "/d/.hg", true},
        DirectoryTestCase{"RegularFile", {regularFile("d/.hg")}, "/d/.hg", false},
        DirectoryTestCase{"DanglingLink", {symlinkTo("d/.hg", "missing")}, "/d/.hg", false},
        DirectoryTestCase{
            "LinkToDirectory", {directory("t"), symlinkTo("d/.hg", "../t")}, "/d/.hg", true},
        DirectoryTestCase{"LinkLoop", {symlinkTo("d/.hg", ".hg")}, "/d/.hg", false},
        DirectoryTestCase{"Missing", {directory("d")}, "/d/.hg", false},
        DirectoryTestCase{"ComponentNotADirectory", {regularFile("f")}, "/f/.hg", false},
        DirectoryTestCase{"RelativeToWorkingDirectory", {directory(".hg")}, ".hg", true},
        DirectoryTestCase{"RelativeMissing", {}, ".hg", false},
        DirectoryTestCase{"UndecodableName", {directory("caf\xE9/.hg")}, "/caf\xE9/.hg", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the search should stop: an ancestor of the working directory (relative to the
// tree's base, "" for the base itself), the working directory itself, or nowhere.
struct ExpectedRoot {
  enum class Where { Nowhere, WorkingDirectory, Ancestor } where;
  // Read only when the kind is Ancestor. It is a view, so it has to refer to text that outlives
  // the case, as the literals below do.
  std::string_view ancestor = {};
};
constexpr ExpectedRoot nowhere{ExpectedRoot::Where::Nowhere};
constexpr ExpectedRoot workingDirectoryItself{ExpectedRoot::Where::WorkingDirectory};
constexpr ExpectedRoot ancestor(std::string_view relative) {
  return {ExpectedRoot::Where::Ancestor, relative};
}

// The working directory is created by the test itself, so the entries need to name only markers
// and link targets.
struct RootSearchCase {
  const char* name;
  std::vector<Entry> entries;
  std::string_view workingDirectory;
  ExpectedRoot expected;
};

void PrintTo(const RootSearchCase& c, std::ostream* out) {
  *out << c.name;
}

// The search climbs through /tmp and / as well; a marker there would decide every case.
std::optional<std::string> markerAbove(const std::string& base) {
  // The climb starts at the parent, so the tree's own base is not examined. For /tmp/x it looks at
  // /tmp/.hg, then /.hg.
  for (fs::path ancestor = fs::path(base).parent_path();; ancestor = ancestor.parent_path()) {
    // With the error code overload an ancestor that cannot be examined counts as having no marker
    // instead of throwing.
    std::error_code ignored;
    if (fs::is_directory(ancestor / ".hg", ignored)) return (ancestor / ".hg").string();
    // The parent of the root path is the root itself, so without this test the loop would never
    // end. It comes after the marker check so that the root is examined too.
    if (ancestor == ancestor.root_path()) return std::nullopt;
  }
}

class RootSearchTest : public TempTreeTest, public ::testing::WithParamInterface<RootSearchCase> {
 protected:
  void SetUp() override {
    // This sets base_, which the marker search below needs.
    TempTreeTest::SetUp();
    if (const std::optional<std::string> marker = markerAbove(base_)) {
      // Skipping in SetUp keeps the test body from running at all.
      GTEST_SKIP() << *marker << " exists on this machine";
    }
  }
};

TEST_P(RootSearchTest, FindsTheNearestEnclosingRepository) {
  const RootSearchCase& c = GetParam();
  // The working directory has to exist even in cases whose entries lie elsewhere or are empty, or
  // entering it would fail.
  create(directory(std::string(c.workingDirectory)));
  for (const Entry& entry : c.entries) create(entry);
  enter(c.workingDirectory);

  // The search gets the components of the physical working directory, but it also looks at a
  // relative ".hg", so the process must really be in that directory.
  const std::optional<PathValue> root = findRepoRoot(splitComponents(readWorkingDirectory()));

  switch (c.expected.where) {
    case ExpectedRoot::Where::Nowhere:
      // The message is evaluated only when the expectation fails, and then root does hold a value,
      // so the dereference is sound.
      EXPECT_FALSE(root.has_value()) << pathToBytes(*root);
      break;
    case ExpectedRoot::Where::WorkingDirectory:
      ASSERT_TRUE(root.has_value());
      // A repository found in the working directory itself is reported as the empty path, not as
      // its absolute name.
      EXPECT_TRUE(*root == emptyPath) << pathToBytes(*root);
      break;
    case ExpectedRoot::Where::Ancestor:
      ASSERT_TRUE(root.has_value());
      // The bytes are compared first for a readable message, then the path values with their own
      // equality.
      EXPECT_EQ(pathToBytes(*root), pathToBytes(directoryPath(c.expected.ancestor)));
      EXPECT_TRUE(*root == directoryPath(c.expected.ancestor));
      break;
  }
}

// The order of candidates shows in the cases with two markers: among ancestors the nearest wins,
// but the working directory is the last resort. With markers in both a/b and a/b/c and a/b/c
// entered, the answer is a/b; with a and a/b marked and a/b entered, it is a.
INSTANTIATE_TEST_SUITE_P(
    Trees, RootSearchTest,
    ::testing::Values(
        RootSearchCase{"NearestOfTwoAncestors",
                       {directory("a/b/.hg"), directory("a/.hg")},
                       "a/b/c",
                       ancestor("a/b")},
        RootSearchCase{"OnlyAHigherAncestor", {directory("a/.hg")}, "a/b/c", ancestor("a")},
        RootSearchCase{"BaseOfTheTree", {directory(".hg")}, "a/b/c", ancestor("")},
        RootSearchCase{"EnclosingRepositoryWinsOverWorkingDirectory",
                       {directory("a/b/.hg"), directory("a/b/c/.hg")},
                       "a/b/c",
                       ancestor("a/b")},
        RootSearchCase{"InnerRepositoryAsWorkingDirectory",
                       {directory("a/.hg"), directory("a/b/.hg")},
                       "a/b",
                       ancestor("a")},
        RootSearchCase{
            "OnlyTheWorkingDirectory", {directory("a/b/c/.hg")}, "a/b/c", workingDirectoryItself},
        RootSearchCase{"RegularFileSkipped",
                       {regularFile("a/b/.hg"), directory("a/.hg")},
                       "a/b/c",
                       ancestor("a")},
        RootSearchCase{"DanglingLinkSkipped",
                       {symlinkTo("a/b/.hg", "gone"), directory("a/.hg")},
                       "a/b/c",
                       ancestor("a")},
        RootSearchCase{"LinkLoopSkipped",
                       {symlinkTo("a/b/.hg", ".hg"), directory("a/.hg")},
                       "a/b/c",
                       ancestor("a")},
        RootSearchCase{
            "LinkToDirectoryCounts",
            {directory("elsewhere"), symlinkTo("a/b/.hg", "../../elsewhere"), directory("a/.hg")},
            "a/b/c",
            ancestor("a/b")},
        RootSearchCase{"NoMarkerAnywhere", {}, "a/b/c", nowhere},
        RootSearchCase{
            "RegularFileInWorkingDirectoryOnly", {regularFile("a/b/c/.hg")}, "a/b/c", nowhere},
        RootSearchCase{
            "MarkerBelowWorkingDirectoryIgnored", {directory("a/b/c/d/.hg")}, "a/b/c", nowhere}),
    [](const auto& info) { return std::string(info.param.name); });

// This reuses the parameterized fixture for its marker check through TEST_F, so GetParam must not
// be called here.
TEST_F(RootSearchTest, AncestorThatCannotBeSearchedIsJustNo) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop the superuser";
  create(directory(".hg"));
  create(directory("a/b/c"));
  enter("a/b/c");
  // The components are read while every directory is still open, so that only the search itself
  // meets the closed one.
  const std::vector<PathValue> components = splitComponents(readWorkingDirectory());
  // Mode 0 on a blocks the lookups of a/.hg and a/b/.hg, while the base's own marker stays
  // reachable. The search has to pass over the refusals and still arrive at the base.
  ASSERT_EQ(chmod(under("a").c_str(), 0), 0);
  const std::optional<PathValue> root = findRepoRoot(components);
  // The permissions return before any assertion, because a failed one leaves the test at once and
  // the tree could then not be removed.
  chmod(under("a").c_str(), 0700);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(pathToBytes(*root), base_ + "/");
}

TEST_F(RootSearchTest, SystemRootHasOnlyTheWorkingDirectoryAsCandidate) {
  create(directory(".hg"));
  enter("");
  // Components of "/", searched from a working directory that does hold ".hg": only the
  // relative ".hg" can have passed.
  const std::optional<PathValue> root = findRepoRoot(splitComponents(pathFromBytes("/")));
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(*root == emptyPath) << pathToBytes(*root);
  // Without any component there is no root, although the working directory still holds a marker.
  EXPECT_FALSE(findRepoRoot({}).has_value());
}

TEST(NoProjectLocationTest, RaisesTheLocationUserError) {
  try {
    failNoProjectLocation();
  } catch (const IOFailure& failure) {
    // A user error carries just its kind and its text; the operation is empty and the optional
    // fields stay unset.
    EXPECT_EQ(failure.kind, Kind::UserError);
    EXPECT_EQ(failure.description, "Couldn't determine Quorvel project location.");
    EXPECT_EQ(failure.operation, "");
    EXPECT_FALSE(failure.errorNumber.has_value());
    EXPECT_FALSE(failure.fileName.has_value());
    EXPECT_FALSE(failure.stream.has_value());
    // Returning here leaves the line after the handler for the case in which nothing was thrown.
    return;
  }
  FAIL() << "no failure raised";
}

// The repository root handed to canonicalProjectDir: the tree's base, or the working
// directory (emptyPath) with the base entered.
enum class RootForm { Absolute, WorkingDirectory };

// Each case runs the same resolution from either form of root and names the directory that has to
// come out once links are followed.
struct ResolveCase {
  const char* name;
  std::vector<Entry> entries;
  RootForm root;
  std::string_view resolved;  // relative to the base
};

void PrintTo(const ResolveCase& c, std::ostream* out) {
  *out << c.name;
}

class ProjectDirTest : public TempTreeTest {
 protected:
  // The base is entered for both forms, so the forms differ only in the path handed over: base/
  // with its separator, or the empty path that relies on the working directory.
  PathValue repoRoot(RootForm form) {
    enter("");
    return form == RootForm::Absolute ? directoryPath("") : emptyPath;
  }
};

class ResolveTest : public ProjectDirTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTest, GivesTheCanonicalProjectDirectory) {
  const ResolveCase& c = GetParam();
  for (const Entry& entry : c.entries) create(entry);
  const PathValue projectDir = canonicalProjectDir(repoRoot(c.root));
  // The expected path is absolute and has no trailing separator, even for the relative root.
  EXPECT_EQ(pathToBytes(projectDir), under(c.resolved));
  EXPECT_TRUE(projectDir.root);
  EXPECT_TRUE(projectDir.hasFileName());
}

// Links are resolved in the last component as well as in the one before it. The regular file case
// shows that resolution asks only that the path exists, not that it is a directory.
INSTANTIATE_TEST_SUITE_P(
    Trees, ResolveTest,
    ::testing::Values(
        ResolveCase{
            "PlainDirectories", {directory("zemba/tovrel")}, RootForm::Absolute, "zemba/tovrel"},
        ResolveCase{"TovrelLinkGivesItsTarget",
                    {directory("real/target"), symlinkTo("zemba/tovrel", "../real/target")},
                    RootForm::Absolute,
                    "real/target"},
        ResolveCase{"ZembaLinkResolved",
                    {directory("z2/tovrel"), symlinkTo("zemba", "z2")},
                    RootForm::Absolute,
                    "z2/tovrel"},
        ResolveCase{"TovrelRegularFileStillResolves",
                    {regularFile("zemba/tovrel")},
                    RootForm::Absolute,
                    "zemba/tovrel"},
        ResolveCase{"RelativeRootAgainstWorkingDirectory",
                    {directory("zemba/tovrel")},
                    RootForm::WorkingDirectory,
                    "zemba/tovrel"}),
    [](const auto& info) { return std::string(info.param.name); });

// The kind is listed beside the error number because the mapping between them is part of what is
// tested.
struct ResolveFailureCase {
  const char* name;
  std::vector<Entry> entries;
  RootForm root;
  int errorNumber;
  Kind kind;
};

void PrintTo(const ResolveFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class ResolveFailureTest : public ProjectDirTest,
                           public ::testing::WithParamInterface<ResolveFailureCase> {};

TEST_P(ResolveFailureTest, NamesTheUnresolvedProjectDirectory) {
  const ResolveFailureCase& c = GetParam();
  for (const Entry& entry : c.entries) create(entry);
  const PathValue root = repoRoot(c.root);
  // The failure names the path as it was before resolution: base/zemba/tovrel for the absolute
  // root, and plain zemba/tovrel, without the working directory, for the empty one.
  const std::u32string unresolved = c.root == RootForm::Absolute
                                        ? pathToText(pathFromBytes(under("zemba/tovrel")))
                                        : U"zemba/tovrel";
  try {
    canonicalProjectDir(root);
    // Reached only if no exception came. It returns from the test, so a wrong success cannot pass
    // unnoticed.
    FAIL() << "resolved although it should not";
  } catch (const IOFailure& failure) {
    EXPECT_EQ(failure.operation, op::resolveCanonicalPath);
    // The optional is compared directly, so an unset error number fails the expectation instead of
    // being dereferenced.
    EXPECT_EQ(failure.errorNumber, c.errorNumber);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.description, std::strerror(c.errorNumber));
    EXPECT_EQ(failure.fileName, unresolved);
    EXPECT_FALSE(failure.stream.has_value());
  }
}

// Both missing directories give ENOENT, and the file name is the full project path whichever
// component is absent. A regular file in the middle of the path gives ENOTDIR instead, and a link
// to itself gives ELOOP, which maps to InvalidArgument.
INSTANTIATE_TEST_SUITE_P(
    Trees, ResolveFailureTest,
    ::testing::Values(
        ResolveFailureCase{
            "MissingTovrel", {directory("zemba")}, RootForm::Absolute, ENOENT, Kind::DoesNotExist},
        ResolveFailureCase{"MissingZemba", {}, RootForm::Absolute, ENOENT, Kind::DoesNotExist},
        ResolveFailureCase{"ZembaRegularFile",
                           {regularFile("zemba")},
                           RootForm::Absolute,
                           ENOTDIR,
                           Kind::InappropriateType},
        ResolveFailureCase{"TovrelLinkLoop",
                           {symlinkTo("zemba/tovrel", "tovrel")},
                           RootForm::Absolute,
                           ELOOP,
                           Kind::InvalidArgument},
        ResolveFailureCase{"MissingBelowRelativeRoot",
                           {directory("zemba")},
                           RootForm::WorkingDirectory,
                           ENOENT,
                           Kind::DoesNotExist}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsg
