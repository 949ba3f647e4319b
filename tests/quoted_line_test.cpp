// Quoting of error lines: the escape of every byte, the empty escape "\&", and a decoder
// that reads every quoted one- and two-byte line back to its bytes.
#include "quoted_line.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>

namespace tsg {
namespace {

// Taking ints lets a case name bytes above 127 without a narrowing error, and appending one by one
// keeps a zero byte that a C string literal would end at. The cast keeps the low eight bits, so
// {200, '1'} becomes a two-byte string.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// The line is a std::string, so a zero byte inside it counts. The quoted form includes the
// surrounding quotes.
struct QuoteCase {
  const char* name;
  std::string line;
  std::string quoted;
};

// Besides plain escapes, the cases pair each escape that can run into its neighbour with a
// follower that does and one that does not: byte 200 before '1' needs "\&", before 'A' it does
// not. The table serves both the exact comparison and the decoder test, so a new row is checked
// both ways.
const QuoteCase quoteCases[] = {
    {"empty line", "", R"("")"},
    {"plain ASCII with single quotes",
     "src/a.ts(3,7): error TS2345: Argument of type 'string' is not assignable.",
     R"("src/a.ts(3,7): error TS2345: Argument of type 'string' is not assignable.")"},
    {"double quote and backslash", R"(say "hi" C:\dir)", R"("say \"hi\" C:\\dir")"},
    {"decimal escape before a digit", bytes({200, '1'}), R"("\200\&1")"},
    {"decimal escape before a letter", bytes({200, 'A'}), R"("\200A")"},
    {"two decimal escapes", bytes({200, 201}), R"("\200\201")"},
    {"decimal escape at the end", bytes({'x', 255}), R"("x\255")"},
    {"lowest byte above ASCII before 0", bytes({128, '0'}), R"("\128\&0")"},
    {"highest byte before 9", bytes({255, '9'}), R"("\255\&9")"},
    {"decimal escape before slash", bytes({200, '/'}), R"("\200/")"},
    {"decimal escape before colon", bytes({200, ':'}), R"("\200:")"},
    {"SO before H", bytes({14, 'H'}), R"("\SO\&H")"},
    {"SO before h", bytes({14, 'h'}), R"("\SOh")"},
    {"SO at the end", bytes({'a', 14}), R"("a\SO")"},
    {"SO SO H", bytes({14, 14, 'H'}), R"("\SO\SO\&H")"},
    {"SOH before H", bytes({1, 'H'}), R"("\SOHH")"},
    {"DEL before a digit", bytes({127, '5'}), R"("\DEL5")"},
    {"NUL before a digit", bytes({0, '7'}), R"("\NUL7")"},
    {"control escape before a digit", bytes({27, '1'}), R"("\ESC1")"},
    {"trailing carriage return", "a.ts(1,1): error TS1005: ';' expected.\r",
     R"("a.ts(1,1): error TS1005: ';' expected.\r")"},
    {"UTF-8 e acute", bytes({'c', 'a', 'f', 195, 169}), R"("caf\195\169")"},
    {"tab", "a\tb", R"("a\tb")"},
    {"newline", "\n", R"("\n")"},
    {"one-letter escapes", bytes({7, 8, 11, 12}), R"("\a\b\v\f")"},
    {"named controls", bytes({27, 31, 16, 2}), R"("\ESC\US\DLE\STX")"},
};

TEST(ShowFormat, QuotesEachCase) {
  for (const QuoteCase& c : quoteCases) {
    EXPECT_EQ(showFormat(c.line), c.quoted) << c.name;
  }
}

TEST(ShowFormat, OnlyTheLineItselfDecidesTheEmptyEscape) {
  // Error lines are views into the run's output; the byte after a view is not the line's.
  for (size_t length = 1; length <= 40; ++length) {
    // These two bytes stand for the two kinds of escape that can need "\&": a decimal one before a
    // digit and SO before H.
    for (int last : {200, 14}) {
      std::string buffer(length - 1, 'a');
      buffer += bytes({last, last == 14 ? 'H' : '1'});
      // The cut is made on the view, not on the string, so the tempting byte stays in memory right
      // behind the line. With length 1 and byte 200 the buffer is 200 '1' but the line is 200
      // alone; reading one byte too far would give "\200\&".
      const std::string_view line = std::string_view(buffer).substr(0, length);
      EXPECT_EQ(showFormat(line),
                "\"" + std::string(length - 1, 'a') + (last == 14 ? "\\SO" : "\\200") + "\"")
          << "length " << length;
    }
  }
}

// The escapes of bytes 0-31, written out independently of the implementation's table.
const std::array<const char*, 32> controlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The byte must be 0 to 255, since a negative one would index before the table. The quote and the
// backslash are tested before the printable range that contains them, and 127 has a name although
// decimal escapes start only at 128.
std::string expectedEscape(int byte) {
  if (byte < 32) return std::string("\\") + controlNames[byte];
  if (byte == '"') return "\\\"";
  if (byte == '\\') return "\\\\";
  if (byte < 127) return std::string(1, static_cast<char>(byte));
  if (byte == 127) return "\\DEL";
  return "\\" + std::to_string(byte);
}

TEST(ShowFormat, EverySingleByteHasItsEscape) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(showFormat(bytes({byte})), "\"" + expectedEscape(byte) + "\"") << "byte " << byte;
  }
}

