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

inline unsigned char byteAt(ErrorLine line, size_t i) {
  return static_cast<unsigned char>(line[i]);
}

inline bool needsEmptyEscape(ErrorLine line, size_t i) {
  return i + 1 < line.size() && (guards[byteAt(line, i)] & followers[byteAt(line, i + 1)]) != 0;
}

size_t quotedSize(ErrorLine line) {
  size_t size = 2;
  for (size_t i = 0; i < line.size(); ++i) {
    size += escapes[byteAt(line, i)].size;
    if (needsEmptyEscape(line, i)) size += emptyEscape.size();
  }
  return size;
}

// Writes the quoted line at `out`, which must have quotedSize(line) + 3 bytes of room:
// every escape is copied as a whole 4-byte block, the slack absorbs the last one's excess.
char* writeQuoted(ErrorLine line, char* out) {
  *out++ = '"';
  for (size_t i = 0; i < line.size(); ++i) {
    const Escape& escape = escapes[byteAt(line, i)];
    std::memcpy(out, escape.text, sizeof escape.text);
    out += escape.size;
    if (needsEmptyEscape(line, i)) {
      std::memcpy(out, emptyEscape.data(), emptyEscape.size());
      out += emptyEscape.size();
    }
  }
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
