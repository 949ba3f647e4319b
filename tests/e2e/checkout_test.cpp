// The two checkout commands as the check runs them: what hg gets on its standard input
// and which descriptors it inherits, how its exit status ends the run, and what a failed
// checkout leaves on the streams.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

// Both parts go in as they stand, so a negative status must bring its own parentheses: "1" gives
// `status = ExitFailure 1}`, while "(-9)" gives `status = ExitFailure (-9)}`.
std::string checkoutFailure(std::string_view argument, std::string_view status) {
  return "CheckoutFailure {command = \"hg\", arguments = [\"" + std::string(argument) +
         "\"], status = ExitFailure " + std::string(status) + "}";
}

TEST(Checkout, HgReadsOneNewlineThenEndOfInputAndInheritsOnlyTheStandardStreams) {
  StandInRepo repo;
  RunPlan plan = repo.checkPlan();
  // One named file for both streams gives descriptors 1 and 2 a known target. Finding that path in
  // the child shows that hg writes straight to the check's own streams, with no capture pipe
  // between.
  plan.stdoutSink = plan.stderrSink = Sink::SharedFile;
  plan.sharedFile = (repo.tmp() / "output").string();
  RunResult result = runBinary(plan);
  ASSERT_TRUE(result.exitedWith(0)) << result.describe();
  ASSERT_EQ(repo.calls(), completeRunCalls());
  for (int call : {1, 2}) {
    SCOPED_TRACE("hg call " + std::to_string(call));
    EXPECT_EQ(repo.record("hg", call, "stdin"), "\n");
    auto fds = inheritedDescriptors(repo.record("hg", call, "fds"));
    ASSERT_EQ(fds.size(), 3u) << repo.record("hg", call, "fds");
    EXPECT_TRUE(fds[0].starts_with("pipe:")) << fds[0];
    EXPECT_EQ(fds[1], plan.sharedFile);
    EXPECT_EQ(fds[2], plan.sharedFile);
  }
}

TEST(Checkout, CompilerInheritsStandardInputAndGetsTwoCapturePipesOnly) {
  StandInRepo repo;
  RunResult result = runBinary(repo.checkPlan());
  ASSERT_TRUE(result.exitedWith(0)) << result.describe();
  for (int call : {1, 2}) {
    SCOPED_TRACE("yarn call " + std::to_string(call));
    auto fds = inheritedDescriptors(repo.record("yarn", call, "fds"));
    ASSERT_EQ(fds.size(), 3u) << repo.record("yarn", call, "fds");
    EXPECT_EQ(fds[0], "/dev/null");  // the runner gives the check /dev/null as input
    EXPECT_TRUE(fds[1].starts_with("pipe:")) << fds[1];
    EXPECT_TRUE(fds[2].starts_with("pipe:")) << fds[2];
    // The link text of a pipe carries its inode number, so equal texts would mean one shared pipe.
    // Error lines are counted from standard output only, and a shared pipe would mix noise into
    // them.
    EXPECT_NE(fds[1], fds[2]);
  }
}

class StdinHandling : public testing::TestWithParam<std::string> {};

// The check writes a newline to hg's input pipe. Once the reading end is closed, such a write gets
// EPIPE or SIGPIPE, and neither may end the run or stop the second checkout.
TEST_P(StdinHandling, HgThatDoesNotReadItsInputStillPasses) {
  StandInRepo repo;
  repo.useHg(GetParam());
  repo.writes("hg", "prev", "moved back\n");
  repo.writes("hg", "next", "moved forward\n");
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(0)) << result.describe();
  // hg writes directly to the inherited output while the check's progress lines still wait in its
  // buffer, so both hg lines come first, although a progress line is printed before each checkout.
  EXPECT_EQ(result.out, "moved back\nmoved forward\n" + allProgressLines() + passLine(0));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(repo.calls(), completeRunCalls());
}

INSTANTIATE_TEST_SUITE_P(Scripts, StdinHandling,
                         testing::Values("hg-ignore-stdin", "hg-close-stdin"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The script names hold hyphens, which googletest does not allow in a
                           // test name, so each is mapped to plain words.
                           return info.param == "hg-ignore-stdin" ? "NeverReads" : "ClosesAtOnce";
                         });

