// Fuzz target for error lines: the pieces give the output back, and the error lines are exactly
// the pieces that hold the marker, in order, as views into the output itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error_lines.h"
#include "property.h"

namespace tsg {
namespace {

// Spelled out here rather than taken from the header, so a changed marker is a finding.
constexpr std::string_view marker = ": error TS";

bool sameView(std::string_view left, std::string_view right) {
  return left.data() == right.data() && left.size() == right.size();
}

bool sameViews(const std::vector<std::string_view>& left,
               const std::vector<std::string_view>& right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), sameView);
}

std::string joinedWithNewlines(const std::vector<std::string_view>& pieces) {
  std::string joined;
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    if (at > 0) joined.push_back('\n');
    joined.append(pieces[at]);
  }
  return joined;
}

// Offsets as plain numbers: a piece that is not inside the input must not be compared by
// pointer arithmetic, which would be undefined.
std::uintptr_t address(const char* byte) {
  return reinterpret_cast<std::uintptr_t>(byte);
}

// Each piece starts right after the newline that ended the one before, the first at the
// start of the input and the last ending at its end: so every piece is a view into it.
void checkPiecesTileInput(std::string_view input, const std::vector<std::string_view>& pieces) {
  std::uintptr_t expectedStart = address(input.data());
  for (const std::string_view piece : pieces) {
    require(address(piece.data()) == expectedStart, "each piece starts after the previous newline");
    require(piece.find('\n') == piece.npos, "no piece holds a newline");
    expectedStart += piece.size() + 1;
  }
  require(expectedStart == address(input.data()) + input.size() + 1,
          "the last piece ends the input");
}

void checkSplit(std::string_view input, const std::vector<std::string_view>& pieces) {
  if (input.empty()) {
    require(pieces.empty(), "the empty input gives no pieces");
    return;
  }
  const auto newlines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  require(pieces.size() == newlines + 1, "n newlines give n + 1 pieces");
  checkPiecesTileInput(input, pieces);
  require(joinedWithNewlines(pieces) == input, "the pieces joined with newlines give the input");
}

std::vector<std::string_view> markedPieces(const std::vector<std::string_view>& pieces) {
  std::vector<std::string_view> marked;
  for (const std::string_view piece : pieces) {
    if (std::search(piece.begin(), piece.end(), marker.begin(), marker.end()) != piece.end()) {
      marked.push_back(piece);
    }
  }
  return marked;
}

void checkErrorLines(std::string_view input, const std::vector<std::string_view>& pieces) {
  const std::vector<std::string_view> expected = markedPieces(pieces);
  const std::vector<ErrorLine> lines = errorLines(input);
  require(sameViews(lines, expected), "the error lines are the marked pieces, as views, in order");
  require(errorCount(lines) == static_cast<std::int64_t>(expected.size()),
          "errorCount is the number of error lines");
  for (const std::string_view piece : pieces) {
    require(isErrorLine(piece) == (piece.find(marker) != piece.npos),
            "isErrorLine is the marker test");
  }

  const TSCResult result = resultFromOutput(input, nullptr);
  require(sameViews(result.errors, expected), "a run's result holds the error lines");
  require(result.numErrors == static_cast<std::int64_t>(expected.size()),
          "a run's count is the number of its error lines");
}

}  // namespace
}  // namespace tsg

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tsg::require(tsg::errorMarker == tsg::marker, "the marker is \": error TS\"");
  const std::vector<std::string_view> pieces = tsg::splitAtNewlines(input);
  tsg::checkSplit(input, pieces);
  tsg::checkErrorLines(input, pieces);
  return 0;
}
