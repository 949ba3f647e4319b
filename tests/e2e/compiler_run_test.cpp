// The compiler runs as the check sees them through stand-ins of yarn: what counts as an
// error line, how the two runs are compared and reported, and compilers that exit with a
// failed status, flood standard error or leave a descendant behind.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

const std::string lineA =
    "src/a.ts(1,19): error TS7006: Parameter 'x' implicitly has an 'any' type.";
// The double quotes here and the backslash in lineC must be escaped in the report, so cases that
// list these lines test the quoting too.
const std::string lineB =
    "src/b.ts(4,7): error TS2322: Type 'string' is not assignable to type \"n\".";
const std::string lineC =
    "src\\c.ts(9,1): error TS7005: Variable 'v' implicitly has an 'any' type.";

struct CountCase {
  std::string name;
  std::string yarnScript;
  std::string currentOut;   // what the first call (current revision) writes
  std::string previousOut;  // what the second call (previous revision) writes
  int yarnStatus;
  int expectedExit;
  std::string expectedOut;  // after the progress lines
  std::string expectedErr;
  friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class CompilerOutput : public testing::TestWithParam<CountCase> {};

// The delta is the current count minus the previous one. Zero or less passes, with exit 0 and a
// pass line on standard output. Above zero the exit is 1 and the report goes to standard error,
// with nothing after the progress lines.
TEST_P(CompilerOutput, IsReducedToErrorLinesAndCompared) {
  const CountCase& c = GetParam();
  StandInRepo repo;
  repo.useYarn(c.yarnScript);
  repo.yarnWrites(1, c.currentOut);
  repo.yarnWrites(2, c.previousOut);
  repo.exitsWith("yarn", "1", c.yarnStatus);
  repo.exitsWith("yarn", "2", c.yarnStatus);
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(c.expectedExit)) << result.describe();
  EXPECT_EQ(result.out, allProgressLines() + c.expectedOut);
  EXPECT_EQ(result.err, c.expectedErr);
  // A regression does not cut the run short: the checkout to "next" is made whatever the verdict.
  EXPECT_EQ(repo.calls(), completeRunCalls());
}

std::string lines(const std::vector<std::string>& each) {
  std::string text;
  for (const std::string& line : each) text += line + "\n";
  return text;
}

std::string reportOf(std::int64_t delta, const std::vector<std::string>& plainLines) {
  std::vector<std::string> quoted;
  for (const std::string& line : plainLines) quoted.push_back(quotedAscii(line));
  return regressionReport(delta, quoted);
}

// Each previous line cancels one equal current line, the earliest, and the rest keep their order:
// A, B, A against A leaves B, A. A previous line without an equal cancels nothing, so A, A, C
// against B lists three lines under a delta of 3 - 1 = 2. Lines do not matter when the counts are
// equal: A, B against B, C gives 0 and passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerOutput,
    testing::Values(
        CountCase{"EqualCountsPass", "yarn-print", lines({lineA, lineB}), lines({lineB, lineC}), 0,
                  0, passLine(0), ""},
        CountCase{"FewerErrorsPassWithNegativeDelta", "yarn-print", lines({lineA}),
                  lines({lineA, lineB, lineC}), 0, 0, passLine(-2), ""},
        CountCase{"MoreErrorsListTheLinesNotCancelled", "yarn-print", lines({lineA, lineB, lineC}),
                  lines({lineB}), 0, 1, "", reportOf(2, {lineA, lineC})},
        CountCase{"DuplicateLineCancelsOnlyOneOccurrence", "yarn-print",
                  lines({lineA, lineB, lineA}), lines({lineA}), 0, 1, "",
                  reportOf(2, {lineB, lineA})},
        CountCase{"HeaderShowsDeltaNotTheNumberOfLinesListed", "yarn-print",
                  lines({lineA, lineA, lineC}), lines({lineB}), 0, 1, "",
                  reportOf(2, {lineA, lineA, lineC})},
        CountCase{"OnlyLinesHoldingColonBlankErrorTSCount", "yarn-print",
                  "yarn run v1.22.22\n$ tsc --strict\n" + lineA +
                      "\nerror TS1005: no colon before it.\nnote:error TS1 without blank\n"
                      "log: see : error TS in the middle\nFound 2 errors.\n" +
                      lineB,  // the last line has no newline
                  "", 0, 1, "", reportOf(3, {lineA, "log: see : error TS in the middle", lineB})},
        CountCase{"NonZeroExitStatusIsStillAResult", "yarn-print", lines({lineA, lineB}),
                  lines({lineA}), 2, 1, "", reportOf(1, {lineB})},
        CountCase{"FiftyMegabytesOnStandardErrorAreIgnored", "yarn-flood-stderr", "",
                  lines({lineA}), 0, 0, passLine(-1), ""},
        CountCase{"DescendantHoldingStandardOutputIsWaitedFor", "yarn-descendant", lines({lineA}),
                  "", 0, 1, "", reportOf(1, {lineA})}),
    [](const testing::TestParamInfo<CountCase>& info) { return info.param.name; });

TEST(ReportQuoting, ErrorLineBytesAreQuotedInTheReport) {
  StandInRepo repo;
  std::string line = "q.ts(1,1): error TS1: say \"hi\" \\ path\t\x01\x7f\xc3\xa9";
  // This byte is kept apart from the "7" that follows, since a hex escape takes in every hex digit
  // after it and "\xc87" would be one value too large for a char.
  line += "\xc8";
  line += "7\x0eH";
  // The zero byte is added as a string of length one, since appending a literal would stop at it.
  line += std::string(1, '\0');
  line += "\r";
  repo.yarnWrites(1, line + "\n");
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  // In the expected text `\&` separates an escape from a character that would change it: `\200`
  // before "7" would read as 2007, and `\SO` before "H" as `\SOH`, which is byte 1. The carriage
  // return stays in the line; only the newline ends it.
  EXPECT_EQ(
      result.err,
      regressionReport(
          1,
          {R"("q.ts(1,1): error TS1: say \"hi\" \\ path\t\SOH\DEL\195\169\200\&7\SO\&H\NUL\r")"}));
}

TEST(CompilerStart, NoYarnOnTheSearchPathFailsAfterTheFirstProgressLine) {
  StandInRepo repo;
  repo.removeFromBin("yarn");
  RunPlan plan = repo.checkPlan();
  plan.env = repo.env(repo.bin.string());  // holds only the stand-in hg
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, runCurrentLine);
  EXPECT_EQ(result.err, failureLine("yarn: start process: execute program: does not exist (No "
                                    "such file or directory)"));
  // Neither yarn nor hg left a call: a failed start ends the check before the first checkout.
  EXPECT_TRUE(repo.calls().empty());
}

TEST(CompilerStart, YarnThatMayNotBeRunFailsWithPermissionDenied) {
  StandInRepo repo;
  repo.removeFromBin("yarn");
  writeFile(repo.bin / "yarn", "#!/bin/sh\necho should not run\n");
  // Without an execute bit even root may not run the file, so the start fails with EACCES whoever
  // runs the tests.
  fs::permissions(repo.bin / "yarn", fs::perms::owner_read | fs::perms::owner_write);
  RunPlan plan = repo.checkPlan();
  // A search like execvp's goes on past a file it may not execute, so a yarn in a later directory
  // would be started instead.
  plan.env = repo.env(repo.bin.string());
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, runCurrentLine);
  EXPECT_EQ(result.err,
            failureLine("yarn: start process: execute program: permission denied (Permission "
                        "denied)"));
  EXPECT_TRUE(repo.calls().empty());
}

}  // namespace
}  // namespace tsg::e2e
