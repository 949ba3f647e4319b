// Starting, watching and reaping child processes. Between fork and exec the child only
// makes async-signal-safe calls; a failure there travels back to the parent as the stage
// and errno over a close-on-exec pipe that a successful exec closes.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "failure.h"
#include "interrupt.h"

namespace tsg {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  int result = ::close(std::exchange(fd_, -1));
  // On Linux the descriptor is released even when close reports EINTR.
  return result == 0 || errno == EINTR ? 0 : errno;
}

namespace {

// What the child reports when it cannot exec.
enum class ChildStage : int { Execute = 1, SetUp = 2 };
struct StartReport {
  ChildStage stage;
  int errorNumber;
};

struct Pipe {
  Fd readEnd;
  Fd writeEnd;
};

[[noreturn]] void raiseStartFailure(const ProcessSpec& spec, std::string_view stageText,
                                    int errorNumber) {
  std::string operation = std::string(op::startProcess) + ": " + std::string(stageText);
  raiseSystemFailure(operation, errorNumber, asciiText(spec.program));
}

// The descriptor itself when it lies above 0-2, otherwise a close-on-exec copy that does
// (the low one closes as `fd` goes).
Fd aboveStandardStreams(const ProcessSpec& spec, Fd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) raiseStartFailure(spec, stage::createPipe, errno);
  return Fd(moved);
}

// Both ends lie above 0-2, even when the check was started with its standard streams
// closed: the child then puts its ends in place with dup2 alone, which cannot overwrite
// another of them or the report channel, so it never has to leave without reporting.
Pipe makePipe(const ProcessSpec& spec) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) raiseStartFailure(spec, stage::createPipe, errno);
  Pipe pipe{Fd(ends[0]), Fd(ends[1])};
  pipe.readEnd = aboveStandardStreams(spec, std::move(pipe.readEnd));
  pipe.writeEnd = aboveStandardStreams(spec, std::move(pipe.writeEnd));
  return pipe;
}

// The descriptors the child puts in place; every one lies above 0-2 (see makePipe).
struct ChildPlan {
  std::array<int, 3> sources{-1, -1, -1};  // for fds 0, 1, 2; -1 keeps the inherited one
  int reportFd = -1;
  std::vector<char*> argv;
};

// The raw system call: nothing of the check's (its stdio buffers, a sanitizer's exit
// hooks) may run in the child.
[[noreturn]] void exitChild() {
  syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

[[noreturn]] void reportToParentAndExit(int reportFd, ChildStage stage, int errorNumber) {
  StartReport report{stage, errorNumber};
  [[maybe_unused]] ssize_t ignored = ::write(reportFd, &report, sizeof report);
  exitChild();
}

// Runs in the child after fork: async-signal-safe calls only.
[[noreturn]] void execChild(const ChildPlan& plan) {
  for (int target = 0; target < 3; ++target) {
    int source = plan.sources[target];
    // dup2 leaves the copy without close-on-exec.
    if (source >= 0 && dup2(source, target) < 0)
      reportToParentAndExit(plan.reportFd, ChildStage::SetUp, errno);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(plan.argv[0], plan.argv.data());
  reportToParentAndExit(plan.reportFd, ChildStage::Execute, errno);
}

// vfork: the check is suspended until the child has exec'd or exited, and no page tables
// are copied. Signals stay blocked until the child has put back the default actions, so
// no handler of the check ever runs in the child. Returns the pid, or minus errno.
pid_t spawnChild(const ChildPlan& plan) {
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  pid_t pid = vfork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execChild(plan);
  }
  int error = errno;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return pid < 0 ? -error : pid;
}

// Reads the child's start report. Returns normally once exec has succeeded.
void awaitExec(const ProcessSpec& spec, Child& child, Fd& reportRead) {
  StartReport report{};
  ssize_t got;
  do {
    got = ::read(reportRead.get(), &report, sizeof report);
  } while (got < 0 && errno == EINTR);
  int readError = errno;
  if (got == 0) return;
  // Either way the child is done for: make sure it ends, and reap it.
  if (got != static_cast<ssize_t>(sizeof report)) sendTerminate(child);
  while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  child.exitStatus = -1;
  if (got < 0) raiseStartFailure(spec, stage::readStartReport, readError);
  if (got != static_cast<ssize_t>(sizeof report))
    raiseStartFailure(spec, stage::readStartReport, EPROTO);
  bool executing = report.stage == ChildStage::Execute;
  raiseStartFailure(spec, executing ? stage::executeProgram : stage::setUpChild,
                    report.errorNumber);
}

std::vector<char*> argumentVector(const ProcessSpec& spec) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const std::string& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

Fd openPidfd(const ProcessSpec& spec, Child& child) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));  // close-on-exec
  if (fd >= 0) return Fd(fd);
  int error = errno;
  sendTerminate(child);
  waitUntilEnded(child);
  raiseStartFailure(spec, stage::createProcess, error);
}

}  // namespace

