// Child processes: the one place that creates pipes, forks, executes and waits. A child
// gets an argument vector (never a shell), the parent's environment and working
// directory, an empty signal mask and default signal actions; every descriptor the
// check creates is close-on-exec, so a child holds only what it is handed as 0, 1 and 2.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tsg {

// Owns one descriptor and closes it at most once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Closes now. Returns 0 or close's errno; either way the descriptor is released.
  int close();

 private:
  int fd_ = -1;
};

enum class StreamMode {
  Inherit,  // the child uses the check's own descriptor
  Capture,  // the child writes into a pipe the check reads
  Feed,     // the child reads from a pipe the check writes
};

// What to run. Working directory and environment are inherited; no new process group,
// no setsid, no change of user: a terminal's interrupt reaches the child too.
struct ProcessSpec {
  std::string program;  // found through PATH, and argv[0]
  std::vector<std::string> args;
  StreamMode stdinMode = StreamMode::Inherit;
  StreamMode stdoutMode = StreamMode::Inherit;
  StreamMode stderrMode = StreamMode::Inherit;
};

// A started child: its pid, the check's ends of its pipes and a descriptor that becomes
// readable once it has ended. Move-only; reaping is explicit.
struct Child {
  pid_t pid = -1;
  Fd pidfd;
  Fd stdinPipe;                   // write end, for StreamMode::Feed
  Fd stdoutPipe;                  // read end, for StreamMode::Capture
  Fd stderrPipe;                  // read end, for StreamMode::Capture
  std::optional<int> exitStatus;  // set once the child has been reaped
};

// Raises IOFailure "start process: <stage>" with the program as file name. When the
// program cannot be executed, the failed child has been reaped and the pipes closed.
Child startProcess(const ProcessSpec& spec);

// The exit code, or minus the signal number for a child that a signal ended.
int exitStatusFromWaitStatus(int waitStatus);
// Reaps the child if it has ended; true once its exit status is known.
bool reapIfEnded(Child& child);
// Blocks until the child has ended (EINTR repeated). Raises IOFailure "wait for process".
void waitUntilEnded(Child& child);
// SIGTERM to a child not yet reaped; the outcome is not looked at.
void sendTerminate(const Child& child);

// poll() over fds (at most maxPolledDescriptors) plus the interrupt descriptor, repeated on
// EINTR. Raises Interrupted once the first SIGINT has arrived, IOFailure when poll fails.
inline constexpr std::size_t maxPolledDescriptors = 7;
void pollOrInterrupt(std::span<pollfd> fds);

}  // namespace tsg
