// A read of one of the compiler's pipes that fails while the compiler still has much to
// write: the check ends at once with the read failure, and the compiler is ended too.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <string>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

using namespace std::chrono_literals;

// The stand-in becomes one process writing 8 MB on the given stream, far more than the
// pipe holds after the failed read, so it can only end if the check ends it.
void floods(StandInRepo& repo, std::string_view stream) {
  repo.runs("yarn", "1",
            "echo $$ > \"$STANDIN_DIR/yarn.pid\"\nexec head -c 8000000 /dev/zero" +
                std::string(stream) + "\n");
}

class PipeReadFailure : public testing::TestWithParam<const char*> {};

TEST_P(PipeReadFailure, EndsTheRunAtOnceAndTheCompilerWithIt) {
  StandInRepo repo;
  floods(repo, GetParam());
  RunPlan plan = repo.checkPlan();
  plan.env.push_back("LD_PRELOAD=" TSG_FAILING_READ_LIBRARY);
  plan.env.push_back("FAIL_PIPE_READ_AFTER=1048576");
  plan.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  plan.deadline = 30s;
  RunResult result = runBinary(plan);
  ASSERT_FALSE(result.timedOut) << result.describe();
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, runCurrentLine);
  const std::regex line(binaryName() +
                        R"(: PipeReadFailure fd:[0-9]+: read pipe: hardware fault \(Input/output )"
                        R"(error\) Raw command: yarn run tsc --strict\n\n)");
  EXPECT_TRUE(std::regex_match(result.err, line)) << result.describe();
  EXPECT_EQ(repo.calls(), std::vector<std::string>{std::string(yarnCall)});
  // The compiler was sent SIGTERM and awaited: it is gone.
  pid_t compiler = std::stoi(readFile(repo.log / "yarn.pid"));
  EXPECT_EQ(kill(compiler, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Streams, PipeReadFailure, testing::Values("", " >&2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? "StandardOutput" : "StandardError";
                         });

}  // namespace
}  // namespace tsg::e2e
