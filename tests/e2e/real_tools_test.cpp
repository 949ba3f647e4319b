// Runs against real Mercurial (with evolve), real yarn and each pinned TypeScript compiler:
// two committed revisions, the check run on the second, and the working copy back where it
// started afterwards, or where a failure leaves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "hg_project.h"

namespace tsg::e2e {
namespace {

std::string parameterX(int line, int column, char name) {
  return "a.ts(" + std::to_string(line) + "," + std::to_string(column) +
         "): error TS7006: Parameter '" + std::string(1, name) + "' implicitly has an 'any' type.";
}

constexpr std::string_view noInputConfig =
    R"({"compilerOptions":{"strict":false,"noEmit":true},"include":["src"]})"
    "\n";

const std::string firstLine = progressLines(1);
const std::string threeLines = progressLines(3);

constexpr std::string_view noTscScript = R"({"name":"t","version":"1.0.0","private":true})"
                                         "\n";
constexpr std::string_view prettyConfig =
    R"({"compilerOptions":{"strict":false,"noEmit":true,"pretty":true},"include":["*.ts"]})"
    "\n";

enum class EndsOn { StartRevision, PreviousRevision };

struct RealCase {
  std::string name;
  std::string previousSource;
  std::string currentSource;
  std::string cwd;  // below the repository root
  int expectedExit;
  std::string expectedOut;  // the check's own lines, after whatever hg wrote
  std::string expectedErr;
  // Project files written before the previous or the current revision is committed.
  std::vector<std::pair<std::string, std::string>> previousFiles = {};
  std::vector<std::pair<std::string, std::string>> currentFiles = {};
  EndsOn endsOn = EndsOn::StartRevision;
  // For a failure: what the compiler's words before the line must hold, in this order.
  std::vector<std::string> compilerWords = {};
  std::vector<std::string> extraEnv = {};
};

// One case run with one of the pinned compilers.
struct RealRun {
  std::string typescript;
  RealCase c;
  friend void PrintTo(const RealRun& run, std::ostream* os) {
    *os << run.c.name << " with TypeScript " << run.typescript;
  }
};

class RealTools : public testing::TestWithParam<RealRun> {};

TEST_P(RealTools, ComparesTheTwoRevisionsOrEndsWhereTheFailureLeavesIt) {
  const RealCase& c = GetParam().c;
  HgProject repo(GetParam().typescript);
  fs::create_directories(repo.root / c.cwd);
  for (const auto& [name, content] : c.previousFiles) repo.writeProjectFile(name, content);
  repo.commitSource(c.previousSource, "previous");
  std::string previousNode = repo.currentNode();
  for (const auto& [name, content] : c.currentFiles) repo.writeProjectFile(name, content);
  repo.commitSource(c.currentSource, "current");
  std::string startNode = repo.currentNode();
  RunPlan plan = repo.checkPlan(repo.root / c.cwd);
  plan.env.insert(plan.env.end(), c.extraEnv.begin(), c.extraEnv.end());
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(c.expectedExit)) << result.describe();
  ASSERT_TRUE(result.out.ends_with(c.expectedOut)) << result.describe();
  // Whatever hg wrote comes first: the check's own lines wait in its buffer until the end.
  EXPECT_EQ(result.out.substr(0, result.out.size() - c.expectedOut.size()).find("Running tsc"),
            std::string::npos);
  if (c.compilerWords.empty()) {
    EXPECT_EQ(result.err, c.expectedErr);
  } else {
    ASSERT_TRUE(result.err.ends_with(c.expectedErr)) << result.describe();
    std::size_t at = 0;
    for (const std::string& words : c.compilerWords) {
      at = result.err.find(words, at);
      ASSERT_NE(at, std::string::npos) << "no \"" << words << "\" in order\n" << result.describe();
      at += words.size();
    }
    EXPECT_LE(at, result.err.size() - c.expectedErr.size()) << result.describe();
  }
  EXPECT_EQ(repo.currentNode(), c.endsOn == EndsOn::StartRevision ? startNode : previousNode);
}

const std::vector<RealCase> verdictCases = {
    RealCase{"OneFixedOneAddedPassesWithDeltaZero", "export function f(x) { return x; }\n",
             "export function f(x: number) { return x; }\n"
             "export function g(y) { return y; }\n",
             "zemba/tovrel", 0, allProgressLines() + passLine(0), ""},
    RealCase{"FewerErrorsPassWithNegativeDelta", "export function f(x, y) { return x + y; }\n",
             "export function f(x: number, y: number) { return x + y; }\n", "", 0,
             allProgressLines() + passLine(-2), ""},
    RealCase{"NewErrorsAreReported", "export function f(x) { return x; }\n",
             "export function f(x) { return x; }\n"
             "export function g(y, z) { return y; }\n",
             "docs", 1, allProgressLines(),
             regressionReport(
                 2, {quotedAscii(parameterX(2, 19, 'y')), quotedAscii(parameterX(2, 22, 'z'))})},
    // yarn finds no tsc to run on the previous revision: the run stops there.
    RealCase{"NoCompilerOnThePreviousRevisionFailsThere",
             "export function f(x) { return x; }\n",
             "export function f(x) { return x; }\n",
             "",
             1,
             threeLines,
             compilerFailureLine("previous", "ExitFailure 1"),
             {{"package.json", std::string(noTscScript)}},
             {{"package.json", std::string(packageJsonWithTsc)}},
             EndsOn::PreviousRevision,
             {"yarn run v1.22.22\n", "error Command \"tsc\" not found.\n"}},
    // tsc says on standard output why it compiled nothing; the report shows it.
    RealCase{"CurrentRevisionWithNoInputFails",
             "export function f(x) { return x; }\n",
             "export function f(x) { return x; }\n",
             "",
             1,
             firstLine,
             compilerFailureLine("current", "ExitFailure 2"),
             {},
             {{"tsconfig.json", std::string(noInputConfig)}},
             EndsOn::StartRevision,
             {"$ tsc --strict\n", "error TS18003: No inputs were found in config file",
              "error Command failed with exit code 2.\n"}},
};

const std::string previousOneError = "export function f(x) { return x; }\n";
const std::string currentTwoErrors =
    "export function f(x) { return x; }\nexport function g(y) { return y; }\n";
const std::string oneNewError = regressionReport(1, {quotedAscii(parameterX(2, 19, 'y'))});
// Pretty diagnostics read "a.ts:1:19 - error TS7006": no ": error TS" to count, so the run
// that prints them fails, and shows them (FORCE_COLOR colours yarn's own words too).
const std::vector<std::string> prettyWords = {"a.ts", " - ", "error", "TS7006",
                                              "Command failed with exit code 2."};

// The current revision adds one error, under a setting that makes the compiler print pretty
// diagnostics or leaves them plain: the run fails there, or counts the new error.
RealCase underSetting(const std::string& setting, bool pretty,
                      std::vector<std::pair<std::string, std::string>> currentFiles,
                      std::vector<std::string> env) {
  return {setting + (pretty ? "Fails" : "IsCounted"),
          previousOneError,
          currentTwoErrors,
          "",
          1,
          pretty ? firstLine : allProgressLines(),
          pretty ? compilerFailureLine("current", "ExitFailure 2") : oneNewError,
          {},
          std::move(currentFiles),
          EndsOn::StartRevision,
          pretty ? prettyWords : std::vector<std::string>{},
          std::move(env)};
}

std::vector<RealRun> realRuns() {
  std::vector<RealRun> runs;
  for (const std::string& version : typescriptVersions()) {
    for (const RealCase& c : verdictCases) runs.push_back({version, c});
    // On a pipe TypeScript 5 writes pretty diagnostics only with "pretty": true, whatever
    // FORCE_COLOR says; TypeScript 7 ignores "pretty" there and follows FORCE_COLOR.
    bool typescript5 = version.starts_with("5.");
    runs.push_back({version, underSetting("PrettyOnTheCurrentRevision", typescript5,
                                          {{"tsconfig.json", std::string(prettyConfig)}}, {})});
    runs.push_back({version, underSetting("ForceColor", !typescript5, {}, {"FORCE_COLOR=1"})});
  }
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Cases, RealTools, testing::ValuesIn(realRuns()),
                         [](const testing::TestParamInfo<RealRun>& info) {
                           std::string version = info.param.typescript;
                           std::replace(version.begin(), version.end(), '.', '_');
                           return info.param.c.name + "_TypeScript" + version;
                         });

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
