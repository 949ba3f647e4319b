// What the check inherits from whoever started it must not change how a run ends: an
// ignored SIGCHLD (which survives exec) would otherwise let the kernel reap every child
// before the check could see it end.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

TEST(StartedWithSigchldIgnored, RunsAsUsual) {
  StandInRepo repo;
  repo.yarnWrites(1, "a.ts(1,1): error TS7006: x.\n");
  RunPlan plan = repo.checkPlan();
  plan.ignoredSignals = {SIGCHLD};
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, allProgressLines());
  EXPECT_EQ(result.err, regressionReport(1, {quotedAscii("a.ts(1,1): error TS7006: x.")}));
  EXPECT_EQ(repo.calls(), completeRunCalls());
}

}  // namespace
}  // namespace tsg::e2e