// The quoting rules applied byte by byte, independently of the implementation's tables.
std::string referenceQuote(std::string_view line) {
  std::string quoted = "\"";
  for (size_t i = 0; i < line.size(); ++i) {
    // Going through unsigned char matters where char is signed: byte 200 would otherwise arrive as
    // -56 and miss every range below.
    const int byte = static_cast<unsigned char>(line[i]);
    quoted += expectedEscape(byte);
    // The last byte has no follower, so it can never need the empty escape.
    if (i + 1 == line.size()) continue;
    const char next = line[i + 1];
    // Only a raw digit or H can extend the escape before it, because a follower that is itself
    // escaped starts with a backslash. So 200 '1' gives \200\&1, while 14 14 'H' gets "\&" only
    // after the second \SO.
    if ((byte >= 128 && next >= '0' && next <= '9') || (byte == 14 && next == 'H')) quoted += "\\&";
  }
  return quoted + "\"";
}

TEST(ShowFormat, LongerLinesMatchTheRulesAtEveryPosition) {
  // Plain text is handled in blocks: put escapes at every offset across block boundaries,
  // in fillers that are plain (with the bounds of the plain range) or need "\&" after them.
  const std::string inserts[] = {bytes({200, '1'}), bytes({14, 'H'}), "\"", "\\",      bytes({127}),
                                 bytes({31}),       bytes({255}),     " ~", bytes({0})};
  // The '7' filler makes the lone byte 255 need "\&" wherever a filler follows it, and not when it
  // ends the line.
  const char fillers[] = {'a', '7', 'H', ' ', '~'};
  for (char filler : fillers) {
    for (size_t length = 0; length <= 50; ++length) {
      for (const std::string& insert : inserts) {
        // The position runs up to and including the length, so each insert also stands first and
        // last in the line.
        for (size_t position = 0; position <= length; ++position) {
          std::string line(length, filler);
          line.insert(position, insert);
          ASSERT_EQ(showFormat(line), referenceQuote(line))
              << "filler " << filler << ", length " << length << ", at " << position;
        }
      }
    }
  }
}

// Reads a quoted line back the way a reader of the report would: a decimal escape takes
// every digit that follows it, a name takes the longest match, "\&" stands for nothing.
class Decoder {
 public:
  // Only a view is kept, so the quoted string must outlive the decoder.
  explicit Decoder(std::string_view quoted) : text_(quoted) {}

  // Decoding eats the view from the front, so one decoder serves one call. An empty optional means
  // the text is not well quoted.
  std::optional<std::string> decode() {
    // The size test comes first because a lone quote character would pass as both the front and
    // the back.
    if (text_.size() < 2 || text_.front() != '"' || text_.back() != '"') return std::nullopt;
    text_ = text_.substr(1, text_.size() - 2);
    std::string line;
    while (!text_.empty()) {
      char c = take();
      // A bare quote inside the body would have ended the string early, so it counts as an error.
      if (c == '"') return std::nullopt;
      if (c != '\\') {
        line.push_back(c);
      } else if (!decodeEscape(line)) {
        return std::nullopt;
      }
    }
    return line;
  }

