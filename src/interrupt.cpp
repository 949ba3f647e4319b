// Signal handlers that only set a flag and wake the waiting loop, as async-signal-safety
// demands; the waits in the child-process steps poll interruptDescriptor().
#include "interrupt.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "failure.h"

namespace tsg {

namespace {
volatile sig_atomic_t interruptFlag = 0;
int wakeFd = -1;

void onInterrupt(int) {
  int savedErrno = errno;
  interruptFlag = 1;
  std::uint64_t one = 1;
  // Non-blocking; a full counter still leaves the descriptor readable.
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
  errno = savedErrno;
}

void onBrokenPipe(int) {}

void install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  if (sigaction(signalNumber, &action, nullptr) != 0)
    raiseSystemFailure(op::installSignalHandler, errno);
}

void makeFreshWakeDescriptor() {
  if (wakeFd >= 0) ::close(wakeFd);
  wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) raiseSystemFailure(op::installSignalHandler, errno);
}
}  // namespace

void installSignalHandlers() {
  makeFreshWakeDescriptor();
  interruptFlag = 0;
  // SA_RESTART keeps plain reads and writes from failing with EINTR; poll still returns
  // early, and sees the wake descriptor.
  install(SIGPIPE, onBrokenPipe, SA_RESTART);
  // An ignored SIGCHLD survives exec and makes the kernel reap children itself, so that no
  // wait could ever see one end: the check may have been started that way.
  install(SIGCHLD, SIG_DFL, 0);
  // One signal only: a second SIGINT meets the default action and kills at once.
  install(SIGINT, onInterrupt, SA_RESTART | SA_RESETHAND);
}

int interruptDescriptor() {
  return wakeFd;
}

bool interruptArrived() {
  return interruptFlag != 0;
}

void throwIfInterrupted() {
  if (interruptArrived()) throw Interrupted{};
}

void endBySigint() {
  signal(SIGINT, SIG_DFL);
  sigset_t interruptOnly;
  sigemptyset(&interruptOnly);
  sigaddset(&interruptOnly, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interruptOnly, nullptr);
  kill(getpid(), SIGINT);
  std::_Exit(255);
}

}  // namespace tsg
