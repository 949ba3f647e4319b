// The name a failure line begins with: the first element of the argument vector after its
// last "/", whatever file was executed and whatever arguments follow.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

// Starts the check in a directory where it finds no project, so that it fails with a known
// message, and compares the name in front of that message. The cases vary only the executed path
// and the argument vector; the test makes the symlink when a case asks for it.
struct NameCase {
  std::string name;
  bool throughSymlink;                           // execute bin/guard-link, a symlink to the binary
  std::optional<std::vector<std::string>> argv;  // unset: the executed path alone
  std::string expectedName;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramName : public testing::TestWithParam<NameCase> {};

TEST_P(ProgramName, BeginsTheFailureLine) {
  const NameCase& c = GetParam();
  StandInRepo repo;
  fs::create_directories(repo.tmp() / "outside");
  RunPlan plan = repo.checkPlan();
  plan.cwd = (repo.tmp() / "outside").string();
  if (c.throughSymlink) {
    // The link's name differs from the binary's, so a name taken from the resolved file would not
    // match.
    fs::create_symlink(TSG_BINARY, repo.bin / "guard-link");
    plan.program = (repo.bin / "guard-link").string();
  }
  // When unset, the runner passes plan.program as argv[0], so the symlink case expects guard-link.
  plan.argv = c.argv;
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  // The failure comes before the first progress line.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, failureLine(c.expectedName,
                                    "user error (Couldn't determine Quorvel project location.)"));
}

// "/some/dir/" has nothing after its last slash, so the expected name is empty, as it is for a
// vector with no elements.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramName,
    testing::Values(
        NameCase{"StartedByItsPath", false, std::nullopt, "tsc-strict-guard"},
        NameCase{"SymlinkNamedDifferently", true, std::nullopt, "guard-link"},
        NameCase{"ExplicitPathInArgvZero", false, std::vector<std::string>{"/some/dir/guard"},
                 "guard"},
        NameCase{"NameWithoutSlash", false, std::vector<std::string>{"plain-guard"}, "plain-guard"},
        NameCase{"ArgvZeroEndingInSlash", false, std::vector<std::string>{"/some/dir/"}, ""},
        NameCase{"ArgumentsAfterTheName", false,
                 std::vector<std::string>{"guard", "--help", "-v", "/x/y"}, "guard"},
        NameCase{"EmptyArgumentVector", false, std::vector<std::string>{}, ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tsg::e2e
