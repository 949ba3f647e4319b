// A compiler run that gave nothing to count (a failed status and no error line, a status of
// 126 or more, or death by a signal) ends the check with what the compiler wrote on standard
// output and standard error and one failure line, instead of counting its error lines.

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

const std::string firstLine = progressLines(1);
const std::string threeLines = progressLines(3);
const std::vector<std::string> yarnOnly = {std::string(yarnCall)};
const std::vector<std::string> upToSecondRun = {std::string(yarnCall), std::string(hgPrevCall),
                                                std::string(yarnCall)};

struct FailureCase {
  std::string name;
  int failingCall;         // 1: the current revision's run, 2: the previous revision's
  std::string failingOut;  // what the failing call writes on standard output
  std::string failingErr;  // and on standard error
  int failingStatus;
  std::string expectedErr;  // after the compiler's words: the failure line
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

std::string revisionOf(int call) {
  return call == 1 ? "current" : "previous";
}

class CompilerFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CompilerFailure, EndsTheRunWithWhatTheCompilerWroteAndOneLine) {
  const FailureCase& c = GetParam();
  StandInRepo repo;
  for (int call : {1, 2}) {
    bool failing = call == c.failingCall;
    std::string key = std::to_string(call);
    repo.writes("yarn", key, failing ? c.failingOut : errorLine + "\n",
                failing ? c.failingErr : "");
    if (failing) repo.exitsWith("yarn", key, c.failingStatus);
  }
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, c.failingCall == 1 ? firstLine : threeLines);
  std::string status = "ExitFailure " + std::to_string(c.failingStatus);
  EXPECT_TRUE(result.err == c.expectedErr + compilerFailureLine(revisionOf(c.failingCall), status))
      << result.describe();
  EXPECT_EQ(repo.calls(), c.failingCall == 1 ? yarnOnly : upToSecondRun);
}

const std::string yarnBanner = "yarn run v1.22.22\n";
const std::string noInputs =
    "error TS18003: No inputs were found in config file 'tsconfig.json'. Specified 'include' "
    "paths were '[\"src\"]' and 'exclude' paths were '[]'.\n";
const std::string failedWith2 = "error Command failed with exit code 2.\n";
const std::string manyNumbers = numbersUpTo(30000);  // about 170 KB
const std::string lastNumbers = manyNumbers.substr(manyNumbers.size() - (64 << 10));
const std::string manyLetters = [] {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::string(1, char('a' + i % 26)) + "\n";
  return text;  // about 140 KB
}();
const std::string lastLetters = manyLetters.substr(manyLetters.size() - (64 << 10));

// A shell's word for a command that could not run or that a signal ended, after error lines.
FailureCase endedByTheShell(int status) {
  std::string out = yarnBanner + errorLine + "\n";
  std::string err = "error Command failed with exit code " + std::to_string(status) + ".\n";
  return {"ErrorLinesThenStatus" + std::to_string(status), 1, out, err, status, out + err};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerFailure,
    testing::Values(
        FailureCase{"NoCompilerOnTheCurrentRevision", 1, yarnBanner, notFound, 1,
                    yarnBanner + notFound},
        FailureCase{"NoCompilerOnThePreviousRevision", 2, yarnBanner, notFound, 1,
                    yarnBanner + notFound},
        FailureCase{"SilentFailure", 1, "", "", 2, ""},
        FailureCase{"NoInputsOnStandardOutput", 1, yarnBanner + noInputs, failedWith2, 2,
                    yarnBanner + noInputs + failedWith2},
        // Each stream is made to end its line, so the failure line starts one of its own.
        FailureCase{"NeitherStreamEndsItsLine", 1, "partial out", "boom", 1, "partial out\nboom\n"},
        FailureCase{"OnlyStandardOutputEndsItsLine", 2, "out\n", "boom", 1, "out\nboom\n"},
        FailureCase{"OnlyStandardErrorEndsItsLine", 1, "out", "boom\n", 1, "out\nboom\n"},
        FailureCase{"OnlyTheLast64KiBOfEachStreamAreShown", 2, manyLetters, manyNumbers, 3,
                    lastLetters + lastNumbers},
        endedByTheShell(126), endedByTheShell(127), endedByTheShell(137), endedByTheShell(143)),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// tsc ends with 1 to 4 when it found errors: the lines it printed are the run's result.
class FailedStatusWithErrorLines : public testing::TestWithParam<int> {};

TEST_P(FailedStatusWithErrorLines, IsAnOrdinaryResult) {
  StandInRepo repo;
  repo.writes("yarn", "1", yarnBanner + errorLine + "\n",
              "error Command failed with exit code " + std::to_string(GetParam()) + ".\n");
  repo.exitsWith("yarn", "1", GetParam());
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, allProgressLines());
  EXPECT_EQ(result.err, regressionReport(1, {quotedAscii(errorLine)}));
  EXPECT_EQ(repo.calls(), completeRunCalls());
}

INSTANTIATE_TEST_SUITE_P(Statuses, FailedStatusWithErrorLines, testing::Values(1, 2, 4, 125));

TEST(CompilerKilled, AfterPrintingErrorLinesIsAFailure) {
  StandInRepo repo;
  repo.useYarn("yarn-killed");
  repo.writes("yarn", "1", errorLine + "\n", "partial\n");
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, runCurrentLine);
  EXPECT_EQ(result.err,
            errorLine + "\n" + "partial\n" + compilerFailureLine("current", "ExitFailure (-9)"));
  EXPECT_EQ(repo.calls(), yarnOnly);
}

// In one file the progress line comes out first (the failure flushes it), then the
// compiler's standard output and standard error, then the failure line.
TEST(CompilerFailureInOneFile, ProgressThenTheCompilersWordsThenTheLine) {
  StandInRepo repo;
  repo.writes("yarn", "1", yarnBanner, notFound);
  repo.exitsWith("yarn", "1", 1);
  RunPlan plan = repo.checkPlan();
  plan.stdoutSink = plan.stderrSink = Sink::SharedFile;
  plan.sharedFile = (repo.tmp() / "output").string();
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.shared, std::string(runCurrentLine) + yarnBanner + notFound +
                               compilerFailureLine("current", "ExitFailure 1"));
}

}  // namespace
}  // namespace tsg::e2e
