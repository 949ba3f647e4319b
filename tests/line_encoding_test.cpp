// Encoding the failure line: UTF-8 and ASCII byte for byte as iconv encodes them, without
// a conversion module, and every other character set through iconv.
#include "line_encoding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tsg {
namespace {

// The names nl_langinfo(CODESET) gives for C.UTF-8 and for C.
constexpr const char* utf8 = "UTF-8";
constexpr const char* ascii = "ANSI_X3.4-1968";
constexpr std::array<const char*, 2> tableFreeSets = {utf8, ascii};

std::string hex(std::u32string_view text) {
  std::string listed;
  for (char32_t c : text) {
    char number[16];
    std::snprintf(number, sizeof number, " %X", static_cast<unsigned>(c));
    listed += number;
  }
  return listed;
}

TEST(EncodeText, LeavesOutWhatTheCharacterSetCannotHold) {
  std::u32string text = U"/tmp/caf\u00e9/x\U0001F600/\xdce9/end";
  EXPECT_EQ(encodeText(text, utf8), "/tmp/caf\xc3\xa9/x\xf0\x9f\x98\x80//end");
  EXPECT_EQ(encodeText(text, ascii), "/tmp/caf/x//end");
  EXPECT_EQ(encodeText(text, "ISO-8859-1"), "/tmp/caf\xe9/x//end");
  EXPECT_EQ(encodeText(text, "no-such-character-set"), std::nullopt);
  EXPECT_EQ(encodeTextByIconv(text, "no-such-character-set"), std::nullopt);
}

// One code point and what each set makes of it; empty where the set leaves it out.
struct CodePointCase {
  char32_t c;
  std::string utf8;
  std::string ascii;
};

const CodePointCase codePointCases[] = {
    {0x0, std::string(1, '\0'), std::string(1, '\0')},
    {0x41, "A", "A"},
    {0x7F, "\x7f", "\x7f"},
    {0x80, "\xc2\x80", ""},
    {0xE9, "\xc3\xa9", ""},
    {0x7FF, "\xdf\xbf", ""},
    {0x800, "\xe0\xa0\x80", ""},
    {0xD7FF, "\xed\x9f\xbf", ""},
    {0xD800, "", ""},  // the surrogates, path escape characters among them
    {0xDBFF, "", ""},
    {0xDC00, "", ""},
    {0xDC80, "", ""},
    {0xDCFF, "", ""},
    {0xDFFF, "", ""},
    {0xE000, "\xee\x80\x80", ""},
    {0xFEFF, "\xef\xbb\xbf", ""},  // kept at the start too: no byte order mark is read
    {0xFFFE, "\xef\xbf\xbe", ""},
    {0xFFFF, "\xef\xbf\xbf", ""},
    {0x10000, "\xf0\x90\x80\x80", ""},
    {0x1F600, "\xf0\x9f\x98\x80", ""},
    {0x10FFFF, "\xf4\x8f\xbf\xbf", ""},
    {0x110000, "", ""},
    {0x7FFFFFFF, "", ""},
    {0x80000000, "", ""},
    {0xFFFFFFFF, "", ""},
};

TEST(EncodeText, GivesEachCodePointTheBytesIconvGivesIt) {
  for (const CodePointCase& c : codePointCases) {
    std::u32string text(1, c.c);
    SCOPED_TRACE("U+" + hex(text));
    EXPECT_EQ(encodeText(text, utf8), c.utf8);
    EXPECT_EQ(encodeTextByIconv(text, utf8), c.utf8);
    EXPECT_EQ(encodeText(text, ascii), c.ascii);
    EXPECT_EQ(encodeTextByIconv(text, ascii), c.ascii);
  }
}

TEST(EncodeText, MatchesIconvOnEveryCodePointUpToTwoToTheTwentyOne) {
  constexpr char32_t end = 0x200000;
  constexpr char32_t chunk = 0x1000;
  for (const char* codeset : tableFreeSets) {
    for (char32_t first = 0; first < end; first += chunk) {
      std::u32string text;
      for (char32_t c = first; c < first + chunk; ++c) text.push_back(c);
      ASSERT_EQ(encodeText(text, codeset), encodeTextByIconv(text, codeset))
          << codeset << " from U+" << hex(std::u32string(1, first));
    }
  }
}

// Either next to a point where the bytes of a code point change in kind (the path escape
// characters begin at U+DC80), or of a random magnitude up to 2^32, so that every range
// between those points, and far past the last one, is drawn.
char32_t randomCodePoint(std::mt19937& random) {
  constexpr std::array<std::int64_t, 7> boundaries = {0x80,   0x800,   0xD800,  0xDC80,
                                                      0xE000, 0x10000, 0x110000};
  if (std::bernoulli_distribution(0.5)(random)) {
    std::size_t which =
        std::uniform_int_distribution<std::size_t>(0, boundaries.size() - 1)(random);
    return static_cast<char32_t>(boundaries[which] +
                                 std::uniform_int_distribution<int>(-3, 2)(random));
  }
  int bits = std::uniform_int_distribution<int>(1, 32)(random);
  std::uint64_t largest = (std::uint64_t{1} << bits) - 1;
  return static_cast<char32_t>(std::uniform_int_distribution<std::uint64_t>(0, largest)(random));
}

TEST(EncodeText, MatchesIconvOnRandomTexts) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    std::u32string text(std::uniform_int_distribution<std::size_t>(0, 12)(random), U'\0');
    for (char32_t& c : text) c = randomCodePoint(random);
    for (const char* codeset : tableFreeSets) {
      ASSERT_EQ(encodeText(text, codeset), encodeTextByIconv(text, codeset))
          << codeset << " of" << hex(text);
    }
  }
}

// What the failure being reported often is: not one descriptor left to open a file with.
void useUpDescriptors() {
  int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowestFree < 0) std::_Exit(2);
  ::close(lowestFree);
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
  limit.rlim_cur = static_cast<rlim_t>(lowestFree);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
}

// In a process of its own, which has loaded no conversion module yet; _Exit, as the leak
// check at exit would want a descriptor.
[[noreturn]] void encodeWithoutDescriptors() {
  useUpDescriptors();
  const std::u32string text = U"caf\u00e9 \xdce9!";
  bool iconvFails = !encodeTextByIconv(text, utf8) && !encodeTextByIconv(text, ascii);
  bool utf8Encodes = encodeText(text, utf8) == "caf\xc3\xa9 !";
  bool asciiEncodes = encodeText(text, ascii) == "caf !";
  std::fprintf(stderr, "iconv fails: %d, UTF-8 encodes: %d, ASCII encodes: %d\n", iconvFails,
               utf8Encodes, asciiEncodes);
  std::_Exit(iconvFails && utf8Encodes && asciiEncodes ? 0 : 1);
}

TEST(EncodeTextDeathTest, NeedsNoDescriptorForUtf8OrAscii) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(encodeWithoutDescriptors(), ::testing::ExitedWithCode(0),
              "iconv fails: 1, UTF-8 encodes: 1, ASCII encodes: 1");
}

}  // namespace
}  // namespace tsg
