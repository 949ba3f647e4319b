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

// Runs runTSC against a shell script named yarn, which standInYarn writes into bin and path puts
// on the search path. The script starts in project, so relative files it writes there tell a test
// what the child saw. The members depend on their order: path is built from bin, so bin must be
// declared before it.
class CompilerRun : public ::testing::Test {
 protected:
  void standInYarn(const std::string& body) { writeScript(bin / "yarn", body); }
  TSCResult run() { return runTSC(pathFromBytes(project.path()), Revision::Current); }
  std::vector<std::string> errors(const TSCResult& result) {
    return {result.errors.begin(), result.errors.end()};
  }

  WorkingDirectoryGuard cwdGuard;
  TempDir bin;
  TempDir project;
  PathPrefix path{bin.path()};
};

// The banner and the standard error line are dropped although the latter looks like an error. Only
// the line feed ends a line, so the carriage return stays part of the second one.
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
  // printf repeats its format for each argument, so the bars show where one argument ends and the
  // next begins. pwd -P prints the path without symbolic links, hence the realpath below.
  standInYarn("printf '%s|' \"$0\" \"$@\" > args; pwd -P > dir\n");
  run();
  EXPECT_EQ(readFile(project / "args"), bin / "yarn" + "|run|tsc|--strict|");
  char real[4096];
  ASSERT_NE(::realpath(project.path().c_str(), real), nullptr);
  EXPECT_EQ(readFile(project / "dir"), std::string(real) + "\n");
  // The check changes its own working directory, not just the child's, so this process is in the
  // project after the run.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), real);
}

// Runs whose output cannot be counted fail, with the status and the tail of standard error
// that tell why; the others give a result whatever their status.
struct EndCase {
  const char* name;
  std::string script;
  bool fails;
  int status;                       // of a failing run
  std::string stdoutTail;           // of a failing run
  std::string stderrTail;           // of a failing run
  std::vector<std::string> errors;  // of a run that gives a result
};

// The same text as "seq 1 last" prints, so it can stand for the output of a script that calls seq.
std::string numbersUpTo(int last) {
  std::string text;
  for (int i = 1; i <= last; ++i) text += std::to_string(i) + "\n";
  return text;
}

// The text must be at least failureTailSize long, or the subtraction wraps and substr throws. The
// numbers to 30000 take 168894 bytes, so a tail of 65536 starts at byte 103358.
std::string lastBytesOf(const std::string& text) {
  return text.substr(text.size() - failureTailSize);
}

TEST_F(CompilerRun, FailsWhenTheCompilerGaveNothingToCount) {
  const std::string manyNumbers = numbersUpTo(30000);  // about 170 KB on a stream
  const std::string errorOutput = "x: error TS1 a\n";
  // Status 125 with error lines is still a result and 126 is not. A signal is reported as its
  // negative number, so kill -9 gives -9, while a script that itself exits with 137 keeps 137.
  const EndCase cases[] = {
      {"not found",
       "echo 'yarn run v1.22.22'\necho 'error Command \"tsc\" not found.' >&2\nexit 1\n",
       true,
       1,
       "yarn run v1.22.22\n",
       "error Command \"tsc\" not found.\n",
       {}},
      {"killed after error lines",
       "echo 'x: error TS1 a'\nkill -9 $$\necho 'x: error TS1 never'\n",
       true,
       -9,
       errorOutput,
       "",
       {}},
      {"killed without output", "kill -TERM $$\n", true, -15, "", "", {}},
      {"only the last 64 KiB of each stream",
       "seq 1 30000\nseq 1 30000 >&2\nexit 3\n",
       true,
       3,
       lastBytesOf(manyNumbers),
       lastBytesOf(manyNumbers),
       {}},
      {"error lines and status 126",
       "echo 'x: error TS1 a'\nexit 126\n",
       true,
       126,
       errorOutput,
       "",
       {}},
      {"error lines and status 137",
       "echo 'x: error TS1 a'\nexit 137\n",
       true,
       137,
       errorOutput,
       "",
       {}},
      {"error lines and a failed status",
       "echo 'x: error TS1 a'\necho noise >&2\nexit 2\n",
       false,
       0,
       "",
       "",
       {"x: error TS1 a"}},
      {"error lines and status 125",
       "echo 'x: error TS1 a'\nexit 125\n",
       false,
       0,
       "",
       "",
       {"x: error TS1 a"}},
      {"no error lines and status 0", "echo 'Done.'\necho noise >&2\n", false, 0, "", "", {}},
  };
  for (const EndCase& c : cases) {
    standInYarn(c.script);
    try {
      // The previous revision here, unlike in run(), so the failure must carry the revision it was
      // given.
      TSCResult result = runTSC(pathFromBytes(project.path()), Revision::Previous);
      // Reached only when nothing was thrown, so a case that should fail is caught here; the
      // handler catches the opposite mistake.
      EXPECT_FALSE(c.fails) << c.name;
      EXPECT_EQ(errors(result), c.errors) << c.name;
    } catch (const CompilerFailure& failure) {
      EXPECT_TRUE(c.fails) << c.name;
      EXPECT_EQ(failure.command, "yarn") << c.name;
      EXPECT_EQ(failure.arguments, (std::vector<std::string>{"run", "tsc", "--strict"})) << c.name;
      EXPECT_EQ(failure.revision, Revision::Previous) << c.name;
      EXPECT_EQ(failure.status, c.status) << c.name;
      // Compared inside EXPECT_TRUE, so a mismatch prints the case's name and not two texts of 64
      // KiB.
      EXPECT_TRUE(failure.stdoutTail == c.stdoutTail) << c.name;
      EXPECT_TRUE(failure.stderrTail == c.stderrTail) << c.name;
    }
    // The child has been reaped either way.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << c.name;
  }
}

