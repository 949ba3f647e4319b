// The failure line when iconv's conversion modules cannot be loaded: for want of
// descriptors (often the very failure being reported) or in an image that lacks them. In
// a UTF-8 locale and in the C locale the line keeps its cause, with the characters the
// locale's set has and without the ones it lacks.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

constexpr std::string_view projectName = "caf\u00e9";

struct LocaleCase {
  std::string name;
  std::string locale;       // LC_ALL
  std::string projectText;  // how the failure line shows projectName
  friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }
};

class WithoutConversionModules : public testing::TestWithParam<LocaleCase> {};

std::optional<std::string> findProgram(std::string_view name) {
  for (std::string directory : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::string file = directory + "/" + std::string(name);
    if (::access(file.c_str(), X_OK) == 0) return file;
  }
  return std::nullopt;
}

// strace, when it is installed and may trace here (a container can forbid ptrace).
std::optional<std::string> workingStrace() {
  std::optional<std::string> strace = findProgram("strace");
  if (!strace) return std::nullopt;
  RunPlan probe;
  probe.program = *strace;
  probe.argv = std::vector<std::string>{"strace", "-f", "-o", "/dev/null", "/bin/true"};
  probe.cwd = "/";
  if (!runBinary(probe).exitedWith(0)) return std::nullopt;
  return strace;
}

// The module files iconv maps to convert from UTF-32LE, found where this process maps them
// (the check uses the same C library). None when iconv cannot convert from it at all.
std::set<std::string> utf32ModuleFiles() {
  iconv_t converter = iconv_open("UTF-8", "UTF-32LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::set<std::string> files;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::size_t at = line.find('/');
    if (at != std::string::npos && line.find("/gconv/", at) != std::string::npos) {
      files.insert(line.substr(at));
    }
  }
  iconv_close(converter);
  return files;
}

// The plan run under strace, every open of the modules failing as with all descriptors in
// use. Unchanged when there are no modules to keep it from.
RunPlan withModulesUnopenable(RunPlan plan, const std::string& strace) {
  std::set<std::string> modules = utf32ModuleFiles();
  if (modules.empty()) return plan;
  std::vector<std::string> argv = {"strace",    "-f", "-o",
                                   "/dev/null", "-e", "inject=openat:error=EMFILE"};
  for (const std::string& module : modules) {
    argv.push_back("-P");
    argv.push_back(module);
  }
  std::vector<std::string> original = plan.argv.value_or(std::vector<std::string>{plan.program});
  argv.push_back(plan.program);
  argv.insert(argv.end(), original.begin() + (original.empty() ? 0 : 1), original.end());
  plan.program = strace;
  plan.argv = argv;
  return plan;
}

// The check in the case's locale. A sanitized build's leak check cannot run under ptrace,
// nor without a descriptor to list the threads with, and would add its complaint to the
// line; a plain build ignores the setting.
RunPlan checkPlanIn(const StandInRepo& repo, const LocaleCase& c) {
  RunPlan plan = repo.checkPlan();
  plan.env.push_back("LC_ALL=" + c.locale);
  plan.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return plan;
}

TEST(ModulesKeptFromOpening, IconvItselfCannotConvert) {
  std::optional<std::string> strace = workingStrace();
  if (!strace) GTEST_SKIP() << "no strace that may trace here";
  std::optional<std::string> iconv = findProgram("iconv");
  ASSERT_TRUE(iconv);
  StandInRepo repo;
  RunPlan plan = repo.checkPlan();
  plan.program = *iconv;
  plan.argv = std::vector<std::string>{"iconv", "-f", "UTF-32LE", "-t", "UTF-8", "/dev/null"};
  RunResult converted = runBinary(plan);
  EXPECT_TRUE(converted.exitedWith(0)) << converted.describe();
  RunResult refused = runBinary(withModulesUnopenable(plan, *strace));
  EXPECT_FALSE(refused.exitedWith(0)) << refused.describe();
}

TEST_P(WithoutConversionModules, ALocationFailureKeepsItsCause) {
  std::optional<std::string> strace = workingStrace();
  if (!strace) GTEST_SKIP() << "no strace that may trace here";
  StandInRepo repo;
  fs::path root = repo.tmp() / projectName;
  fs::create_directories(root / ".hg");
  fs::create_directories(root / "src");
  RunPlan plan = checkPlanIn(repo, GetParam());
  plan.cwd = (root / "src").string();
  RunResult result = runBinary(withModulesUnopenable(plan, *strace));
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, failureLine(repo.tmp().string() + "/" + GetParam().projectText +
                                    "/zemba/tovrel: resolve canonical path: does not exist (No "
                                    "such file or directory)"));
  EXPECT_TRUE(repo.calls().empty());
}

// With as few descriptors as the check needs to start, it has none left for the pipes of
// the compiler run, and none to load a module with.
TEST_P(WithoutConversionModules, RunningOutOfDescriptorsIsTheCauseGiven) {
  constexpr int mostTried = 64;
  StandInRepo repo;
  for (int limit = 1; limit <= mostTried; ++limit) {
    RunPlan plan = checkPlanIn(repo, GetParam());
    plan.program = "/bin/sh";
    plan.argv = std::vector<std::string>{"sh", "-c", "ulimit -n \"$1\" && exec \"$0\"", TSG_BINARY,
                                         std::to_string(limit)};
    RunResult result = runBinary(plan);
    if (result.out.empty()) continue;  // too few to get as far as the compiler run
    SCOPED_TRACE("at a limit of " + std::to_string(limit) + " descriptors");
    EXPECT_TRUE(result.exitedWith(1)) << result.describe();
    EXPECT_EQ(result.out, runCurrentLine);
    EXPECT_EQ(result.err, failureLine("yarn: start process: create pipe: resource exhausted "
                                      "(Too many open files)"));
    EXPECT_TRUE(repo.calls().empty());
    return;
  }
  FAIL() << "the check did not get as far as the compiler run with up to " << mostTried
         << " descriptors";
}

INSTANTIATE_TEST_SUITE_P(Locales, WithoutConversionModules,
                         testing::Values(LocaleCase{"Utf8", "C.UTF-8", std::string(projectName)},
                                         LocaleCase{"C", "C", "caf"}),
                         [](const testing::TestParamInfo<LocaleCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace tsg::e2e
