// Where the check's own lines go and when they come out relative to what hg writes: a
// pipe or file holds them back until the end, a terminal shows them at once; standard
// output that cannot be written does not change the verdict's exit status.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

const std::string errorLine =
    "a.ts(2,3): error TS7006: Parameter 'y' implicitly has an 'any' type.";

// hg writes a line on each stream for each checkout.
void makeHgTalk(StandInRepo& repo) {
  // Ends up as the files hg.prev.out and hg.prev.err. Every text differs by stream and checkout,
  // so one string comparison shows both the order and the stream.
  repo.writes("hg", "prev", "prev out\n", "prev err\n");
  repo.writes("hg", "next", "next out\n", "next err\n");
}

// One more error line in the current revision than in the previous one.
void makeRegression(StandInRepo& repo) {
  // The first yarn call is the run on the current revision. The second has no output prepared
  // here, so the count goes from 0 to 1.
  repo.yarnWrites(1, errorLine + "\n");
}

std::string regressionOfOneLine() {
  return regressionReport(1, {quotedAscii(errorLine)});
}

class Arguments : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Arguments, PipedStandardOutputHoldsHgOutputThenTheProgressAndPassLines) {
  StandInRepo repo;
  makeHgTalk(repo);
  RunPlan plan = repo.checkPlan();
  // Replaces the whole vector, which is why each parameter begins with the program's own path.
  plan.argv = GetParam();
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(0)) << result.describe();
  // The check announces each checkout before hg runs, yet hg's text comes first here, because the
  // check's own lines are still in its buffer.
  EXPECT_EQ(result.out, "prev out\nnext out\n" + allProgressLines() + passLine(0));
  EXPECT_EQ(result.err, "prev err\nnext err\n");
  EXPECT_EQ(repo.calls(), completeRunCalls());
}

INSTANTIATE_TEST_SUITE_P(AnyNumberChangeNothing, Arguments,
                         testing::Values(std::vector<std::string>{TSG_BINARY},
                                         std::vector<std::string>{TSG_BINARY, "--help"},
                                         std::vector<std::string>{TSG_BINARY, "--version", "prev",
                                                                  "", "a b"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           // Leaves argv[0] out of the count: the three vectors of 1, 2 and 5
                           // elements give Arguments0, Arguments1 and Arguments4. Test names must
                           // differ, so a new vector needs a new length.
                           return "Arguments" + std::to_string(info.param.size() - 1);
                         });

TEST(OneFile, RegressionReportComesAfterHgOutputAndBeforeTheProgressLines) {
  StandInRepo repo;
  makeHgTalk(repo);
  makeRegression(repo);
  RunPlan plan = repo.checkPlan();
  // Both streams share one file offset, so the file keeps the order in which the writes really
  // happened.
  plan.stdoutSink = plan.stderrSink = Sink::SharedFile;
  plan.sharedFile = (repo.tmp() / "output").string();
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.shared, "prev out\nprev err\nnext out\nnext err\n" + regressionOfOneLine() +
                               allProgressLines());
}

TEST(Terminal, EachProgressLineComesOutBeforeTheStepItAnnounces) {
  StandInRepo repo;
  makeHgTalk(repo);
  RunPlan plan = repo.checkPlan();
  plan.stdoutSink = Sink::Terminal;  // standard input is the terminal too
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(0)) << result.describe();
  // The same lines as on a pipe, but each now stands before the hg output of the step it
  // announces.
  EXPECT_EQ(result.out, std::string(runCurrentLine) + std::string(checkoutPrevLine) + "prev out\n" +
                            std::string(runPreviousLine) + std::string(checkoutNextLine) +
                            "next out\n" + passLine(0));
  EXPECT_EQ(result.err, "prev err\nnext err\n");
  // hg reads the check's pipe, not the terminal the check was started on.
  EXPECT_EQ(repo.record("hg", 1, "stdin"), "\n");
  EXPECT_EQ(repo.record("hg", 2, "stdin"), "\n");
}

