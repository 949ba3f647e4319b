// Violation lines: quotes an error line byte by byte from a table built at compile time,
// sizing the text exactly first so that a line of any length costs one allocation.
#include "quoted_line.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "std_streams.h"

namespace tsg {

namespace {

constexpr std::string_view bullet = "- ";
constexpr std::string_view emptyEscape = "\\&";

struct Escape {
  char text[4] = {};  // only the first `size` characters count
  unsigned char size = 0;
};

constexpr Escape escapeOf(std::string_view text) {
  Escape escape;
  for (size_t i = 0; i < text.size(); ++i) escape.text[i] = text[i];
  escape.size = static_cast<unsigned char>(text.size());
  return escape;
}

constexpr std::array<std::string_view, 32> controlEscapes = {
    "\\NUL", "\\SOH", "\\STX", "\\ETX", "\\EOT", "\\ENQ", "\\ACK", "\\a",
    "\\b",   "\\t",   "\\n",   "\\v",   "\\f",   "\\r",   "\\SO",  "\\SI",
    "\\DLE", "\\DC1", "\\DC2", "\\DC3", "\\DC4", "\\NAK", "\\SYN", "\\ETB",
    "\\CAN", "\\EM",  "\\SUB", "\\ESC", "\\FS",  "\\GS",  "\\RS",  "\\US"};

constexpr Escape decimalEscape(unsigned value) {
  Escape escape;
  escape.text[0] = '\\';
  escape.text[1] = static_cast<char>('0' + value / 100);
  escape.text[2] = static_cast<char>('0' + value / 10 % 10);
  escape.text[3] = static_cast<char>('0' + value % 10);
  escape.size = 4;
  return escape;
}

constexpr std::array<Escape, 256> makeEscapes() {
  std::array<Escape, 256> escapes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte < 32) {
      escapes[byte] = escapeOf(controlEscapes[byte]);
    } else if (byte == '"') {
      escapes[byte] = escapeOf("\\\"");
    } else if (byte == '\\') {
      escapes[byte] = escapeOf("\\\\");
    } else if (byte < 127) {
      escapes[byte].text[0] = static_cast<char>(byte);
      escapes[byte].size = 1;
    } else if (byte == 127) {
      escapes[byte] = escapeOf("\\DEL");
    } else {
      escapes[byte] = decimalEscape(byte);
    }
  }
  return escapes;
}

constexpr std::array<Escape, 256> escapes = makeEscapes();

// An escape that a following character could be read as part of needs "\&" before it:
// a decimal escape before a digit ("\200" "1" is not "\2001"), "\SO" before 'H' (not "\SOH").
// Each byte's class meets the class of the next byte's in one bit test.
enum : unsigned char { followDigit = 1, followH = 2 };

constexpr std::array<unsigned char, 256> makeGuards() {
  std::array<unsigned char, 256> guards{};
  for (unsigned byte = 128; byte < 256; ++byte) guards[byte] = followDigit;
  guards[14] = followH;
  return guards;
}

constexpr std::array<unsigned char, 256> makeFollowers() {
  std::array<unsigned char, 256> followers{};
  for (unsigned byte = '0'; byte <= '9'; ++byte) followers[byte] = followDigit;
  followers['H'] = followH;
  return followers;
}

constexpr std::array<unsigned char, 256> guards = makeGuards();
constexpr std::array<unsigned char, 256> followers = makeFollowers();

// 0 or the size of "\&": whether the escape of `byte` needs the empty escape before `next`.
inline size_t emptyEscapeSize(unsigned char byte, unsigned char next) {
  return (guards[byte] & followers[next]) != 0 ? emptyEscape.size() : 0;
}

// Calls visit(byte, next) for every byte of the line; the last byte's next is 0, a byte
// that no escape needs separating from, since only the line's own bytes decide.
template <typename Visit>
inline void forEachByteAndNext(ErrorLine line, Visit visit) {
  if (line.empty()) return;
  const auto* byte = reinterpret_cast<const unsigned char*>(line.data());
  const auto* last = byte + line.size() - 1;
  for (; byte < last; ++byte) visit(byte[0], byte[1]);
  visit(*last, static_cast<unsigned char>(0));
}

size_t quotedSize(ErrorLine line) {
  size_t size = 2;
  forEachByteAndNext(line, [&](unsigned char byte, unsigned char next) {
    size += escapes[byte].size + emptyEscapeSize(byte, next);
  });
  return size;
}

// Writes the quoted line at `out`, which must have quotedSize(line) + 3 bytes of room.
// Branch-free: each escape is copied as a whole 4-byte block and "\&" is always copied
// after it, and `out` advances only over what counts; the next write covers the excess.
char* writeQuoted(ErrorLine line, char* out) {
  *out++ = '"';
  forEachByteAndNext(line, [&](unsigned char byte, unsigned char next) {
    const Escape& escape = escapes[byte];
    std::memcpy(out, escape.text, sizeof escape.text);
    out += escape.size;
    std::memcpy(out, emptyEscape.data(), emptyEscape.size());
    out += emptyEscapeSize(byte, next);
  });
  *out++ = '"';
  return out;
}

constexpr size_t blockSlack = sizeof(Escape::text) - 1;

// prefix + quoted line + suffix, in one allocation.
std::string quotedWith(std::string_view prefix, ErrorLine line, std::string_view suffix) {
  size_t size = prefix.size() + quotedSize(line) + suffix.size();
  std::string text(size + blockSlack, '\0');
  char* out = text.data();
  out = writeQuoted(line, std::copy(prefix.begin(), prefix.end(), out));
  std::copy(suffix.begin(), suffix.end(), out);
  text.resize(size);
  return text;
}

}  // namespace

std::string showFormat(ErrorLine line) {
  return quotedWith({}, line, {});
}

void printViolation(ErrorLine line) {
  putStderr(quotedWith(bullet, line, "\n"));
}

}  // namespace tsg
