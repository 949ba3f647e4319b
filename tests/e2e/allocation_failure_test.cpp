// Allocations that fail from some point of a run on, as when memory runs out: whichever
// allocation is the first to fail, the run ends with exit status 1 and one line after the
// output it had written so far, or, once no allocation of the run fails, as it always ends.
// Never by a signal, never without its line.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

const std::vector<std::string> errorLines = {
    "src/a.ts(1,14): error TS7006: Parameter 'x' implicitly has an 'any' type.",
    "src/b.ts(2,3): error TS2322: Type \"s\" is not assignable to type 'number'.\r"};

// A regression, so that the report and its quoted lines are built as well.
RunResult runAllowing(long long allocations) {
  StandInRepo repo;
  repo.yarnWrites(1, errorLines[0] + "\n" + errorLines[1] + "\n");
  RunPlan plan = repo.checkPlan();
  if (allocations >= 0) {
    plan.env.push_back("LD_PRELOAD=" TSG_FAILING_ALLOCATION_LIBRARY);
    plan.env.push_back("FAIL_ALLOCATION_AFTER=" + std::to_string(allocations));
  }
  return runBinary(plan);
}

// The text after the last line break before the end, and what comes before it.
std::pair<std::string, std::string> splitLastLine(const std::string& text) {
  std::size_t start = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2);
  start = start == std::string::npos ? 0 : start + 1;
  return {text.substr(0, start), text.substr(start)};
}

TEST(AllocationsFailingFromAnyPointOn, EndTheRunWithOneLine) {
  if (TSG_SANITIZED) GTEST_SKIP() << "the sanitizers' allocators do not mix with a preloaded one";
  const RunResult usual = runAllowing(-1);
  ASSERT_TRUE(usual.exitedWith(1)) << usual.describe();
  const std::string outOfMemory =
      failureLine("allocate memory: resource exhausted (Cannot allocate memory)");
  int outOfMemoryLines = 0;
  for (long long allowed = 0;; ++allowed) {
    ASSERT_LT(allowed, 100000) << "allocations kept failing the run";
    RunResult result = runAllowing(allowed);
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed) + "\n" + result.describe());
    ASSERT_TRUE(!result.timedOut && WIFEXITED(result.waitStatus));
    if (result.out == usual.out && result.err == usual.err) break;
    ASSERT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(usual.out.starts_with(result.out));
    auto [before, line] = splitLastLine(result.err);
    EXPECT_TRUE(usual.err.starts_with(before));
    EXPECT_TRUE(line.starts_with(binaryName() + ": ") && line.ends_with("\n"));
    if (line == outOfMemory) ++outOfMemoryLines;
  }
  // The allocations did fail, and most of those failures were told as such.
  EXPECT_GT(outOfMemoryLines, 0);
}

}  // namespace
}  // namespace tsg::e2e
