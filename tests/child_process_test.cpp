// Starting a child when the check's own standard streams were closed at start and
// descriptors are scarce: the child either runs with its output captured, or the start
// fails as such; a child that could not set itself up never passes for a started one.
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "compiler_run.h"
#include "failure.h"
#include "interrupt.h"
#include "unit_support.h"

namespace tsg {
namespace {

using test::PathPrefix;
using test::TempDir;
using test::WorkingDirectoryGuard;
using test::writeScript;

// How one run in a process of its own ended; the exit code of that process.
enum Outcome : int {
  Counted = 10,
  StartFailed = 11,
  NothingCounted = 12,
  CompilerFailed = 13,
  OtherFailure = 14,
};

// In a forked process: closes every descriptor, as a check started with its standard
// streams closed has them, installs the interrupt descriptor (which takes 0), leaves
// `spare` descriptors below the limit beyond 0-2, and runs the compiler once.
[[noreturn]] void runWithStandardStreamsClosed(const PathValue& project, int spare) {
  for (int fd = 0; fd < 1024; ++fd) ::close(fd);
  installSignalHandlers();
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(3 + spare);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(OtherFailure);
  try {
    TSCResult result = runTSC(project, Revision::Current);
    _exit(result.numErrors == 1 ? Counted : NothingCounted);
  } catch (const IOFailure& failure) {
    _exit(failure.operation.starts_with(op::startProcess) ? StartFailed : OtherFailure);
  } catch (const CompilerFailure&) {
    _exit(CompilerFailed);
  } catch (...) {
    _exit(OtherFailure);
  }
}

TEST(ChildStart, WithStandardStreamsClosedTheOutputIsCountedOrTheStartFails) {
  WorkingDirectoryGuard cwdGuard;
  TempDir bin, project;
  PathPrefix path(bin.path());
  // echo as the interpreter prints the error line with the script's arguments after it,
  // and needs no descriptor beyond 0-2 that a shell would open for the script.
  test::writeFile(bin / "yarn", "#!/bin/echo x.ts(1,1): error TS1: counted\n", 0755);
  // From no spare descriptor at all to more than a start needs, so that every point at
  // which one of the start's descriptors runs out is met.
  for (int spare = 0; spare <= 12; ++spare) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) runWithStandardStreamsClosed(pathFromBytes(project.path()), spare);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "spare " << spare;
    int outcome = WEXITSTATUS(status);
    EXPECT_TRUE(outcome == Counted || outcome == StartFailed)
        << "spare " << spare << ": outcome " << outcome;
  }
}

}  // namespace
}  // namespace tsg
