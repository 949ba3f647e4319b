// The verdict: compares the two runs and ends the check with the pass line or the
// regression report.
#pragma once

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

void printPassed(std::int64_t delta);
void printRegressionHeader(std::int64_t delta);
[[noreturn]] void reportViolations(const std::vector<ErrorLine>& violations);
[[noreturn]] void printMoreInfoAndFail();

}  // namespace tsg
