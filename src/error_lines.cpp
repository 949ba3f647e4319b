// Error lines: byte searches over the one buffer of output; every line is a view into it.
#include "error_lines.h"

#include <cstring>

namespace tsg {

std::vector<std::string_view> splitAtNewlines(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  if (bytes.empty()) return pieces;
  const char* start = bytes.data();
  const char* const end = start + bytes.size();
  while (auto* newline = static_cast<const char*>(std::memchr(start, '\n', end - start))) {
    pieces.emplace_back(start, newline - start);
    start = newline + 1;
  }
  pieces.emplace_back(start, end - start);
  return pieces;
}

bool isErrorLine(std::string_view piece) {
  return piece.find(errorMarker) != std::string_view::npos;
}

std::vector<ErrorLine> errorLines(std::string_view output) {
  // The same pieces as splitAtNewlines keeps, found marker first: most lines hold no
  // marker, and one substring search over the whole output skips them without looking
  // for their newlines.
  std::vector<ErrorLine> lines;
  const char* const begin = output.data();
  const char* const end = begin + output.size();
  const char* searchFrom = begin;
  while (searchFrom < end) {
    auto* marker = static_cast<const char*>(
        memmem(searchFrom, end - searchFrom, errorMarker.data(), errorMarker.size()));
    if (marker == nullptr) break;
    auto* newlineBefore = static_cast<const char*>(memrchr(searchFrom, '\n', marker - searchFrom));
    const char* lineStart = newlineBefore != nullptr ? newlineBefore + 1 : searchFrom;
    auto* newlineAfter = static_cast<const char*>(std::memchr(marker, '\n', end - marker));
    const char* lineEnd = newlineAfter != nullptr ? newlineAfter : end;
    lines.emplace_back(lineStart, lineEnd - lineStart);
    searchFrom = lineEnd + 1;
  }
  return lines;
}

std::int64_t errorCount(const std::vector<ErrorLine>& lines) {
  return static_cast<std::int64_t>(lines.size());
}

TSCResult resultFromOutput(std::string_view output, std::shared_ptr<const void> storage) {
  TSCResult result;
  result.errors = errorLines(output);
  result.numErrors = errorCount(result.errors);
  result.storage = std::move(storage);
  return result;
}

}  // namespace tsg
