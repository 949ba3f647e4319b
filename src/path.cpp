// Path values: decoding the operating system's path bytes into names of code points,
// rendering them back byte for byte, and the splits and joins of the root search.
#include "path.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "failure.h"
#include "utf8.h"

namespace tsg {

namespace {

// Most working directories fit; deeper ones cost a few more calls.
constexpr std::size_t initialDirectoryBufferSize = 1024;

// Raw bytes 0x80-0xFF land on U+DC80-U+DCFF. Those code points are surrogates, which strict
// decoding rejects, so an escape can't be confused with a decoded character.
constexpr char32_t escapeBase = 0xDC00;
constexpr char32_t firstEscape = 0xDC80;
constexpr char32_t lastEscape = 0xDCFF;

// Gives one more segment than there are separators, so the result is never empty and callers may
// take front() and back() unchecked. Adjacent separators give empty segments: "a//b" becomes "a",
// "", "b". The segments are views and must not outlive the text.
template <class Char>
std::vector<std::basic_string_view<Char>> splitAt(std::basic_string_view<Char> text,
                                                  Char separator) {
  std::vector<std::basic_string_view<Char>> segments;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(separator, start)) != text.npos; start = found + 1) {
    segments.push_back(text.substr(start, found - start));
  }
  segments.push_back(text.substr(start));
  return segments;
}

struct Utf8Lead {
  std::size_t length;
  char32_t payload;   // the code point bits the lead byte carries
  char32_t smallest;  // anything below is an overlong form
};

// A continuation byte (0x80-0xBF) or 0xF8 and above can't start a character and gives nullopt.
// 0xF5-0xF7 still pass here; their code points exceed U+10FFFF and fail the scalar value check in
// decodeUtf8.
std::optional<Utf8Lead> utf8Lead(unsigned char byte) {
  if (byte < 0x80) return Utf8Lead{1, byte, 0};
  if ((byte & 0xE0) == 0xC0) return Utf8Lead{2, char32_t(byte & 0x1F), 0x80};
  if ((byte & 0xF0) == 0xE0) return Utf8Lead{3, char32_t(byte & 0x0F), 0x800};
  if ((byte & 0xF8) == 0xF0) return Utf8Lead{4, char32_t(byte & 0x07), 0x10000};
  return std::nullopt;
}

// Strict UTF-8: the first flaw rejects the whole text.
std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
  std::u32string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::optional<Utf8Lead> lead = utf8Lead(static_cast<unsigned char>(bytes[at]));
    // The length check comes before the continuation bytes are read, so a sequence cut off at the
    // end is rejected without reading past the view.
    if (!lead || at + lead->length > bytes.size()) return std::nullopt;
    char32_t code = lead->payload;
    for (std::size_t next = at + 1; next < at + lead->length; ++next) {
      const auto byte = static_cast<unsigned char>(bytes[next]);
      if ((byte & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (byte & 0x3F);
    }
    // Both tests protect the round trip to bytes. C0 AF would decode to 0x2F and render as one
    // byte instead of two; ED B2 80 would decode to U+DC80 and render as the single raw byte 0x80.
    if (code < lead->smallest || !isScalarValue(code)) return std::nullopt;
    text.push_back(code);
    at += lead->length;
  }
  return text;
}

std::u32string escapeBytes(std::string_view bytes) {
  std::u32string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text.push_back(value < 0x80 ? char32_t(value) : escapeBase + value);
  }
  return text;
}

// One flaw escapes every non-ASCII byte of the segment, even those that form valid characters.
// Rendering is unaffected, since each escape gives back its own byte.
std::u32string decodeDotSegment(std::string_view bytes) {
  std::optional<std::u32string> text = decodeUtf8(bytes);
  return text ? std::move(*text) : escapeBytes(bytes);
}

// Decoding dot segment by dot segment keeps the readable parts of a partly broken name, such
// as an extension after a Latin-1 base name.
std::u32string decodeName(std::string_view bytes) {
  // For a name "caf", E9, ".txt" the whole fails, so "caf" and E9 become "caf" plus U+DCE9 while
  // "txt" decodes normally. Splitting at "." can't cut a character, because every byte of a
  // multi-byte sequence is 0x80 or above.
  if (std::optional<std::u32string> whole = decodeUtf8(bytes)) return std::move(*whole);
  const std::vector<std::string_view> dotSegments = splitAt(bytes, '.');
  std::u32string text = decodeDotSegment(dotSegments.front());
  for (auto dotSegment = dotSegments.begin() + 1; dotSegment != dotSegments.end(); ++dotSegment) {
    text.append(U".").append(decodeDotSegment(*dotSegment));
  }
  return text;
}

// Leading dots belong to the base name: ".hg" has base ".hg" and no extension, "a.tar.gz" has base
// "a" with "tar" and "gz", and "a." has one empty extension, which keeps its dot when rendered.
// For a name of dots alone, min turns npos into the full length.
void setFileName(PathValue& path, std::u32string_view name) {
  if (name.empty()) return;
  const std::size_t prefixLength = std::min(name.find_first_not_of(U'.'), name.size());
  const std::vector<std::u32string_view> segments = splitAt(name.substr(prefixLength), U'.');
  path.baseName = std::u32string(name.substr(0, prefixLength)).append(segments.front());
  path.extensions.assign(segments.begin() + 1, segments.end());
}

