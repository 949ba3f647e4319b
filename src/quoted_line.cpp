// Violation lines: quotes an error line from a table of escapes built at compile time,
// copying plain ASCII in blocks; the text is sized exactly first, so it grows once a line.
#include "quoted_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace tsg {

namespace {

constexpr std::string_view bullet = "- ";
constexpr std::string_view emptyEscape = "\\&";

// An escape that a following character could be read as part of needs "\&" before it:
// a decimal escape before a digit ("\200" "1" is not "\2001"), "\SO" before 'H' (not "\SOH").
// A byte's guard meets the class of the next byte in one bit test.
enum : unsigned char { beforeDigit = 1, beforeH = 2 };

struct Escape {
  char text[4] = {};  // only the first `size` characters count
  unsigned char size = 0;
  unsigned char guard = 0;  // the classes of next bytes that need "\&" in between
};

constexpr Escape escapeOf(std::string_view text, unsigned char guard = 0) {
  Escape escape;
  for (size_t i = 0; i < text.size(); ++i) escape.text[i] = text[i];
  escape.size = static_cast<unsigned char>(text.size());
  escape.guard = guard;
  return escape;
}

constexpr std::array<std::string_view, 32> controlEscapes = {
    "\\NUL", "\\SOH", "\\STX", "\\ETX", "\\EOT", "\\ENQ", "\\ACK", "\\a",
    "\\b",   "\\t",   "\\n",   "\\v",   "\\f",   "\\r",   "\\SO",  "\\SI",
    "\\DLE", "\\DC1", "\\DC2", "\\DC3", "\\DC4", "\\NAK", "\\SYN", "\\ETB",
    "\\CAN", "\\EM",  "\\SUB", "\\ESC", "\\FS",  "\\GS",  "\\RS",  "\\US"};

constexpr Escape decimalEscape(unsigned value) {
  const char digits[] = {'\\', static_cast<char>('0' + value / 100),
                         static_cast<char>('0' + value / 10 % 10),
                         static_cast<char>('0' + value % 10)};
  return escapeOf(std::string_view(digits, sizeof digits), beforeDigit);
}

constexpr std::array<Escape, 256> makeEscapes() {
  std::array<Escape, 256> escapes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte < 32) {
      escapes[byte] = escapeOf(controlEscapes[byte], byte == 14 ? beforeH : 0);
    } else if (byte == '"') {
      escapes[byte] = escapeOf("\\\"");
    } else if (byte == '\\') {
      escapes[byte] = escapeOf("\\\\");
    } else if (byte < 127) {
      const char itself = static_cast<char>(byte);
      escapes[byte] = escapeOf(std::string_view(&itself, 1));
    } else if (byte == 127) {
      escapes[byte] = escapeOf("\\DEL");
    } else {
      escapes[byte] = decimalEscape(byte);
    }
  }
  return escapes;
}

constexpr std::array<unsigned char, 256> makeNextClasses() {
  std::array<unsigned char, 256> classes{};
  for (unsigned byte = '0'; byte <= '9'; ++byte) classes[byte] = beforeDigit;
  classes['H'] = beforeH;
  return classes;
}

constexpr std::array<Escape, 256> escapes = makeEscapes();
constexpr std::array<unsigned char, 256> nextClasses = makeNextClasses();

// 0 or the size of "\&": whether `escape` needs the empty escape before the byte `next`.
inline size_t emptyEscapeSize(const Escape& escape, unsigned char next) {
  return (escape.guard & nextClasses[next]) != 0 ? emptyEscape.size() : 0;
}

// Compiler lines are mostly printable ASCII: 16 such bytes at a time are copied as they are.
// The test looks at 8 bytes at once with word arithmetic (each check is exact for "some byte").
constexpr size_t blockSize = 16;
constexpr std::uint64_t everyByte = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;

inline std::uint64_t someZeroByte(std::uint64_t word) {
  return (word - everyByte) & ~word & highBits;
}

inline bool isPlainWord(std::uint64_t word) {
  std::uint64_t belowBlank = (word - everyByte * 32) & ~word & highBits;
  std::uint64_t aboveTilde = ((word + everyByte) | word) & highBits;
  std::uint64_t quote = someZeroByte(word ^ (everyByte * '"'));
  std::uint64_t backslash = someZeroByte(word ^ (everyByte * '\\'));
  return (belowBlank | aboveTilde | quote | backslash) == 0;
}

inline bool isPlainBlock(const unsigned char* block) {
  std::uint64_t words[2];
  std::memcpy(words, block, sizeof words);
  return isPlainWord(words[0]) && isPlainWord(words[1]);
}

// Calls onPlainBlock(block) for plain 16-byte blocks and onByte(byte, next) for every other
// byte. The last byte's next is 0, which no escape needs separating from: only the line's
// own bytes decide, never the byte that follows the view in memory.
template <typename OnPlainBlock, typename OnByte>
inline void walkLine(ErrorLine line, OnPlainBlock onPlainBlock, OnByte onByte) {
  const auto* byte = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = byte + line.size();
  // Strictly more than a block left: each byte of the block has its next byte in the line.
  for (; end - byte > static_cast<std::ptrdiff_t>(blockSize); byte += blockSize) {
    if (isPlainBlock(byte)) {
      onPlainBlock(byte);
    } else {
      for (size_t i = 0; i < blockSize; ++i) onByte(byte[i], byte[i + 1]);
    }
  }
  for (; byte < end; ++byte) onByte(byte[0], byte + 1 < end ? byte[1] : 0);
}

size_t quotedSize(ErrorLine line) {
  size_t size = 2;
  walkLine(
      line, [&](const unsigned char*) { size += blockSize; },
      [&](unsigned char byte, unsigned char next) {
        const Escape& escape = escapes[byte];
        size += escape.size + emptyEscapeSize(escape, next);
      });
  return size;
}

// Writes the quoted line at `out`, which must have quotedSize(line) + 3 bytes of room.
// Branch-free per byte: each escape is copied as a whole 4-byte block and "\&" is always
// copied after it, and `out` advances only over what counts; the next write covers the excess.
char* writeQuoted(ErrorLine line, char* out) {
  *out++ = '"';
  walkLine(
      line,
      [&](const unsigned char* block) {
        std::memcpy(out, block, blockSize);
        out += blockSize;
      },
      [&](unsigned char byte, unsigned char next) {
        const Escape& escape = escapes[byte];
        std::memcpy(out, escape.text, sizeof escape.text);
        out += escape.size;
        std::memcpy(out, emptyEscape.data(), emptyEscape.size());
        out += emptyEscapeSize(escape, next);
      });
  *out++ = '"';
  return out;
}

constexpr size_t blockSlack = sizeof(Escape::text) - 1;

// Appends prefix + quoted line + suffix, sized exactly first.
void appendQuoted(std::string& text, std::string_view prefix, ErrorLine line,
                  std::string_view suffix) {
  const size_t start = text.size();
  const size_t size = prefix.size() + quotedSize(line) + suffix.size();
  text.resize(start + size + blockSlack);
  char* out = writeQuoted(line, std::copy(prefix.begin(), prefix.end(), text.data() + start));
  std::copy(suffix.begin(), suffix.end(), out);
  text.resize(start + size);
}

}  // namespace

std::string showFormat(ErrorLine line) {
  std::string text;
  appendQuoted(text, {}, line, {});
  return text;
}

void appendViolation(std::string& report, ErrorLine line) {
  appendQuoted(report, bullet, line, "\n");
}

}  // namespace tsg
