// Starts a program with its streams wired as a test asks and collects what it wrote.
// Everything between fork and exec is async-signal-safe: the test process has threads.

#include "run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tsg::e2e {
namespace {

// Wires the streams, starts the program and drains its output on a collector thread until the
// program is reaped and its streams have ended, or the deadline passes. The constructor turns each
// Sink into descriptors, forks, and drops its own copies of the child's ends so that end of file
// can arrive. The collector fills result_, which finish() returns once it has joined the thread.
// hangUpTerminal() and readStderr() steer the collector through atomic flags that its loop looks
// at.
struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
};

Pipe makePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {fds[0], fds[1]};
}

// Resets the caller's variable to -1, so a second call on it does nothing even if the number has
// been reused.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

int openOrThrow(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

// The descriptor the child gets for one stream, and the parent's end to read, if any.
struct StreamPlan {
  int childFd = -1;
  int parentFd = -1;
};

StreamPlan planStream(Sink sink, int sharedFd) {
  switch (sink) {
    case Sink::Pipe: {
      Pipe p = makePipe();
      return {p.writeEnd, p.readEnd};
    }
    case Sink::SharedFile:
      // Duplicates share one file offset, so "ab" on one stream and then "c" on the other land as
      // "abc" instead of overwriting each other.
      return {dup(sharedFd), -1};
    case Sink::DevFull:
      return {openOrThrow("/dev/full", O_WRONLY), -1};
    case Sink::ClosedPipe: {
      Pipe p = makePipe();
      // With no reader left, a write by the child raises SIGPIPE, or fails with EPIPE where that
      // signal is ignored.
      close(p.readEnd);
      return {p.writeEnd, -1};
    }
    case Sink::Terminal:
      return {-1, -1};  // forkpty supplies it
  }
  return {};
}

// The pointers aim into texts, which must outlive them unchanged. An empty vector yields just the
// closing null, hence an argv without argv[0].
std::vector<char*> cStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: no output post-processing and no echo, so the master reads exactly the
// bytes written, and typed keys are not written back.
void makeTerminalPlain(int fd) {
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return;
  // With OPOST on, a newline would normally reach the master as a carriage return and a newline.
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHOCTL);
  tcsetattr(fd, TCSANOW, &settings);
}

// A descriptor of -1 leaves that stream as the fork set it up. Failures can be told only by exit
// status: 126 when the directory change fails, 127 when the exec does.
[[noreturn]] void execChild(const char* program, char** argv, char** envp, const char* cwd,
                            const std::vector<int>& ignoredSignals, int stdinFd, int stdoutFd,
                            int stderrFd) {
  // Copies made by dup2 do not inherit close-on-exec, so they survive execve.
  if (stdinFd >= 0) dup2(stdinFd, 0);
  if (stdoutFd >= 0) dup2(stdoutFd, 1);
  if (stderrFd >= 0) dup2(stderrFd, 2);
  // Comes after the dup2 calls because it closes their sources too. A stray pipe end kept here
  // could hold back end of file.
  close_range(3, ~0U, 0);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  // Exec keeps ignored signals ignored, so whatever the test process ignored is reset first; the
  // plan's own list must follow, or this loop would undo it.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaultAction, nullptr);
  for (int sig : ignoredSignals) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  // The signal mask also survives exec, and fork copied it from the calling thread.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (chdir(cwd) != 0) _exit(126);
  execve(program, argv, envp);
  _exit(127);
}

std::string printable(const std::string& bytes) {
  std::string text;
  // Unsigned, so that bytes from 0x80 up compare as 128 to 255, not as negatives. A tab becomes
  // \x09.
  for (unsigned char c : bytes) {
    if (c == '\n' || (c >= 32 && c < 127)) {
      text += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      text += escape;
    }
  }
  return text;
}

}  // namespace

// A program can exit normally while a descendant holds its streams past the deadline; that still
// counts as a timeout, not as an exit.
bool RunResult::exitedWith(int status) const {
  return !timedOut && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == status;
}

// The deadline kill is a SIGKILL too, so without the timedOut test a hang would pass for
// killedBy(SIGKILL).
bool RunResult::killedBy(int signal) const {
  return !timedOut && WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == signal;
}

std::string RunResult::describe() const {
  std::ostringstream text;
  if (timedOut) {
    text << "timed out and killed";
  } else if (WIFEXITED(waitStatus)) {
    text << "exited with status " << WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    text << "killed by signal " << WTERMSIG(waitStatus);
  }
  text << "\n--- stdout ---\n"
       << printable(out) << "\n--- stderr ---\n"
       << printable(err) << "\n--- shared file ---\n"
       << printable(shared) << "\n---";
  return text.str();
}