TEST(Terminal, RegressionReportGoesToStandardErrorAfterHgOutput) {
  StandInRepo repo;
  makeHgTalk(repo);
  makeRegression(repo);
  RunPlan plan = repo.checkPlan();
  plan.stdoutSink = Sink::Terminal;
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, std::string(runCurrentLine) + std::string(checkoutPrevLine) + "prev out\n" +
                            std::string(runPreviousLine) + std::string(checkoutNextLine) +
                            "next out\n");
  // Standard error keeps its default pipe, so the report cannot show up in the terminal capture.
  EXPECT_EQ(result.err, "prev err\nnext err\n" + regressionOfOneLine());
}

// The terminal goes away after the first progress line (its window closed, SIGHUP ignored):
// the next line cannot be written, and that ends the run before anything else starts.
TEST(Terminal, AWriteThatFailsEndsTheRunWithItsLine) {
  StandInRepo repo;
  repo.runs("yarn", "1",
            "touch \"$STANDIN_DIR/yarn.ready\"\n"
            "while [ ! -e \"$STANDIN_DIR/go\" ]; do sleep 0.02; done\n");
  RunPlan plan = repo.checkPlan();
  plan.stdoutSink = Sink::Terminal;
  plan.ignoredSignals = {SIGHUP};
  BinaryRun run(plan);
  ASSERT_TRUE(waitForFile(repo.readyFile("yarn"), std::chrono::seconds(20)))
      << run.finish().describe();
  run.hangUpTerminal();
  writeFile(repo.log / "go", "");
  RunResult result = run.finish();
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, runCurrentLine);
  EXPECT_EQ(result.err, failureLine("<stdout>: write buffer: hardware fault (Input/output error)"));
  EXPECT_EQ(repo.calls(), std::vector<std::string>{std::string(yarnCall)});
}

// A regression and a failed checkout both exit with 1, so expectedErr is what tells them apart.
struct UnwritableCase {
  std::string name;
  Sink stdoutSink;
  bool regression;
  int hgPrevStatus;
  int expectedExit;
  std::string expectedErr;
  // Found by GoogleTest through argument-dependent lookup, so messages show the case name instead
  // of raw bytes.
  friend void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }
};

class UnwritableStandardOutput : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableStandardOutput, KeepsTheExitStatusOfTheRun) {
  const UnwritableCase& c = GetParam();
  StandInRepo repo;  // hg stays silent: its own writes would fail on this output
  if (c.regression) makeRegression(repo);
  repo.exitsWith("hg", "prev", c.hgPrevStatus);
  RunPlan plan = repo.checkPlan();
  plan.stdoutSink = c.stdoutSink;
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(c.expectedExit)) << result.describe();
  // An exact comparison: a passing run must not even complain that its output was lost.
  EXPECT_EQ(result.err, c.expectedErr);
}

const std::string prevFailed = failureLine(
    "CheckoutFailure {command = \"hg\", arguments = [\"prev\"], status = ExitFailure 1}");

// Three outcomes on each of two sinks. In the closed pipe cases the program starts with SIGPIPE at
// its default action, since execChild resets it, so a normal exit also shows that the signal did
// not end the check.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableStandardOutput,
    testing::Values(
        UnwritableCase{"FullDevicePass", Sink::DevFull, false, 0, 0, ""},
        UnwritableCase{"FullDeviceRegression", Sink::DevFull, true, 0, 1, regressionOfOneLine()},
        UnwritableCase{"FullDeviceFailure", Sink::DevFull, false, 1, 1, prevFailed},
        UnwritableCase{"ClosedPipePass", Sink::ClosedPipe, false, 0, 0, ""},
        UnwritableCase{"ClosedPipeRegression", Sink::ClosedPipe, true, 0, 1, regressionOfOneLine()},
        UnwritableCase{"ClosedPipeFailure", Sink::ClosedPipe, false, 1, 1, prevFailed}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tsg::e2e