Child startProcess(const ProcessSpec& spec) {
  Pipe report = makePipe(spec);
  std::optional<Pipe> in, out, err;
  if (spec.stdinMode == StreamMode::Feed) in = makePipe(spec);
  if (spec.stdoutMode == StreamMode::Capture) out = makePipe(spec);
  if (spec.stderrMode == StreamMode::Capture) err = makePipe(spec);
  // Larger pipes let a big output through in fewer reads; only a hint.
  for (std::optional<Pipe>* captured : {&out, &err}) {
    if (*captured) fcntl((*captured)->readEnd.get(), F_SETPIPE_SZ, 1 << 20);
  }

  ChildPlan plan;
  plan.reportFd = report.writeEnd.get();
  if (in) plan.sources[0] = in->readEnd.get();
  if (out) plan.sources[1] = out->writeEnd.get();
  if (err) plan.sources[2] = err->writeEnd.get();
  plan.argv = argumentVector(spec);

  Child child;
  child.pid = spawnChild(plan);
  if (child.pid < 0) raiseStartFailure(spec, stage::createProcess, -child.pid);

  // The child's ends must go before reading the report, or its exec could not close
  // the last copy of the report pipe and the read would never see end of file.
  report.writeEnd.close();
  if (in) in->readEnd.close();
  if (out) out->writeEnd.close();
  if (err) err->writeEnd.close();
  awaitExec(spec, child, report.readEnd);

  child.pidfd = openPidfd(spec, child);
  if (in) child.stdinPipe = std::move(in->writeEnd);
  if (out) child.stdoutPipe = std::move(out->readEnd);
  if (err) child.stderrPipe = std::move(err->readEnd);
  return child;
}

int exitStatusFromWaitStatus(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return -WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

bool reapIfEnded(Child& child) {
  if (child.exitStatus) return true;
  int waitStatus = 0;
  pid_t got = waitpid(child.pid, &waitStatus, WNOHANG);
  if (got < 0) {
    if (errno == EINTR) return false;
    raiseSystemFailure(op::waitForProcess, errno);
  }
  if (got == 0) return false;
  child.exitStatus = exitStatusFromWaitStatus(waitStatus);
  return true;
}

void waitUntilEnded(Child& child) {
  if (child.exitStatus) return;
  int waitStatus = 0;
  while (waitpid(child.pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) raiseSystemFailure(op::waitForProcess, errno);
  }
  child.exitStatus = exitStatusFromWaitStatus(waitStatus);
}

void sendTerminate(const Child& child) {
  if (!child.exitStatus && child.pid > 0) kill(child.pid, SIGTERM);
}

void pollOrInterrupt(std::span<pollfd> fds) {
  std::array<pollfd, maxPolledDescriptors + 1> all{};
  if (fds.size() > maxPolledDescriptors) raiseSystemFailure(op::pollDescriptors, EINVAL);
  all[0] = {interruptDescriptor(), POLLIN, 0};
  for (size_t i = 0; i < fds.size(); ++i) all[i + 1] = fds[i];
  size_t count = fds.size() + 1;
  while (poll(all.data(), count, -1) < 0) {
    if (errno != EINTR) raiseSystemFailure(op::pollDescriptors, errno);
    throwIfInterrupted();
  }
  throwIfInterrupted();
  for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = all[i + 1].revents;
}

}  // namespace tsg
