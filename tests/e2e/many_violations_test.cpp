// Reports of thousands of distinct error lines through the built binary: a first strict run
// after a clean revision, and a revision that keeps part of the previous errors and adds
// many more. Every line must be listed, once, in the compiler's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

// The n-th error line of a project; every third one quotes a type, so escaping is exercised.
std::string errorLine(int n) {
  const std::string file =
      "src/module" + std::to_string(n / 10) + ".ts(" + std::to_string(n % 10 + 1) + ",17): error ";
  if (n % 3 == 0) {
    return file + "TS2322: Type \"p" + std::to_string(n) + "\" is not assignable to type 'never'.";
  }
  return file + "TS7006: Parameter 'p" + std::to_string(n) + "' implicitly has an 'any' type.";
}

std::vector<std::string> errorLines(int first, int end) {
  std::vector<std::string> lines;
  for (int n = first; n < end; ++n) lines.push_back(errorLine(n));
  return lines;
}

// What yarn and tsc print around the error lines.
std::string compilerOutput(const std::vector<std::string>& lines) {
  std::string text = "yarn run v1.22.22\n$ tsc --strict\n";
  for (const std::string& line : lines) text += line + "\n";
  if (!lines.empty()) text += "\nFound " + std::to_string(lines.size()) + " errors.\n";
  return text + "Done in 4.20s.\n";
}

std::string reportOf(std::int64_t delta, const std::vector<std::string>& lines) {
  std::vector<std::string> quoted;
  for (const std::string& line : lines) quoted.push_back(quotedAscii(line));
  return regressionReport(delta, quoted);
}

TEST(ManyViolations, CleanPreviousRevisionListsEveryCurrentLine) {
  const std::vector<std::string> current = errorLines(0, 3000);
  StandInRepo repo;
  repo.yarnWrites(1, compilerOutput(current));
  repo.yarnWrites(2, compilerOutput({}));
  RunResult result = runBinary(repo.checkPlan());
  ASSERT_FALSE(result.timedOut) << "the report never ended";
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, allProgressLines());
  EXPECT_EQ(result.err, reportOf(3000, current));
  EXPECT_EQ(repo.calls(), completeRunCalls());
}

TEST(ManyViolations, SharedLinesAreCancelledAndTheManyNewOnesListed) {
  // Previous: lines 0-1999, listed backwards. Current: 1500-4499, and 1600 once more after
  // 3000, which no previous line is left to cancel.
  std::vector<std::string> previous = errorLines(0, 2000);
  std::reverse(previous.begin(), previous.end());
  std::vector<std::string> current = errorLines(1500, 3001);
  current.push_back(errorLine(1600));
  for (const std::string& line : errorLines(3001, 4500)) current.push_back(line);

  std::vector<std::string> expected = errorLines(2000, 3001);
  expected.push_back(errorLine(1600));
  for (const std::string& line : errorLines(3001, 4500)) expected.push_back(line);

  StandInRepo repo;
  repo.yarnWrites(1, compilerOutput(current));
  repo.yarnWrites(2, compilerOutput(previous));
  RunResult result = runBinary(repo.checkPlan());
  ASSERT_FALSE(result.timedOut) << "the report never ended";
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, allProgressLines());
  EXPECT_EQ(result.err, reportOf(3001 - 2000, expected));
  EXPECT_EQ(repo.calls(), completeRunCalls());
}

}  // namespace
}  // namespace tsg::e2e
