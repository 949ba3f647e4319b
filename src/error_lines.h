// Reduction of a compiler's standard output to its error lines: every newline-separated
// piece that holds ": error TS", unchanged, as views into the output.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"

namespace tsg {

inline constexpr std::string_view errorMarker = ": error TS";

// n newline bytes give n + 1 pieces; the empty input gives none.
std::vector<std::string_view> splitAtNewlines(std::string_view bytes);
bool isErrorLine(std::string_view piece);
std::vector<ErrorLine> errorLines(std::string_view output);
std::int64_t errorCount(const std::vector<ErrorLine>& lines);
// The result of a run whose whole standard output is `output`, kept alive by `storage`.
TSCResult resultFromOutput(std::string_view output, std::shared_ptr<const void> storage);

}  // namespace tsg
