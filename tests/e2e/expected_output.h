// The exact texts the check writes, built the way a user would read them off the terminal,
// so each test states its expectation in the check's own words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsg::e2e {

inline constexpr std::string_view runCurrentLine =
    "Running tsc --strict against current revision.\n";
inline constexpr std::string_view checkoutPrevLine = "Checking out hg prev.\n";
inline constexpr std::string_view runPreviousLine =
    "Running tsc --strict against previous revision.\n";
inline constexpr std::string_view checkoutNextLine = "Checking out hg next.\n";

// The four progress lines in the order a complete run writes them.
std::string allProgressLines();
// The first `count` of them, as a run that ends in the step they announce writes them.
std::string progressLines(int count);
std::string passLine(std::int64_t delta);
// The regression report for delta with the given lines, each already in its quoted form.
std::string regressionReport(std::int64_t delta, const std::vector<std::string>& quotedLines);
// The quoted form of a line of plain printable ASCII: only '"' and '\' are escaped.
std::string quotedAscii(std::string_view line);
// The name of the built binary, as its failure lines begin when it is started by path.
std::string binaryName();
// "<program>: <description>\n".
std::string failureLine(std::string_view program, std::string_view description);
std::string failureLine(std::string_view description);
// The failure line of a compiler run that compiled nothing; status as in "ExitFailure 1".
std::string compilerFailureLine(std::string_view revision, std::string_view status);

}  // namespace tsg::e2e