// A compiler that died of the same interrupt as the check: the interrupt, not a failure.
TEST_F(CompilerRun, ACompilerKilledByTheChecksOwnInterruptIsAnInterrupt) {
  installSignalHandlers();
  // The parent is signalled first. In the other order the shell would be dead before it could
  // interrupt the check.
  standInYarn("kill -INT $PPID\nkill -INT $$\n");
  EXPECT_THROW(run(), Interrupted);
  installSignalHandlers();
}

TEST_F(CompilerRun, AFloodOnStandardErrorDoesNotBlockTheChild) {
  // The echo runs only after head has written all 50 MiB. If standard error were left unread, head
  // would block on a full pipe and the run would never end.
  standInYarn("head -c 52428800 /dev/zero >&2\necho 'after: error TS1'\n");
  EXPECT_EQ(errors(run()), std::vector<std::string>{"after: error TS1"});
}

TEST_F(CompilerRun, CapturesLargeOutputWhole) {
  // Far more than a pipe holds, written while the check must keep reading.
  standInYarn(
      "i=0; while [ $i -lt 20000 ]; do echo \"f$i.ts(1,1): error TS1: m\"; i=$((i+1)); done\n"
      "head -c 3000000 /dev/zero | tr '\\0' x\n");
  TSCResult result = run();
  // The three million x bytes after the last error line hold no error and must not add to the
  // count. An assertion, because front and back need a list that is not empty.
  ASSERT_EQ(result.numErrors, 20000);
  EXPECT_EQ(result.errors.front(), "f0.ts(1,1): error TS1: m");
  EXPECT_EQ(result.errors.back(), "f19999.ts(1,1): error TS1: m");
}

TEST_F(CompilerRun, WaitsForADescendantThatHoldsTheOutputOpen) {
  // The shell exits at once, but the subshell inherited its standard output and writes a second
  // later. A run that stopped reading at the child's exit would find no errors.
  standInYarn("(sleep 1; echo 'late: error TS1') &\nexit 0\n");
  EXPECT_EQ(errors(run()), std::vector<std::string>{"late: error TS1"});
}

TEST_F(CompilerRun, TwoRunsInARowEachStartAFreshChild) {
  // The count file stays in the project between runs: missing at first, so n becomes 1, then 2. A
  // reused result would show run1 twice.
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
  // Without a file the search ends in ENOENT; a file of mode 0644 is found but has no execute bit,
  // which gives EACCES.
  for (Case c :
       {Case{false, ENOENT, Kind::DoesNotExist}, Case{true, EACCES, Kind::PermissionDenied}}) {
    TempDir emptyBin;
    if (c.present) test::writeFile(emptyBin / "yarn", "#!/bin/sh\n", 0644);
    // Drops the rest of the search path, so a yarn installed on the machine cannot be started
    // instead.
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
    // Tells "no children at all" from other reasons for -1. It must read errno before another call
    // can change it.
    EXPECT_EQ(errno, ECHILD);
  }
}

TEST_F(CompilerRun, AMissingProjectDirectoryFailsBeforeAnythingStarts) {
  standInYarn("touch \"$HOME/started\"\n");
  try {
    runTSC(pathFromBytes(project / "gone"), Revision::Previous);
    FAIL() << "no failure";
  } catch (const IOFailure& failure) {
    // A missing yarn gives ENOENT too, so the operation is what shows that the directory was at
    // fault.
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
    // A descriptor with FD_CLOEXEC closes when the child executes its program, so only those
    // without it can reach the script. For a closed number fcntl gives -1.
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
    // In a line ending "00:00 5 -> pipe:[77]" the search goes back from just before the arrow to
    // the space ahead of 5, so fd is 5 and target is "pipe:[77]".
    std::size_t numberStart = line.rfind(' ', arrow - 1) + 1;
    int fd = std::stoi(line.substr(numberStart, arrow - numberStart));
    std::string target = line.substr(arrow + 4);
    ++seen;
    // The three standard streams may well be pipes, since the check captures output through them.
    if (fd <= 2 || inheritedFromTest.count(fd)) continue;
    EXPECT_TRUE(target.rfind("pipe:", 0) != 0 && target.rfind("anon_inode:", 0) != 0)
        << "descriptor " << fd << " -> " << target;
  }
  // Without this an empty or unreadable listing would pass, as the loop would have checked
  // nothing.
  EXPECT_GE(seen, 3);
}

TEST_F(CompilerRun, AnInterruptReleasesARunningChildWithSigterm) {
  installSignalHandlers();
  // The trap is set before "started" appears, so the interrupt cannot come too early for it. The
  // sleep runs in the background because a shell runs a trap during wait, but only after a
  // foreground command ends.
  standInYarn(
      "trap 'echo TERM > got-signal; exit 143' TERM\n"
      "touch started\n"
      "sleep 300 &\necho $! > sleeper\nwait $!\n");
  std::thread interrupter([&] {
    if (test::waitForFile(project / "started")) ::kill(::getpid(), SIGINT);
  });
  EXPECT_THROW(run(), Interrupted);
  // EXPECT_THROW catches the exception, so the join is reached; destroying a thread still joinable
  // would terminate the process.
  interrupter.join();
  EXPECT_EQ(readFile(project / "got-signal"), "TERM\n");
  // The child was awaited; only its orphaned sleep may be left, and it is not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  ::kill(std::stoi(readFile(project / "sleeper")), SIGKILL);
  installSignalHandlers();
}

}  // namespace
}  // namespace tsg
