// Runs against real Mercurial (with evolve), real yarn and the real TypeScript compiler:
// two committed revisions, the check run on the second, and the working copy back where
// it started afterwards.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "hg_project.h"

namespace tsg::e2e {
namespace {

struct RealCase {
  std::string name;
  std::string previousSource;
  std::string currentSource;
  std::string cwd;  // below the repository root
  int expectedExit;
  std::string expectedVerdictOut;  // after the progress lines
  std::string expectedErr;
  friend void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }
};

class RealTools : public testing::TestWithParam<RealCase> {};

TEST_P(RealTools, ComparesTheTwoRevisionsAndReturnsToTheCurrentOne) {
  const RealCase& c = GetParam();
  HgProject repo;
  fs::create_directories(repo.root / c.cwd);
  repo.commitSource(c.previousSource, "previous");
  repo.commitSource(c.currentSource, "current");
  std::string startNode = repo.currentNode();
  RunResult result = runBinary(repo.checkPlan(repo.root / c.cwd));
  EXPECT_TRUE(result.exitedWith(c.expectedExit)) << result.describe();
  std::string tail = allProgressLines() + c.expectedVerdictOut;
  ASSERT_TRUE(result.out.ends_with(tail)) << result.describe();
  // Whatever hg wrote comes first: the check's own lines wait in its buffer until the end.
  EXPECT_EQ(result.out.substr(0, result.out.size() - tail.size()).find("Running tsc"),
            std::string::npos);
  EXPECT_EQ(result.err, c.expectedErr);
  EXPECT_EQ(repo.currentNode(), startNode);
}

std::string parameterX(int line, int column, char name) {
  return "a.ts(" + std::to_string(line) + "," + std::to_string(column) +
         "): error TS7006: Parameter '" + std::string(1, name) + "' implicitly has an 'any' type.";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealTools,
    testing::Values(RealCase{"OneFixedOneAddedPassesWithDeltaZero",
                             "export function f(x) { return x; }\n",
                             "export function f(x: number) { return x; }\n"
                             "export function g(y) { return y; }\n",
                             "zemba/tovrel", 0, passLine(0), ""},
                    RealCase{"FewerErrorsPassWithNegativeDelta",
                             "export function f(x, y) { return x + y; }\n",
                             "export function f(x: number, y: number) { return x + y; }\n", "", 0,
                             passLine(-2), ""},
                    RealCase{"NewErrorsAreReported", "export function f(x) { return x; }\n",
                             "export function f(x) { return x; }\n"
                             "export function g(y, z) { return y; }\n",
                             "docs", 1, "",
                             regressionReport(2, {quotedAscii(parameterX(2, 19, 'y')),
                                                  quotedAscii(parameterX(2, 22, 'z'))})}),
    [](const testing::TestParamInfo<RealCase>& info) { return info.param.name; });

// With a stand-in compiler that notes the revision it ran on, real hg is seen moving the
// working copy back for the second run and forward again before the verdict.
TEST(RealHg, CompilerRunsOnTheCurrentThenThePreviousRevision) {
  HgProject repo;
  repo.useStandInYarn("yarn-print");
  repo.commitSource("export const one = 1;\n", "first");
  repo.commitSource("export const two = 2;\n", "second");
  for (const char* call : {"1", "2"}) {
    writeFile(repo.log / (std::string("yarn.") + call + ".sh"),
              std::string("hg log -r . -T '{rev}' >\"$STANDIN_DIR/yarn.") + call + ".rev\"\n");
  }
  RunResult result = runBinary(repo.checkPlan(repo.project));
  EXPECT_TRUE(result.exitedWith(0)) << result.describe();
  EXPECT_TRUE(result.out.ends_with(allProgressLines() + passLine(0))) << result.describe();
  EXPECT_EQ(readFile(repo.log / "yarn.1.rev"), "1");
  EXPECT_EQ(readFile(repo.log / "yarn.2.rev"), "0");
  EXPECT_EQ(repo.hg({"log", "-r", ".", "-T", "{rev}"}).out, "1");
}

// From the first revision, hg prev goes to the empty revision and takes the project
// directory with it: the second run fails on entering it and hg next is not run.
TEST(RealHg, PrevThatRemovesTheProjectDirectoryLeavesTheWorkingCopyThere) {
  HgProject repo;
  repo.useStandInYarn("yarn-print");
  repo.commitSource("export const one = 1;\n", "only");
  std::string project = repo.project.string();
  RunResult result = runBinary(repo.checkPlan(repo.project));
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_TRUE(result.out.ends_with(std::string(runCurrentLine) + std::string(checkoutPrevLine) +
                                   std::string(runPreviousLine)))
      << result.describe();
  EXPECT_TRUE(result.err.ends_with(failureLine(
      project + ": change working directory: does not exist (No such file or directory)")))
      << result.describe();
  EXPECT_FALSE(fs::exists(repo.project));
  EXPECT_EQ(readLines(repo.log / "calls"), std::vector<std::string>{"yarn [run] [tsc] [--strict]"});
  EXPECT_EQ(repo.hg({"log", "-r", ".", "-T", "{node}"}).out, std::string(40, '0'));
}

}  // namespace
}  // namespace tsg::e2e
