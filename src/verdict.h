// The verdict: compares the two runs and ends the check with the pass line or the
// regression report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"

namespace tsg {

inline constexpr std::string_view passedPrefix = "TSC Strict Mode test passed. Delta: ";
inline constexpr std::string_view regressionPrefix = "TSC Strict Mode regression. ";
inline constexpr std::string_view regressionSuffix = " new violations introduced:\n";
inline constexpr std::string_view documentationLink =
    "https://docs.tsc-strict-guard.dev/strictquorvel";

// The current lines left after each previous line has cancelled the first equal one.
std::vector<ErrorLine> newViolations(const std::vector<ErrorLine>& previous,
                                     const std::vector<ErrorLine>& current);

// The slots of the table newViolations counts the previous lines in: the smallest power of
// two that is at least 16 and at least twice their number, so the table is never more than
// half full. Throws std::bad_alloc when a table that large could not even be addressed.
std::size_t cancelTableCapacity(std::size_t previousLines);

void printPassed(std::int64_t delta);
void printRegressionHeader(std::int64_t delta);
[[noreturn]] void reportViolations(const std::vector<ErrorLine>& violations);
[[noreturn]] void printMoreInfoAndFail();

}  // namespace tsg
