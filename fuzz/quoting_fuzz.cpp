// Fuzz target for quoting: the quoted line is printable ASCII between double quotes, at most
// four characters a byte plus the quotes, and a reader of the format gets the bytes back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "property.h"
#include "quoted_line.h"

namespace tsg {
namespace {

// The ASCII abbreviations a reader accepts after a backslash, indexed by byte; 7 to 13 and the
// blank are never written but are read all the same.
constexpr std::array<std::string_view, 33> asciiNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};
constexpr std::string_view deleteName = "DEL";
constexpr unsigned char shiftOut = 14;

struct NamedByte {
  unsigned char byte;
  std::size_t nameSize;
};

// The longest name at the start of `text`, as a reader takes it: "SOH" wins over "SO".
std::optional<NamedByte> longestName(std::string_view text) {
  std::optional<NamedByte> best;
  auto consider = [&](std::string_view name, unsigned char byte) {
    if (text.starts_with(name) && (!best || name.size() > best->nameSize)) {
      best = NamedByte{byte, name.size()};
    }
  };
  for (std::size_t byte = 0; byte < asciiNames.size(); ++byte) {
    consider(asciiNames[byte], static_cast<unsigned char>(byte));
  }
  consider(deleteName, 127);
  return best;
}

std::optional<char> oneLetterEscape(char letter) {
  switch (letter) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'v':
      return '\v';
    case 'f':
      return '\f';
    case 'r':
      return '\r';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return std::nullopt;
  }
}

bool isDigit(char character) {
  return character >= '0' && character <= '9';
}

// Reads the text between the quotes back into bytes, and checks on the way that the empty
// escape stands only where the escape before it would otherwise swallow the next character.
class QuotedReader {
 public:
  explicit QuotedReader(std::string_view inner) : inner_(inner) {}

  std::string read() {
    while (at_ < inner_.size()) {
      const char character = inner_[at_++];
      require(character != '"', "no unescaped double quote inside the quotes");
      if (character == '\\') {
        readEscape();
      } else {
        bytes_.push_back(character);
        last_ = Last::plain;
      }
    }
    return bytes_;
  }

 private:
  enum class Last { plain, other, shiftOut, decimal };

  void readEscape() {
    require(at_ < inner_.size(), "no backslash right before the closing quote");
    const char first = inner_[at_];
    if (first == '&') return readEmptyEscape();
    if (isDigit(first)) return readDecimal();
    if (const std::optional<char> letter = oneLetterEscape(first)) {
      ++at_;
      bytes_.push_back(*letter);
      last_ = Last::other;
      return;
    }
    const std::optional<NamedByte> named = longestName(inner_.substr(at_));
    require(named.has_value(), "every escape is one a reader knows");
    at_ += named->nameSize;
    bytes_.push_back(static_cast<char>(named->byte));
    last_ = named->byte == shiftOut ? Last::shiftOut : Last::other;
  }

  void readEmptyEscape() {
    ++at_;
    const bool nextIsH = at_ < inner_.size() && inner_[at_] == 'H';
    const bool nextIsDigit = at_ < inner_.size() && isDigit(inner_[at_]);
    require((last_ == Last::shiftOut && nextIsH) || (last_ == Last::decimal && nextIsDigit),
            "the empty escape stands only between \\SO and H or a decimal escape and a digit");
    last_ = Last::other;
  }

  // A reader takes every digit that follows: that is why a digit after one needs "\&".
  void readDecimal() {
    const std::size_t start = at_;
    while (at_ < inner_.size() && isDigit(inner_[at_])) ++at_;
    const std::string_view digits = inner_.substr(start, at_ - start);
    require(digits.size() == 3, "a decimal escape has exactly three digits");
    const int value = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    require(value >= 128 && value <= 255, "decimal escapes are for bytes 128 to 255 only");
    bytes_.push_back(static_cast<char>(value));
    last_ = Last::decimal;
  }

  std::string_view inner_;
  std::size_t at_ = 0;
  std::string bytes_;
  Last last_ = Last::plain;
};

void checkShape(std::string_view line, std::string_view quoted) {
  require(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"',
          "the quoted line starts and ends with a double quote");
  require(quoted.size() <= 4 * line.size() + 2, "at most four characters a byte plus the quotes");
  for (const char character : quoted) {
    require(character >= 32 && character <= 126, "every character is printable ASCII");
  }
}

}  // namespace
}  // namespace tsg

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string quoted = tsg::showFormat(line);
  tsg::checkShape(line, quoted);
  const std::string_view inner = std::string_view(quoted).substr(1, quoted.size() - 2);
  tsg::require(tsg::QuotedReader(inner).read() == line, "reading the quoted line gives it back");
  return 0;
}