 private:
  // The view must not be empty here; callers check first.
  char take() {
    char c = text_.front();
    text_.remove_prefix(1);
    return c;
  }

  // Called with the backslash already taken. The next character is only peeked at, so that the
  // decimal and name readers still find it in place.
  bool decodeEscape(std::string& line) {
    if (text_.empty()) return false;
    char c = text_.front();
    if (c == '&') {
      text_.remove_prefix(1);
      return true;
    }
    if (c == '"' || c == '\\') {
      line.push_back(take());
      return true;
    }
    if (c >= '0' && c <= '9') return decodeDecimal(line);
    return decodeName(line);
  }

  bool decodeDecimal(std::string& line) {
    int value = 0;
    while (!text_.empty() && text_.front() >= '0' && text_.front() <= '9') {
      value = value * 10 + (take() - '0');
      // Checking after each digit keeps the value far from overflow and exposes a missing "\&":
      // 200 followed by a raw '1' reads as 2001 and is refused.
      if (value > 255) return false;
    }
    line.push_back(static_cast<char>(value));
    return true;
  }

  bool decodeName(std::string& line) {
    std::optional<int> best;
    size_t bestSize = 0;
    for (int byte = 0; byte < 32; ++byte) {
      std::string_view name = controlNames[byte];
      // The longest name has to win, since "SOH" starts with both SO and SOH. Byte 14 before H
      // without its "\&" would therefore come back as byte 1 and fail the comparison.
      if (text_.starts_with(name) && name.size() > bestSize) {
        best = byte;
        bestSize = name.size();
      }
    }
    // DEL is byte 127, outside the 32-entry table, so it is matched by hand.
    if (text_.starts_with("DEL") && bestSize < 3) {
      best = 127;
      bestSize = 3;
    }
    if (!best) return false;
    text_.remove_prefix(bestSize);
    line.push_back(static_cast<char>(*best));
    return true;
  }

  std::string_view text_;
};

bool isPrintableAscii(std::string_view text) {
  for (char c : text) {
    // Both bounds are needed: a byte above 127 is negative where char is signed and fails the
    // first, and fails the second where it is not.
    if (c < 32 || c > 126) return false;
  }
  return true;
}

void expectReadsBack(const std::string& line) {
  std::string quoted = showFormat(line);
  ASSERT_TRUE(isPrintableAscii(quoted)) << quoted;
  // No escape is longer than four characters, and "\&" is paid for by the plain byte after it: 200
  // '1' takes seven characters of the eight allowed. The two extra are the quotes.
  ASSERT_LE(quoted.size(), 4 * line.size() + 2) << quoted;
  std::optional<std::string> decoded = Decoder(quoted).decode();
  ASSERT_TRUE(decoded.has_value()) << quoted;
  ASSERT_EQ(*decoded, line) << quoted;
}

TEST(ShowFormat, DecoderReadsTheCasesBack) {
  for (const QuoteCase& c : quoteCases) {
    SCOPED_TRACE(c.name);
    expectReadsBack(c.line);
  }
}

TEST(ShowFormat, EveryByteReadsBack) {
  for (int byte = 0; byte < 256; ++byte) expectReadsBack(bytes({byte}));
}

TEST(ShowFormat, EveryBytePairReadsBack) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      expectReadsBack(bytes({first, second}));
      // A fatal assertion in the helper returns only from the helper. Without this check the loops
      // would run on and could report thousands of pairs.
      if (testing::Test::HasFatalFailure()) {
        FAIL() << "bytes " << first << ", " << second;
      }
    }
  }
}

TEST(ShowFormat, LongLineIsQuotedWhole) {
  std::string line;
  // The multiplier is odd, so any 256 consecutive steps give every byte value once, starting 0,
  // 239, 222. The largest product, about 792 million, still fits a 32-bit int.
  for (int i = 0; i < 100000; ++i) line.push_back(static_cast<char>(i * 7919 % 256));
  expectReadsBack(line);
}

}  // namespace
}  // namespace tsg
