// Starts a program the way a shell user would, with its standard streams wired as a test
// asks, and collects its wait status and everything it wrote. A run that outlives its
// deadline is killed with its whole process group, so a hang fails a test instead of CI.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tsg::e2e {

// Where the program's standard output (or standard error) goes.
enum class Sink {
  Pipe,        // a pipe the runner reads to its end
  SharedFile,  // the file both streams share (one open file description)
  Terminal,    // a pseudo-terminal; standard input is the same terminal then
  DevFull,     // /dev/full: every write fails with ENOSPC
  ClosedPipe,  // a pipe whose read end is closed before the program starts
};

struct RunPlan {
  std::string program;  // the file executed
  // The argument vector; unset means {program}. An empty vector execs with no argv[0].
  std::optional<std::vector<std::string>> argv;
  std::string cwd;
  std::vector<std::string> env;  // the whole environment, "NAME=value"
  Sink stdoutSink = Sink::Pipe;
  Sink stderrSink = Sink::Pipe;  // Pipe, SharedFile or DevFull
  std::string sharedFile;        // the file for Sink::SharedFile
  std::chrono::seconds deadline{60};
  // Ignored when the program starts, as a parent that ignores them and execs would leave them.
  std::vector<int> ignoredSignals;
  // Standard error (Sink::Pipe) is not read until readStderr(): its pipe fills up.
  bool holdStderr = false;
};

struct RunResult {
  int waitStatus = 0;
  bool timedOut = false;
  std::string out;     // standard output, from a pipe or the terminal
  std::string err;     // standard error, from a pipe
  std::string shared;  // the shared file's content

  bool exitedWith(int status) const;
  bool killedBy(int signal) const;
  // The wait status and the captured streams, for assertion messages.
  std::string describe() const;
};

// A started program. Its output is collected on a thread of its own from the start, so
// a test may act on the running program (signal it, type on its terminal) meanwhile.
class BinaryRun {
 public:
  explicit BinaryRun(const RunPlan& plan);
  ~BinaryRun();
  BinaryRun(const BinaryRun&) = delete;
  BinaryRun& operator=(const BinaryRun&) = delete;

  // Also the id of its process group: every run leads a group of its own.
  pid_t pid() const { return pid_; }
  // Writes bytes on the terminal's master side, as if typed (Sink::Terminal only).
  void type(std::string_view keys);
  // Reads what the terminal holds, then closes its master side: the terminal goes away
  // under the running program (Sink::Terminal only).
  void hangUpTerminal();
  // Waits (bounded) until the unread standard-error pipe of a holdStderr run is full, so
  // that the program cannot write more.
  bool awaitFullStderr();
  // Starts reading standard error after holdStderr.
  void readStderr();
  // Waits for the end of the program and of every holder of its output streams.
  RunResult finish();

 private:
  void collect();

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int terminalFd_ = -1;
  std::string sharedFile_;
  std::chrono::steady_clock::time_point deadline_;
  RunResult result_;
  std::thread collector_;
  bool finished_ = false;
  std::atomic<bool> stderrHeld_{false};
  std::atomic<bool> hangUpRequested_{false};
  std::atomic<bool> hungUp_{false};
};

RunResult runBinary(const RunPlan& plan);

}  // namespace tsg::e2e
