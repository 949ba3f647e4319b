// Where the check looks for the repository and the project: the root search from the
// working directory, the project directory it resolves, and the failures when either is
// missing. Stand-ins record the physical directory each child ran in.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "stand_in_repo.h"

namespace tsg::e2e {
namespace {

// One piece of a directory tree below the scratch directory.
struct Entry {
  // Selects what build() makes at path: a directory with its parents, a regular file with fixed
  // content, or a symlink.
  enum Type { Dir, File, Link } type;
  std::string path;
  // A relative target is resolved from the folder holding the link, not from the scratch
  // directory, and it need not exist.
  std::string target;  // for Link: the symlink's content
};

// Creates the entries in list order below base. An entry must not lie beneath an earlier File
// entry, since creating its parent directories would then throw.
void build(const fs::path& base, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    fs::path at = base / entry.path;
    // Lets an entry stand without its parents being listed: a File at bare/zemba/tovrel brings
    // bare/zemba with it.
    fs::create_directories(at.parent_path());
    switch (entry.type) {
      case Entry::Dir:
        fs::create_directories(at);
        break;
      case Entry::File:
        writeFile(at, "not a directory\n");
        break;
      case Entry::Link:
        // The target goes into the link as written and is not checked, which is how the dangling
        // cases are made.
        fs::create_symlink(entry.target, at);
        break;
    }
  }
}

// cwd is relative to the scratch directory, not to the repository, so a case can start in trees
// beside repo. For "shortcut", PWD names the symlink while the process really sits in
// repo/zemba/tovrel, so a check that trusted PWD would see a different path.
RunPlan planIn(const StandInRepo& repo, const std::string& cwd) {
  RunPlan plan = repo.checkPlan();
  plan.cwd = (repo.tmp() / cwd).string();
  plan.env.push_back("PWD=" + plan.cwd);  // as a shell would pass it; the check must not use it
  return plan;
}

TEST(Location, OutsideAnyRepositoryFailsBeforeAnythingRuns) {
  StandInRepo repo;  // its repository is a sibling of the working directory, not an ancestor
  fs::create_directories(repo.tmp() / "outside" / "deeper");
  RunResult result = runBinary(planIn(repo, "outside/deeper"));
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  // Not even the first progress line appears, so the root search has to finish before the check
  // announces a compiler run.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, failureLine("user error (Couldn't determine Quorvel project location.)"));
  EXPECT_TRUE(repo.calls().empty());
}

TEST(Location, RemovedWorkingDirectoryCannotBeRead) {
  StandInRepo repo;
  fs::create_directories(repo.root / "gone");
  RunPlan plan = repo.checkPlan();
  plan.cwd = repo.root.string();
  // A shell enters the directory, removes it and becomes the check, which starts there.
  plan.program = "/bin/sh";
  // With sh -c, the first argument after the script becomes $0, so exec starts the binary by its
  // path. exec keeps the shell's working directory, which by then has no name left, and that makes
  // reading it fail with "No such file or directory". The directory is removed as ../gone because
  // rmdir refuses "." as an operand.
  plan.argv =
      std::vector<std::string>{"sh", "-c", "cd gone && rmdir ../gone && exec \"$0\"", TSG_BINARY};
  RunResult result = runBinary(plan);
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            failureLine("read working directory: does not exist (No such file or directory)"));
  EXPECT_TRUE(repo.calls().empty());
}

struct RootCase {
  std::string name;
  // Built beside the fixture's own repository; an empty tree means the case uses that repository
  // alone.
  std::vector<Entry> tree;
  std::string cwd;
  std::string expectedProject;  // where every child runs, below the scratch directory
  friend void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }
};

class RootSearch : public testing::TestWithParam<RootCase> {};

TEST_P(RootSearch, ChildrenRunInTheProjectOfTheRootFound) {
  const RootCase& c = GetParam();
  StandInRepo repo;
  build(repo.tmp(), c.tree);
  RunResult result = runBinary(planIn(repo, c.cwd));
  // Asserted rather than expected, as are the calls below: the cwd records exist only if all four
  // children ran.
  ASSERT_TRUE(result.exitedWith(0)) << result.describe();
  EXPECT_EQ(result.out, allProgressLines() + passLine(0));
  ASSERT_EQ(repo.calls(), completeRunCalls());
  // The expected path is the physical one, with symlinks resolved, and the record ends in a
  // newline.
  std::string expected = (repo.tmp() / c.expectedProject).string() + "\n";
  EXPECT_EQ(repo.record("yarn", 1, "cwd"), expected);
  EXPECT_EQ(repo.record("hg", 1, "cwd"), expected);
  EXPECT_EQ(repo.record("yarn", 2, "cwd"), expected);
  EXPECT_EQ(repo.record("hg", 2, "cwd"), expected);
}