bool isDotName(std::u32string_view name) {
  return name == U"." || name == U"..";
}

// The layout shared by decoded bytes and literals, from segments split at "/".
PathValue pathFromSegments(std::vector<std::u32string> segments) {
  PathValue path;
  std::size_t first = 0;
  // A leading "/" leaves an empty first segment, which marks the root.
  if (segments.front().empty()) {
    path.root = true;
    first = 1;
  }
  std::size_t end = segments.size();
  // "." and ".." stay directory names and are not resolved. After a trailing "/" the last segment
  // is empty, so setFileName leaves the path without a file name.
  if (first < end && !isDotName(segments.back())) {
    setFileName(path, segments.back());
    --end;
  }
  for (std::size_t at = first; at < end; ++at) {
    // Dropping empty segments collapses repeated slashes: "a//b" renders as "a/b".
    if (!segments[at].empty()) path.directories.push_back(std::move(segments[at]));
  }
  return path;
}

// Escape characters only ever stand for one raw byte, and "/" is ASCII, so encoding the
// whole text character by character renders every name exactly as it was read.
std::string textToBytes(std::u32string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const char32_t code : text) {
    if (code >= firstEscape && code <= lastEscape) {
      bytes.push_back(static_cast<char>(code - escapeBase));
    } else {
      appendUtf8(bytes, code);
    }
  }
  return bytes;
}

PathValue rootComponent() {
  PathValue component;
  component.root = true;
  return component;
}

PathValue directoryComponent(const std::u32string& name) {
  PathValue component;
  component.directories.push_back(name);
  return component;
}

PathValue fileNameComponent(const PathValue& path) {
  PathValue component;
  component.baseName = path.baseName;
  component.extensions = path.extensions;
  return component;
}

}  // namespace

PathValue readWorkingDirectory() {
  std::string buffer(initialDirectoryBufferSize, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // errno is copied before any other call can change it.
    const int error = errno;
    if (error != ERANGE) raiseSystemFailure(op::readWorkingDirectory, error);
    buffer.assign(buffer.size() * 2, '\0');
  }
  // Cuts the buffer at the terminator; the padding NULs would otherwise become part of the last
  // name.
  buffer.resize(std::strlen(buffer.c_str()));
  return pathFromBytes(buffer);
}

PathValue pathFromBytes(std::string_view bytes) {
  // Splitting empty bytes gives one empty segment, which pathFromSegments would read as the root.
  if (bytes.empty()) return emptyPath;
  std::vector<std::u32string> segments;
  for (const std::string_view segment : splitAt(bytes, '/'))
    segments.push_back(decodeName(segment));
  return pathFromSegments(std::move(segments));
}

PathValue pathFromLiteral(std::string_view ascii) {
  if (ascii.empty()) return emptyPath;
  // Kept in a local because the segments below are views into it until they are copied.
  const std::u32string text = asciiText(ascii);
  std::vector<std::u32string> segments;
  for (const std::u32string_view segment : splitAt(std::u32string_view(text), U'/')) {
    segments.emplace_back(segment);
  }
  return pathFromSegments(std::move(segments));
}

std::string pathToBytes(const PathValue& path) {
  return textToBytes(pathToText(path));
}

std::u32string pathToText(const PathValue& path) {
  std::u32string text = path.root ? U"/" : U"";
  // Each directory is followed by "/", so a path without a file name ends in one: the root and "a"
  // give "/a/".
  for (const std::u32string& directory : path.directories) text.append(directory).push_back(U'/');
  return text.append(fileNameText(path));
}

std::u32string fileNameText(const PathValue& path) {
  std::u32string text = path.baseName.value_or(U"");
  for (const std::u32string& extension : path.extensions) text.append(U".").append(extension);
  return text;
}

// Order matters: concatComponents on the full list rebuilds the path, and on a leading part gives
// an ancestor. "/a/b" splits into the root, directory "a" and file name "b"; the first two join to
// "/a/".
std::vector<PathValue> splitComponents(const PathValue& path) {
  std::vector<PathValue> components;
  if (path.root) components.push_back(rootComponent());
  for (const std::u32string& directory : path.directories) {
    components.push_back(directoryComponent(directory));
  }
  if (path.hasFileName()) components.push_back(fileNameComponent(path));
  return components;
}

PathValue concatComponents(const std::vector<PathValue>& components) {
  if (components.empty()) return emptyPath;
  PathValue joined = components.back();
  // Folds from the right. joinPath takes the root flag from its left side only, so just the first
  // component's root survives.
  for (auto left = components.rbegin() + 1; left != components.rend(); ++left) {
    joined = joinPath(*left, joined);
  }
  return joined;
}

PathValue joinPath(const PathValue& left, const PathValue& right) {
  PathValue joined;
  joined.root = left.root;
  joined.directories = left.directories;
  // The full name is used, extensions included: "x.y" joined with ".hg" gives "x.y/.hg".
  if (left.hasFileName()) joined.directories.push_back(fileNameText(left));
  joined.directories.insert(joined.directories.end(), right.directories.begin(),
                            right.directories.end());
  joined.baseName = right.baseName;
  joined.extensions = right.extensions;
  return joined;
}

}  // namespace tsg
