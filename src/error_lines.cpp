// Error lines: one memchr pass over the output, each piece searched once for the marker.
#include "error_lines.h"

#include <cstring>

namespace tsg {

namespace {
// Calls visit(piece) for each newline-separated piece of a non-empty input.
template <typename Visit>
void forEachPiece(std::string_view bytes, Visit visit) {
  if (bytes.empty()) return;
  const char* start = bytes.data();
  const char* end = start + bytes.size();
  while (true) {
    auto* newline = static_cast<const char*>(std::memchr(start, '\n', end - start));
    if (newline == nullptr) {
      visit(std::string_view(start, end - start));
      return;
    }
    visit(std::string_view(start, newline - start));
    start = newline + 1;
  }
}
}  // namespace

std::vector<std::string_view> splitAtNewlines(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  forEachPiece(bytes, [&](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

bool isErrorLine(std::string_view piece) {
  return piece.find(errorMarker) != std::string_view::npos;
}

std::vector<ErrorLine> errorLines(std::string_view output) {
  std::vector<ErrorLine> lines;
  forEachPiece(output, [&](std::string_view piece) {
    if (isErrorLine(piece)) lines.push_back(piece);
  });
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
