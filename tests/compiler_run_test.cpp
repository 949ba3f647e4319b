// The compiler run against stand-in "yarn" scripts: what is captured, what is ignored,
// how a start fails, and how the child is released after an interrupt.
#include "compiler_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <thread>

#include "check.h"
#include "interrupt.h"
#include "unit_support.h"

namespace tsg {
namespace {

using test::PathPrefix;
using test::readFile;
using test::TempDir;
using test::WorkingDirectoryGuard;
using test::writeScript;

class CompilerRun : public ::testing::Test {
 protected:
  void standInYarn(const std::string& body) { writeScript(bin / "yarn", body); }
  TSCResult run() { return runTSC(pathFromBytes(project.path())); }
  std::vector<std::string> errors(const TSCResult& result) {
    return {result.errors.begin(), result.errors.end()};
  }

  WorkingDirectoryGuard cwdGuard;
  TempDir bin;
  TempDir project;
  PathPrefix path{bin.path()};
};

TEST_F(CompilerRun, ReducesStandardOutputWhateverTheExitStatus) {
  standInYarn(
      "echo 'yarn run v1.22.22'\n"
      "echo 'a.ts(1,14): error TS7006: Parameter x.'\n"
      "echo 'noise on stderr: error TS9999' >&2\n"
      "printf 'b.ts(2,1): error TS2322: y.\\r\\n'\n"
      "exit 2\n");
  TSCResult result = run();
  EXPECT_EQ(errors(result), (std::vector<std::string>{"a.ts(1,14): error TS7006: Parameter x.",
                                                      "b.ts(2,1): error TS2322: y.\r"}));
  EXPECT_EQ(result.numErrors, 2);
}

TEST_F(CompilerRun, PassesArgumentsAndRunsInTheProjectDirectory) {
  standInYarn("printf '%s|' \"$0\" \"$@\" > args; pwd -P > dir\n");
  run();
  EXPECT_EQ(readFile(project / "args"), bin / "yarn" + "|run|tsc|--strict|");
  char real[4096];
  ASSERT_NE(::realpath(project.path().c_str(), real), nullptr);
  EXPECT_EQ(readFile(project / "dir"), std::string(real) + "\n");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), real);
}

TEST_F(CompilerRun, AChildEndedByASignalStillGivesWhatItWrote) {
  standInYarn("echo 'x: error TS1 a'\nkill -9 $$\necho 'x: error TS1 never'\n");
  EXPECT_EQ(errors(run()), std::vector<std::string>{"x: error TS1 a"});
}

TEST_F(CompilerRun, AFloodOnStandardErrorDoesNotBlockTheChild) {
  standInYarn("head -c 52428800 /dev/zero >&2\necho 'after: error TS1'\n");
  EXPECT_EQ(errors(run()), std::vector<std::string>{"after: error TS1"});
}

TEST_F(CompilerRun, CapturesLargeOutputWhole) {
  // Far more than a pipe holds, written while the check must keep reading.
  standInYarn(
      "i=0; while [ $i -lt 20000 ]; do echo \"f$i.ts(1,1): error TS1: m\"; i=$((i+1)); done\n"
      "head -c 3000000 /dev/zero | tr '\\0' x\n");
  TSCResult result = run();
  ASSERT_EQ(result.numErrors, 20000);
  EXPECT_EQ(result.errors.front(), "f0.ts(1,1): error TS1: m");
  EXPECT_EQ(result.errors.back(), "f19999.ts(1,1): error TS1: m");
}

TEST_F(CompilerRun, WaitsForADescendantThatHoldsTheOutputOpen) {
  standInYarn("(sleep 1; echo 'late: error TS1') &\nexit 0\n");
  EXPECT_EQ(errors(run()), std::vector<std::string>{"late: error TS1"});
}

TEST_F(CompilerRun, TwoRunsInARowEachStartAFreshChild) {
  standInYarn(
      "n=$(cat count 2>/dev/null || echo 0); n=$((n+1)); echo $n > count\n"
      "echo \"run$n: error TS1\"\n");
  EXPECT_EQ(errors(run()), std::vector<std::string>{"run1: error TS1"});
  EXPECT_EQ(errors(run()), std::vector<std::string>{"run2: error TS1"});
}

TEST_F(CompilerRun, StartFailuresNameTheProgramAndTheStage) {
  struct Case {
    bool present;
    int errorNumber;
    Kind kind;
  };
  for (Case c :
       {Case{false, ENOENT, Kind::DoesNotExist}, Case{true, EACCES, Kind::PermissionDenied}}) {
    TempDir emptyBin;
    if (c.present) test::writeFile(emptyBin / "yarn", "#!/bin/sh\n", 0644);
    PathPrefix only(emptyBin.path(), /*keepRest=*/false);
    try {
      run();
      FAIL() << "no failure for errno " << c.errorNumber;
    } catch (const IOFailure& failure) {
      EXPECT_EQ(failure.operation, "start process: execute program");
      EXPECT_EQ(failure.fileName, asciiText("yarn"));
      EXPECT_EQ(failure.errorNumber, c.errorNumber);
      EXPECT_EQ(failure.kind, c.kind);
    }
    // The failed child has been reaped: no child is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

TEST_F(CompilerRun, AMissingProjectDirectoryFailsBeforeAnythingStarts) {
  standInYarn("touch \"$HOME/started\"\n");
  try {
    runTSC(pathFromBytes(project / "gone"));
    FAIL() << "no failure";
  } catch (const IOFailure& failure) {
    EXPECT_EQ(failure.operation, "change working directory");
    EXPECT_EQ(failure.errorNumber, ENOENT);
    EXPECT_EQ(failure.fileName, pathToText(pathFromBytes(project / "gone")));
  }
}

TEST_F(CompilerRun, ChildrenInheritNoDescriptorOfTheCheck) {
  // The stand-in lists its own descriptors; any pipe or anonymous inode above 2 that the
  // test process itself did not leave inheritable came from the check.
  std::set<int> inheritedFromTest;
  for (int fd = 3; fd < 1024; ++fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) inheritedFromTest.insert(fd);
  }
  standInYarn("exec ls -l /proc/self/fd > fds.txt\n");
  run();
  std::istringstream listing(readFile(project / "fds.txt"));
  std::string line;
  int seen = 0;
  while (std::getline(listing, line)) {
    std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    std::size_t numberStart = line.rfind(' ', arrow - 1) + 1;
    int fd = std::stoi(line.substr(numberStart, arrow - numberStart));
    std::string target = line.substr(arrow + 4);
    ++seen;
    if (fd <= 2 || inheritedFromTest.count(fd)) continue;
    EXPECT_TRUE(target.rfind("pipe:", 0) != 0 && target.rfind("anon_inode:", 0) != 0)
        << "descriptor " << fd << " -> " << target;
  }
  EXPECT_GE(seen, 3);
}

TEST_F(CompilerRun, AnInterruptReleasesARunningChildWithSigterm) {
  installSignalHandlers();
  standInYarn(
      "trap 'echo TERM > got-signal; exit 143' TERM\n"
      "touch started\n"
      "sleep 300 &\necho $! > sleeper\nwait $!\n");
  std::thread interrupter([&] {
    if (test::waitForFile(project / "started")) ::kill(::getpid(), SIGINT);
  });
  EXPECT_THROW(run(), Interrupted);
  interrupter.join();
  EXPECT_EQ(readFile(project / "got-signal"), "TERM\n");
  // The child was awaited; only its orphaned sleep may be left, and it is not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  ::kill(std::stoi(readFile(project / "sleeper")), SIGKILL);
  installSignalHandlers();
}

}  // namespace
}  // namespace tsg
