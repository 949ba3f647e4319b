// Error lines: byte searches over the one buffer of output; every line is a view into it.
#include "error_lines.h"

#include <algorithm>
#include <cstddef>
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

namespace {

// The first marker at or after `from`, or npos. The search stops at each 'S', the marker's
// last byte, and compares the bytes that end there: ':', its first byte, also follows every
// position and error code and stands in types, so a search for it stops nearly twice as
// often in compiler output.
std::size_t findMarker(std::string_view output, std::size_t from) {
  constexpr std::size_t lastOffset = errorMarker.size() - 1;
  for (std::size_t last = output.find(errorMarker.back(), from + lastOffset);
       last != std::string_view::npos; last = output.find(errorMarker.back(), last + 1)) {
    if (output.substr(last - lastOffset, errorMarker.size()) == errorMarker) {
      return last - lastOffset;
    }
  }
  return std::string_view::npos;
}

// The piece of `output` that holds the byte at `at`, which lies at or after `pieceStart`.
std::string_view pieceAround(std::string_view output, std::size_t pieceStart, std::size_t at) {
  const char* const data = output.data();
  auto* newlineBefore = static_cast<const char*>(memrchr(data + pieceStart, '\n', at - pieceStart));
  const std::size_t start = newlineBefore != nullptr ? newlineBefore + 1 - data : pieceStart;
  const std::size_t end = std::min(output.find('\n', at), output.size());
  return output.substr(start, end - start);
}

}  // namespace

std::vector<ErrorLine> errorLines(std::string_view output) {
  // The same pieces as splitAtNewlines keeps, found marker first: most lines hold no
  // marker, and one search over the whole output skips them without looking for their
  // newlines.
  std::vector<ErrorLine> lines;
  std::size_t searchFrom = 0;  // the start of a piece
  for (std::size_t marker; (marker = findMarker(output, searchFrom)) != output.npos;) {
    const ErrorLine line = pieceAround(output, searchFrom, marker);
    lines.push_back(line);
    const auto lineEnd = static_cast<std::size_t>(line.data() - output.data()) + line.size();
    if (lineEnd == output.size()) break;  // the last piece, with no newline after it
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
