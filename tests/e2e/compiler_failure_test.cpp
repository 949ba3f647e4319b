// A compiler run that compiled nothing (a failed status and no error line, or death by a
// signal) ends the check with what the compiler wrote on standard error and one failure
// line, instead of counting zero errors.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

const std::string notFound = "error Command \"tsc\" not found.\n";
const std::string errorLine =
    "a.ts(1,19): error TS7006: Parameter 'x' implicitly has an 'any' type.";

// Up to 30000 this gives 168894 bytes: 48888 for the numbers below 10000 and 6 for each of the
// 20001 others.
std::string numbersUpTo(int last) {
  std::string text;
  for (int i = 1; i <= last; ++i) text += std::to_string(i) + "\n";
  return text;
}

struct FailureCase {
  std::string name;
  std::string yarnScript;
  int failingCall;         // 1: the current revision's run, 2: the previous revision's
  std::string failingErr;  // what the failing call writes on standard error
  int failingStatus;
  std::string expectedOut;
  std::string expectedErr;
  std::vector<std::string> expectedCalls;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class CompilerFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CompilerFailure, EndsTheRunWithTheCompilersStandardErrorAndOneLine) {
  const FailureCase& c = GetParam();
  StandInRepo repo;
  repo.useYarn(c.yarnScript);
  for (int call : {1, 2}) {
    bool failing = call == c.failingCall;
    std::string key = std::to_string(call);
    // The failing call prints a line that is no error line, so its nonzero status makes it a
    // failure. The other call prints one error line and has no status set, so it gives a result.
    repo.writes("yarn", key, failing ? "yarn run v1.22.22\n" : errorLine + "\n",
                failing ? c.failingErr : "");
    if (failing) repo.exitsWith("yarn", key, c.failingStatus);
  }
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, c.expectedOut);
  // On a mismatch EXPECT_EQ would print both strings, which can reach 64 KiB here; this form adds
  // only the run's description.
  EXPECT_TRUE(result.err == c.expectedErr) << result.describe();
  EXPECT_EQ(repo.calls(), c.expectedCalls);
}

const std::string firstLine = progressLines(1);
const std::string threeLines = progressLines(3);
const std::vector<std::string> yarnOnly = {std::string(yarnCall)};
// The list ends with the second yarn call: after that failure the check does not run the checkout
// to "next".
const std::vector<std::string> upToSecondRun = {std::string(yarnCall), std::string(hgPrevCall),
                                                std::string(yarnCall)};
const std::string manyNumbers = numbersUpTo(30000);  // about 170 KB
// The cut is by bytes, not by lines: 168894 - 65536 = 103358, which falls two digits into 19078,
// so the expected text begins with "078".
const std::string lastNumbers = manyNumbers.substr(manyNumbers.size() - (64 << 10));

// The silent case has nothing to pass on, so the failure line stands alone on standard error. In
// the last case the compiler writes more than is kept, and only the tail precedes the failure
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerFailure,
    testing::Values(
        FailureCase{"NoCompilerOnTheCurrentRevision", "yarn-print", 1, notFound, 1, firstLine,
                    notFound + compilerFailureLine("current", "ExitFailure 1"), yarnOnly},
        FailureCase{"NoCompilerOnThePreviousRevision", "yarn-print", 2, notFound, 1, threeLines,
                    notFound + compilerFailureLine("previous", "ExitFailure 1"), upToSecondRun},
        FailureCase{"SilentFailure", "yarn-print", 1, "", 2, firstLine,
                    compilerFailureLine("current", "ExitFailure 2"), yarnOnly},
        FailureCase{"OnlyTheLast64KiBOfStandardErrorAreShown", "yarn-print", 2, manyNumbers, 3,
                    threeLines, lastNumbers + compilerFailureLine("previous", "ExitFailure 3"),
                    upToSecondRun}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(CompilerKilled, AfterPrintingErrorLinesIsAFailure) {
  StandInRepo repo;
  repo.useYarn("yarn-killed");
  // With an ordinary failed exit status this error line would make the run a result. Death by a
  // signal is a failure even so, because the list of errors may have been cut short.
  repo.writes("yarn", "1", errorLine + "\n", "partial\n");
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, runCurrentLine);
  EXPECT_EQ(result.err, "partial\n" + compilerFailureLine("current", "ExitFailure (-9)"));
  EXPECT_EQ(repo.calls(), yarnOnly);
}

// In one file the progress line comes out first (the failure flushes it), then the
// compiler's standard error, then the failure line.
TEST(CompilerFailureInOneFile, ProgressThenTheCompilersWordsThenTheLine) {
  StandInRepo repo;
  repo.writes("yarn", "1", "yarn run v1.22.22\n", notFound);
  repo.exitsWith("yarn", "1", 1);
  RunPlan plan = repo.checkPlan();
  plan.stdoutSink = plan.stderrSink = Sink::SharedFile;
  plan.sharedFile = (repo.tmp() / "output").string();
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  // Unlike hg's output in a failed checkout, the compiler's standard error is captured and written
  // by the check itself, after the progress line is flushed, so that line comes first.
  EXPECT_EQ(result.shared, std::string(runCurrentLine) + notFound +
                               compilerFailureLine("current", "ExitFailure 1"));
}

}  // namespace
}  // namespace tsg::e2e
