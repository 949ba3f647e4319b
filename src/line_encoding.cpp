// Encoding the failure line. The line is written at the moment of a failure, which is
// often a lack of descriptors or memory; iconv would then have to load its UTF-32 module
// from disk, even towards UTF-8 or ASCII, so those two are encoded here instead.
#include "line_encoding.h"

#include <iconv.h>

#include <cstring>

#include "utf8.h"

namespace tsg {

namespace {

// The only names nl_langinfo(CODESET) gives for these two sets. glibc names a locale's set
// by the code_set_name in its charmap, whatever the locale or the charmap file is called:
// C.UTF-8, en_US.utf8 and the like give "UTF-8"; C and POSIX give "ANSI_X3.4-1968". An
// alias from elsewhere ("utf8", "ASCII") still works, through iconv.
constexpr const char* utf8Name = "UTF-8";
constexpr const char* asciiName = "ANSI_X3.4-1968";

constexpr char32_t lastAscii = 0x7F;

// Surrogates (the path escape characters among them) and values past U+10FFFF are invalid
// input to iconv's UTF-32LE decoder, which drops them like characters the set lacks.
std::string encodeUtf8(std::u32string_view text) {
  std::string bytes;
  for (char32_t c : text) {
    if (isScalarValue(c)) appendUtf8(bytes, c);
  }
  return bytes;
}

std::string encodeAscii(std::u32string_view text) {
  std::string bytes;
  for (char32_t c : text) {
    if (c <= lastAscii) bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

}  // namespace

std::optional<std::string> encodeText(std::u32string_view text, const char* codeset) {
  if (std::strcmp(codeset, utf8Name) == 0) return encodeUtf8(text);
  if (std::strcmp(codeset, asciiName) == 0) return encodeAscii(text);
  return encodeTextByIconv(text, codeset);
}

std::optional<std::string> encodeTextByIconv(std::u32string_view text, const char* codeset) {
  iconv_t converter = iconv_open(codeset, "UTF-32LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string encoded;
  for (char32_t c : text) {
    // One character at a time, so one that the set lacks is dropped alone.
    char in[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF),
                  char((c >> 24) & 0xFF)};
    char out[16];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = sizeof in, outLeft = sizeof out;
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    encoded.append(out, static_cast<std::size_t>(outPtr - out));
  }
  iconv_close(converter);
  return encoded;
}

}  // namespace tsg