struct CheckoutFailureCase {
  std::string name;
  std::string argument;    // the checkout that fails
  std::string shellCode;   // how it fails, run by the stand-in after its output
  std::string statusText;  // as the failure line shows it
  std::string expectedOut;
  std::vector<std::string> expectedCalls;
  // googletest finds this by argument-dependent lookup; without it a failing case would be printed
  // as raw bytes.
  friend void PrintTo(const CheckoutFailureCase& c, std::ostream* os) { *os << c.name; }
};

class CheckoutFails : public testing::TestWithParam<CheckoutFailureCase> {};

TEST_P(CheckoutFails, ReportsTheCommandAndItsStatusAfterTheProgressLines) {
  const CheckoutFailureCase& c = GetParam();
  StandInRepo repo;
  repo.writes("hg", c.argument, "", "abort: stand-in refuses to move\n");
  repo.runs("hg", c.argument, c.shellCode);
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, c.expectedOut);
  EXPECT_EQ(result.err, "abort: stand-in refuses to move\n" +
                            failureLine(checkoutFailure(c.argument, c.statusText)));
  EXPECT_EQ(repo.calls(), c.expectedCalls);
}

const std::string twoLines = std::string(runCurrentLine) + std::string(checkoutPrevLine);
const std::vector<std::string> upToPrev = {std::string(yarnCall), std::string(hgPrevCall)};

// A failed "prev" stops the check after one yarn and one hg call. A failed "next" comes last, so
// the progress lines and calls are those of a complete run, yet the exit status is still 1 and no
// verdict is printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckoutFails,
    testing::Values(
        CheckoutFailureCase{"PrevExitsOne", "prev", "exit 1\n", "1", twoLines, upToPrev},
        CheckoutFailureCase{"PrevExitsThree", "prev", "exit 3\n", "3", twoLines, upToPrev},
        CheckoutFailureCase{"PrevKilledBySignalNine", "prev", "kill -KILL $$\n", "(-9)", twoLines,
                            upToPrev},
        CheckoutFailureCase{"NextExitsOne", "next", "exit 1\n", "1", allProgressLines(),
                            completeRunCalls()},
        CheckoutFailureCase{"NextKilledBySignalNine", "next", "kill -KILL $$\n", "(-9)",
                            allProgressLines(), completeRunCalls()}),
    [](const testing::TestParamInfo<CheckoutFailureCase>& info) { return info.param.name; });

TEST(Checkout, FailureLineFollowsHgOutputAndTheFlushedProgressLinesInOneFile) {
  StandInRepo repo;
  repo.writes("hg", "prev", "hg says something\n", "abort: stand-in refuses to move\n");
  repo.exitsWith("hg", "prev", 1);
  RunPlan plan = repo.checkPlan();
  // One file makes the order across both streams visible. hg's two lines land as hg runs; the two
  // progress lines, printed earlier but still buffered, are flushed by the failure, just before
  // the failure line.
  plan.stdoutSink = plan.stderrSink = Sink::SharedFile;
  plan.sharedFile = (repo.tmp() / "output").string();
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.shared, "hg says something\nabort: stand-in refuses to move\n" + twoLines +
                               failureLine(checkoutFailure("prev", "1")));
}

TEST(Checkout, ProjectDirectoryRemovedByPrevEndsTheRunBeforeTheSecondCompilerRun) {
  StandInRepo repo;
  // hg runs in the project directory, so this deletes it and still exits 0. The checkout passes,
  // and the failure comes from entering the directory again for the second compiler run.
  repo.runs("hg", "prev", "rm -rf \"$(pwd -P)\"\n");
  RunResult result = runBinary(repo.checkPlan());
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, twoLines + std::string(runPreviousLine));
  EXPECT_EQ(result.err,
            failureLine(repo.project.string() +
                        ": change working directory: does not exist (No such file or directory)"));
  EXPECT_EQ(repo.calls(), upToPrev);
}

TEST(Checkout, HgMissingFromTheSearchPathFailsToStart) {
  StandInRepo repo;
  repo.removeFromBin("hg");
  RunPlan plan = repo.checkPlan();
  plan.env = repo.env(repo.bin.string());  // the stand-in yarn sets up its own search path
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, twoLines);
  // A program that could not be executed is reported as a failed start, with the system's reason,
  // and not as a CheckoutFailure with some exit status.
  EXPECT_EQ(result.err, failureLine("hg: start process: execute program: does not exist (No "
                                    "such file or directory)"));
  EXPECT_EQ(repo.calls(), std::vector<std::string>{std::string(yarnCall)});
}

}  // namespace
}  // namespace tsg::e2e
