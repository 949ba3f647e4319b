// An interrupt while a child runs: the child, in the check's process group, gets SIGINT as
// well; the check releases it and then dies by SIGINT itself, writing no line.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

using namespace std::chrono_literals;

struct InterruptCase {
  std::string name;
  std::string sleeper;  // "yarn" or "hg": the stand-in that runs until SIGTERM
  bool fromTerminal;    // the interrupt key typed on the terminal, else kill() on the group
  std::string expectedOut;
  std::vector<std::string> expectedCalls;
  friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

class Interrupt : public testing::TestWithParam<InterruptCase> {};

// The signals a stand-in noted, sorted: the one the group got and the one the check sent
// race each other to the child. Polls until there are two when asked: the check does not
// wait for a released hg.
std::vector<std::string> notedSignals(const fs::path& file, bool poll) {
  auto until = std::chrono::steady_clock::now() + 10s;
  while (poll && readLines(file).size() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  std::vector<std::string> signals = readLines(file);
  std::sort(signals.begin(), signals.end());
  return signals;
}

TEST_P(Interrupt, ReleasesTheChildAndDiesBySigint) {
  const InterruptCase& c = GetParam();
  StandInRepo repo;
  if (c.sleeper == "yarn") repo.useYarn("yarn-sleep");
  if (c.sleeper == "hg") repo.useHg("hg-sleep");
  RunPlan plan = repo.checkPlan();
  if (c.fromTerminal) plan.stdoutSink = Sink::Terminal;
  BinaryRun run(plan);
  ASSERT_TRUE(waitForFile(repo.readyFile(c.sleeper), 20s)) << run.finish().describe();
  if (c.fromTerminal) {
    run.type("\x03");
  } else {
    ASSERT_EQ(kill(-run.pid(), SIGINT), 0);
  }
  RunResult result = run.finish();
  EXPECT_TRUE(result.killedBy(SIGINT)) << result.describe();
  EXPECT_EQ(result.out, c.expectedOut);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(repo.calls(), c.expectedCalls);
  // SIGINT reached the child through the group, and the check sent SIGTERM. The check
  // waits for the compiler's end, so its record is complete; hg is not waited for.
  std::vector<std::string> signals = notedSignals(repo.signalsFile(c.sleeper), c.sleeper == "hg");
  EXPECT_EQ(signals, (std::vector<std::string>{"INT", "TERM"}));
  if (c.sleeper == "hg") {
    EXPECT_EQ(repo.record("hg", 1, "stdin"), "\n");
  }
}

const std::string firstLine(runCurrentLine);
const std::string twoLines = std::string(runCurrentLine) + std::string(checkoutPrevLine);
const std::vector<std::string> yarnOnly = {std::string(yarnCall)};
const std::vector<std::string> upToPrev = {std::string(yarnCall), std::string(hgPrevCall)};

INSTANTIATE_TEST_SUITE_P(
    Cases, Interrupt,
    testing::Values(
        InterruptCase{"DuringTheCompilerRun", "yarn", false, firstLine, yarnOnly},
        InterruptCase{"DuringTheCheckout", "hg", false, twoLines, upToPrev},
        InterruptCase{"KeyOnTheTerminalDuringTheCompilerRun", "yarn", true, firstLine, yarnOnly},
        InterruptCase{"KeyOnTheTerminalDuringTheCheckout", "hg", true, twoLines, upToPrev}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

// The compiler dies of the same interrupt, perhaps before the check has seen its own: a
// compiler that ended by a signal fails the run, but here the interrupt is what happened.
class InterruptKillingTheCompiler : public testing::TestWithParam<bool> {};

TEST_P(InterruptKillingTheCompiler, IsStillAnInterrupt) {
  bool fromTerminal = GetParam();
  // Which of the two ends first varies from run to run; each must end the same way.
  for (int round = 0; round < 3; ++round) {
    StandInRepo repo;
    repo.useYarn("yarn-dies-of-interrupt");
    RunPlan plan = repo.checkPlan();
    if (fromTerminal) plan.stdoutSink = Sink::Terminal;
    BinaryRun run(plan);
    ASSERT_TRUE(waitForFile(repo.readyFile("yarn"), 20s)) << run.finish().describe();
    if (fromTerminal) {
      run.type("\x03");
    } else {
      ASSERT_EQ(kill(-run.pid(), SIGINT), 0);
    }
    RunResult result = run.finish();
    EXPECT_TRUE(result.killedBy(SIGINT)) << result.describe();
    EXPECT_EQ(result.out, firstLine);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(repo.calls(), yarnOnly);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, InterruptKillingTheCompiler, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "KeyOnTheTerminal" : "SignalToTheGroup";
                         });

// A report far larger than a pipe holds, into a pipe that nobody reads yet: the check waits
// for room, and an interrupt then ends it at once, the report cut short.
TEST(InterruptWhileTheReportWaitsForAReader, EndsTheRunBySigint) {
  StandInRepo repo;
  std::vector<std::string> quoted;
  std::string lines;
  for (int i = 0; i < 3000; ++i) {
    std::string line = "src/f" + std::to_string(i) + ".ts(1,1): error TS7006: Parameter 'x'.";
    lines += line + "\n";
    quoted.push_back(quotedAscii(line));
  }
  repo.yarnWrites(1, lines);
  const std::string wholeReport = regressionReport(3000, quoted);
  RunPlan plan = repo.checkPlan();
  plan.holdStderr = true;
  BinaryRun run(plan);
  ASSERT_TRUE(run.awaitFullStderr()) << run.finish().describe();
  ASSERT_EQ(kill(run.pid(), SIGINT), 0);
  run.readStderr();
  RunResult result = run.finish();
  EXPECT_TRUE(result.killedBy(SIGINT)) << result.describe();
  EXPECT_EQ(result.out, allProgressLines());
  EXPECT_LT(result.err.size(), wholeReport.size());
  EXPECT_TRUE(wholeReport.starts_with(result.err)) << result.describe();
}

}  // namespace
}  // namespace tsg::e2e