// Both levels have a zemba/tovrel, so the directory a child ran in tells which root was chosen.
// Only outer has a .hg here; each case adds its own kind of inner .hg.
const std::vector<Entry> nested = {
    {Entry::Dir, "outer/.hg", ""},
    {Entry::Dir, "outer/zemba/tovrel", ""},
    {Entry::Dir, "outer/inner/zemba/tovrel", ""},
    {Entry::Dir, "outer/inner/sub", ""},
};

// Works on a copy, so the shared tree stays the same for every case.
std::vector<Entry> nestedWith(Entry inner) {
  std::vector<Entry> tree = nested;
  tree.push_back(inner);
  return tree;
}

// The nested cases fix the search order: ancestors are tried from the nearest upwards, and the
// working directory itself counts only if none of them is a root. From outer/inner/sub the inner
// .hg is found first; from outer/inner, which has its own .hg, outer still wins. A .hg counts only
// if it is a directory or a link to one. In the tovrel link case, ../../elsewhere/project starts
// from linked/zemba and so reaches elsewhere/project in the scratch directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootSearch,
    testing::Values(
        RootCase{"FromTheProjectDirectory", {}, "repo/zemba/tovrel", "repo/zemba/tovrel"},
        RootCase{"FromTheRepositoryRootItself", {}, "repo", "repo/zemba/tovrel"},
        RootCase{"FromADeepSubdirectory",
                 {{Entry::Dir, "repo/a/b/c", ""}},
                 "repo/a/b/c",
                 "repo/zemba/tovrel"},
        RootCase{"NestedFromInnerRootTheEnclosingRepositoryWins",
                 nestedWith({Entry::Dir, "outer/inner/.hg", ""}), "outer/inner",
                 "outer/zemba/tovrel"},
        RootCase{"NestedBelowInnerRootTheInnerRepositoryWins",
                 nestedWith({Entry::Dir, "outer/inner/.hg", ""}), "outer/inner/sub",
                 "outer/inner/zemba/tovrel"},
        RootCase{"HgAsRegularFileIsSkipped", nestedWith({Entry::File, "outer/inner/.hg", ""}),
                 "outer/inner/sub", "outer/zemba/tovrel"},
        RootCase{"HgAsDanglingSymlinkIsSkipped",
                 nestedWith({Entry::Link, "outer/inner/.hg", "no-such-dir"}), "outer/inner/sub",
                 "outer/zemba/tovrel"},
        RootCase{
            "HgAsSymlinkToADirectoryCounts",
            [] {
              // From outer/inner, ../store leads to outer/store. That directory is added after the
              // link, which is fine because a symlink can be created before its target.
              std::vector<Entry> tree = nestedWith({Entry::Link, "outer/inner/.hg", "../store"});
              tree.push_back({Entry::Dir, "outer/store", ""});
              return tree;
            }(),
            "outer/inner/sub", "outer/inner/zemba/tovrel"},
        RootCase{"TovrelSymlinkRunsInItsTarget",
                 {{Entry::Dir, "elsewhere/project", ""},
                  {Entry::Dir, "linked/.hg", ""},
                  {Entry::Link, "linked/zemba/tovrel", "../../elsewhere/project"}},
                 "linked/zemba",
                 "elsewhere/project"},
        RootCase{"WorkingDirectoryEnteredThroughSymlinkUsesThePhysicalPath",
                 {{Entry::Link, "shortcut", "repo/zemba/tovrel"}},
                 "shortcut",
                 "repo/zemba/tovrel"}),
    [](const testing::TestParamInfo<RootCase>& info) { return info.param.name; });

struct ProjectFailureCase {
  std::string name;
  std::vector<Entry> tree;  // below the scratch directory; "bare" has only .hg
  std::string cwd;
  // Empty when resolving the project path fails, since that happens before any progress line; the
  // first progress line when the path resolves but cannot be entered.
  std::string expectedOut;
  // The failure's description; "{tmp}" stands for the scratch directory.
  std::string expectedDescription;
  friend void PrintTo(const ProjectFailureCase& c, std::ostream* os) { *os << c.name; }
};

class ProjectDirectoryFailure : public testing::TestWithParam<ProjectFailureCase> {};

TEST_P(ProjectDirectoryFailure, EndsTheRunWithOneLineAndNoChild) {
  const ProjectFailureCase& c = GetParam();
  StandInRepo repo;
  build(repo.tmp(), c.tree);
  std::string description = c.expectedDescription;
  // The scratch path differs from run to run, so it is filled in here. One placeholder is
  // replaced, 5 being the length of "{tmp}"; a description without it is used unchanged.
  if (std::size_t at = description.find("{tmp}"); at != std::string::npos) {
    description.replace(at, 5, repo.tmp().string());
  }
  RunResult result = runBinary(planIn(repo, c.cwd));
  EXPECT_TRUE(result.exitedWith(1)) << result.describe();
  EXPECT_EQ(result.out, c.expectedOut);
  EXPECT_EQ(result.err, failureLine(description));
  // Holds for the regular-file tovrel too: the compiler run is announced there, but entering the
  // directory fails before yarn starts.
  EXPECT_TRUE(repo.calls().empty());
}

