// UTF-8 encoding of one code point.
#include "utf8.h"

namespace tsg {

namespace {
constexpr char32_t lastCodePoint = 0x10FFFF;
constexpr char32_t firstSurrogate = 0xD800;
constexpr char32_t lastSurrogate = 0xDFFF;
}  // namespace

bool isScalarValue(char32_t code) {
  return code <= lastCodePoint && (code < firstSurrogate || code > lastSurrogate);
}

void appendUtf8(std::string& bytes, char32_t code) {
  // Marks the six bits of code starting at bit shift as a continuation byte; calls run from the
  // highest shift down to 0 because the lead byte carries the top bits.
  auto continuation = [code](int shift) {
    return static_cast<char>(0x80 | ((code >> shift) & 0x3F));
  };
  if (code < 0x80) {
    bytes.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
    bytes.push_back(continuation(0));
  } else if (code < 0x10000) {
    // For example, 0x20AC gives E2 here, then 82 and AC.
    bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
    bytes.push_back(continuation(6));
    bytes.push_back(continuation(0));
  } else {
    // The range is not checked here: a code above lastCodePoint would not give valid UTF-8.
    bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
    bytes.push_back(continuation(12));
    bytes.push_back(continuation(6));
    bytes.push_back(continuation(0));
  }
}

}  // namespace tsg