BinaryRun::BinaryRun(const RunPlan& plan) : sharedFile_(plan.sharedFile) {
  deadline_ = std::chrono::steady_clock::now() + plan.deadline;
  std::vector<std::string> argvTexts = plan.argv.value_or(std::vector<std::string>{plan.program});
  std::vector<std::string> envTexts = plan.env;
  // Built before the fork, since allocating in the child could block on a lock another thread
  // held.
  std::vector<char*> argv = cStrings(argvTexts);
  std::vector<char*> envp = cStrings(envTexts);

  int sharedFd = -1;
  if (plan.stdoutSink == Sink::SharedFile || plan.stderrSink == Sink::SharedFile) {
    sharedFd = openOrThrow(plan.sharedFile, O_WRONLY | O_CREAT | O_TRUNC);
  }
  StreamPlan out = planStream(plan.stdoutSink, sharedFd);
  StreamPlan err = planStream(plan.stderrSink, sharedFd);
  closeFd(sharedFd);

  if (plan.stdoutSink == Sink::Terminal) {
    // The child gets the terminal as its three standard streams and leads a new session, hence its
    // own process group, without setpgid.
    pid_ = forkpty(&terminalFd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      makeTerminalPlain(0);
      execChild(plan.program.c_str(), argv.data(), envp.data(), plan.cwd.c_str(),
                plan.ignoredSignals, -1, -1, err.childFd);
    }
    if (terminalFd_ >= 0) fcntl(terminalFd_, F_SETFD, FD_CLOEXEC);
  } else {
    int devNull = openOrThrow("/dev/null", O_RDONLY);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execChild(plan.program.c_str(), argv.data(), envp.data(), plan.cwd.c_str(),
                plan.ignoredSignals, devNull, out.childFd, err.childFd);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // also here, so a signal sent at once finds the group
    closeFd(devNull);
  }
  // While the parent held a write end, reading the pipe would never reach end of file.
  closeFd(out.childFd);
  closeFd(err.childFd);
  if (pid_ < 0) throw std::runtime_error("cannot start " + plan.program);
  outFd_ = plan.stdoutSink == Sink::Terminal ? terminalFd_ : out.parentFd;
  errFd_ = err.parentFd;
  stderrHeld_ = plan.holdStderr;
  // Started last, as collect() reads the pid, descriptors and deadline set above.
  collector_ = std::thread([this] { collect(); });
}

BinaryRun::~BinaryRun() {
  // The collector must be joined before its std::thread is destroyed; killing the group first
  // keeps that wait short.
  if (!finished_) {
    kill(-pid_, SIGKILL);
    finish();
  }
  closeFd(terminalFd_);
}

void BinaryRun::type(std::string_view keys) {
  if (write(terminalFd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

// The collector does the closing, so the descriptor cannot vanish while that thread polls or reads
// it.
void BinaryRun::hangUpTerminal() {
  hangUpRequested_ = true;
  while (!hungUp_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool BinaryRun::awaitFullStderr() {
  // With a capacity of 65536 and pages of 4096 bytes, 57344 pending bytes count as full.
  const long capacity = fcntl(errFd_, F_GETPIPE_SZ);
  const long page = sysconf(_SC_PAGESIZE);
  // 3000 tries 10 ms apart bound the wait at about 30 seconds.
  for (int tries = 0; tries < 3000; ++tries) {
    int pending = 0;
    // Short writes share pages, but a writer that polls waits once every page is in use, the
    // last one perhaps holding a single line: full is within two pages of the capacity.
    if (ioctl(errFd_, FIONREAD, &pending) == 0 && pending >= capacity - 2 * page) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void BinaryRun::readStderr() {
  stderrHeld_ = false;
}

void BinaryRun::collect() {
  struct Source {
    int fd;
    std::string* capture;
  };
  std::vector<Source> open;
  if (outFd_ >= 0) open.push_back({outFd_, &result_.out});
  if (errFd_ >= 0) open.push_back({errFd_, &result_.err});
  // Reads what the terminal holds, then lets it go.
  auto hangUp = [&] {
    char buffer[65536];
    pollfd terminal{terminalFd_, POLLIN, 0};
    while (poll(&terminal, 1, 0) > 0 && (terminal.revents & POLLIN) != 0) {
      ssize_t n = read(terminalFd_, buffer, sizeof buffer);
      if (n <= 0) break;
      result_.out.append(buffer, static_cast<std::size_t>(n));
    }
    std::erase_if(open, [&](const Source& source) { return source.fd == terminalFd_; });
    closeFd(terminalFd_);
    outFd_ = -1;
    hungUp_ = true;
  };
  bool reaped = false;
  for (;;) {
    if (hangUpRequested_ && !hungUp_) hangUp();
    // Reaping alone does not end the loop: descendants may still hold the streams and write.
    if (!reaped && waitpid(pid_, &result_.waitStatus, WNOHANG) == pid_) reaped = true;
    if (reaped && open.empty()) break;
    if (std::chrono::steady_clock::now() > deadline_) {
      result_.timedOut = true;
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      if (!reaped) waitpid(pid_, &result_.waitStatus, 0);
      break;
    }
    std::vector<pollfd> polled;
    for (const Source& source : open) {
      bool held = stderrHeld_ && source.fd == errFd_;
      // poll skips negative descriptors, so a held stream keeps its slot and polled[i] still
      // matches open[i].
      polled.push_back({held ? -1 : source.fd, POLLIN, 0});
    }
    // The 20 ms limit bounds how long an exit, a flag or the deadline goes unnoticed, and paces
    // the loop when no stream is left.
    poll(polled.data(), polled.size(), 20);
    // Backwards, so that erasing entry i does not shift those still to be visited.
    for (std::size_t i = polled.size(); i-- > 0;) {
      if (polled[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(open[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        open[i].capture->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));  // end of file, or EIO
      }
    }
  }
}

// Later calls return the stored result again.
RunResult BinaryRun::finish() {
  if (!finished_) {
    collector_.join();
    finished_ = true;
    // On a terminal run both names hold one descriptor, which is left to the destructor.
    if (outFd_ != terminalFd_) closeFd(outFd_);
    closeFd(errFd_);
    if (!sharedFile_.empty()) {
      std::ifstream file(sharedFile_, std::ios::binary);
      result_.shared.assign(std::istreambuf_iterator<char>(file), {});
    }
  }
  return result_;
}

RunResult runBinary(const RunPlan& plan) {
  return BinaryRun(plan).finish();
}

}  // namespace tsg::e2e