// The path in the message depends on where the root was found: absolute when it is an ancestor,
// plain zemba/tovrel when it is the working directory itself. A missing part or a dangling link
// gives "does not exist", while a regular file in place of zemba gives "inappropriate type". A
// regular file as tovrel still has a canonical path, so that case fails later, on changing
// directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectDirectoryFailure,
    testing::Values(
        ProjectFailureCase{
            "NoZembaBelowAnAncestorRoot",
            {{Entry::Dir, "bare/.hg", ""}, {Entry::Dir, "bare/src", ""}},
            "bare/src",
            "",
            "{tmp}/bare/zemba/tovrel: resolve canonical path: does not exist (No such file or "
            "directory)"},
        ProjectFailureCase{
            "ZembaWithoutTovrel",
            {{Entry::Dir, "bare/.hg", ""}, {Entry::Dir, "bare/zemba", ""}},
            "bare/zemba",
            "",
            "{tmp}/bare/zemba/tovrel: resolve canonical path: does not exist (No such file or "
            "directory)"},
        ProjectFailureCase{"NoZembaBelowTheWorkingDirectoryAsRoot",
                           {{Entry::Dir, "bare/.hg", ""}},
                           "bare",
                           "",
                           "zemba/tovrel: resolve canonical path: does not exist (No such file or "
                           "directory)"},
        ProjectFailureCase{"TovrelDanglingSymlink",
                           {{Entry::Dir, "bare/.hg", ""},
                            {Entry::Link, "bare/zemba/tovrel", "gone"},
                            {Entry::Dir, "bare/src", ""}},
                           "bare/src",
                           "",
                           "{tmp}/bare/zemba/tovrel: resolve canonical path: does not exist (No "
                           "such file or directory)"},
        ProjectFailureCase{"ZembaARegularFile",
                           {{Entry::Dir, "bare/.hg", ""},
                            {Entry::File, "bare/zemba", ""},
                            {Entry::Dir, "bare/src", ""}},
                           "bare/src",
                           "",
                           "{tmp}/bare/zemba/tovrel: resolve canonical path: inappropriate type "
                           "(Not a directory)"},
        ProjectFailureCase{"TovrelARegularFileFailsOnEnteringIt",
                           {{Entry::Dir, "bare/.hg", ""},
                            {Entry::File, "bare/zemba/tovrel", ""},
                            {Entry::Dir, "bare/src", ""}},
                           "bare/src",
                           std::string(runCurrentLine),
                           "{tmp}/bare/zemba/tovrel: change working directory: inappropriate "
                           "type (Not a directory)"}),
    [](const testing::TestParamInfo<ProjectFailureCase>& info) { return info.param.name; });

// The project path is resolved once, before the first run. If the check resolved the link again
// after the prev checkout, the second yarn would be recorded in second instead of first.
TEST(Location, ProjectDirectoryFoundAtTheStartServesBothRuns) {
  StandInRepo repo;
  fs::path first = repo.tmp() / "first";
  fs::path second = repo.tmp() / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  // The plain directory has to go first, because a symlink cannot be created over an existing
  // name. fs::remove deletes a directory only while it is empty.
  fs::remove(repo.project);
  fs::create_symlink(first, repo.project);
  // The checkout points the link elsewhere; the second run must still enter the first.
  repo.runs("hg", "prev", "ln -sfn '" + second.string() + "' '" + repo.project.string() + "'\n");
  RunPlan plan = repo.checkPlan();
  // Starting in zemba keeps repo.root among the ancestors. Started through the link, the process
  // would sit in first, and the search upwards would never pass the repository.
  plan.cwd = (repo.root / "zemba").string();  // the link's target lies outside the repository
  RunResult result = runBinary(plan);
  ASSERT_TRUE(result.exitedWith(0)) << result.describe();
  ASSERT_EQ(repo.calls(), completeRunCalls());
  // Proves that the checkout really moved the link; without this, the second cwd check would also
  // pass if the link had never changed.
  EXPECT_EQ(fs::read_symlink(repo.project), second);
  EXPECT_EQ(repo.record("yarn", 1, "cwd"), first.string() + "\n");
  EXPECT_EQ(repo.record("yarn", 2, "cwd"), first.string() + "\n");
}

}  // namespace
}  // namespace tsg::e2e
