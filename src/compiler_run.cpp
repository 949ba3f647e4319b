// One compiler run. The calling thread is its own event loop: it polls the two capture
// pipes, the child's pidfd and the interrupt descriptor together, so neither pipe can fill
// up and block the child, and releasing the child never waits for it to write again.
#include "compiler_run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <memory>

#include "byte_buffer.h"
#include "error_lines.h"
#include "interrupt.h"
#include "stream_tail.h"

namespace tsg {

const ProcessSpec& tscConfig() {
  static const ProcessSpec config{.program = std::string(yarnProgram),
                                  .args = {"run", "tsc", "--strict"},
                                  .stdinMode = StreamMode::Inherit,
                                  .stdoutMode = StreamMode::Capture,
                                  .stderrMode = StreamMode::Capture};
  return config;
}

std::string_view revisionName(Revision revision) {
  return revision == Revision::Current ? "current" : "previous";
}

void changeWorkingDirectory(const PathValue& directory) {
  std::string bytes = pathToBytes(directory);
  while (::chdir(bytes.c_str()) != 0) {
    int error = errno;
    if (error != EINTR)
      raiseSystemFailure(op::changeWorkingDirectory, error, pathToText(directory));
  }
}

namespace {

// What one read asks room for at least; reads take all the room there is.
constexpr std::size_t readChunk = std::size_t{64} << 10;

// One pipe's reader: open until end of file or a failed read.
struct PipeReader {
  explicit PipeReader(Fd* pipe) : pipe(pipe) {}
  Fd* pipe;
  bool ended = false;
  std::optional<IOFailure> failure;

  bool active() const { return !ended; }
  void fail(int errorNumber) {
    failure = streamFailure(pipeStream(pipe->get()), op::readPipe, errorNumber);
    ended = true;
  }
};

// One read of what the pipe holds: the number of bytes read, or 0 at end of file (the
// reader ends), after EINTR or EAGAIN, and after a failed read (the reader ends with it).
std::size_t readSome(PipeReader& reader, std::span<char> into) {
  ssize_t got = ::read(reader.pipe->get(), into.data(), into.size());
  if (got > 0) return static_cast<std::size_t>(got);
  if (got == 0) {
    reader.ended = true;
  } else if (errno != EINTR && errno != EAGAIN) {
    reader.fail(errno);
  }
  return 0;
}

class CompilerChild {
 public:
  explicit CompilerChild(Child child) : child_(std::move(child)) {}
  // The readers point into child_.
  CompilerChild(const CompilerChild&) = delete;
  CompilerChild& operator=(const CompilerChild&) = delete;

  // Until the exit status is known and both readers have ended, or a reader has failed.
  // A failed reader no longer drains its pipe, so a child with more to write would never
  // exit: its failure ends the wait at once, and the release ends the child.
  void awaitEnd() {
    while (true) {
      if (stdout_.failure) throwReadFailure(*stdout_.failure);
      if (stderr_.failure) throwReadFailure(*stderr_.failure);
      if (child_.exitStatus && !stdout_.active() && !stderr_.active()) return;
      pollOnce();
    }
  }

  // Closes both pipes and makes sure the child has ended; raises only when the final wait
  // fails.
  void release() {
    child_.stdoutPipe.close();
    child_.stderrPipe.close();
    if (!child_.exitStatus) {
      sendTerminate(child_);
      waitUntilEnded(child_);
    }
  }

  std::shared_ptr<ByteBuffer> takeOutput() {
    return std::make_shared<ByteBuffer>(std::move(output_));
  }
  int exitStatus() const { return *child_.exitStatus; }
  std::string stderrTail() const { return stderrTail_.contents(); }

 private:
  void pollOnce() {
    std::array<pollfd, 3> fds{};
    std::size_t count = 0;
    int stdoutSlot = -1, stderrSlot = -1, exitSlot = -1;
    if (stdout_.active()) stdoutSlot = add(fds, count, child_.stdoutPipe.get());
    if (stderr_.active()) stderrSlot = add(fds, count, child_.stderrPipe.get());
    if (!child_.exitStatus) exitSlot = add(fds, count, child_.pidfd.get());
    pollOrInterrupt(std::span(fds.data(), count));
    if (ready(fds, stdoutSlot)) output_.commit(readSome(stdout_, output_.freeSpace(readChunk)));
    if (ready(fds, stderrSlot)) stderrTail_.commit(readSome(stderr_, stderrTail_.freeSpace()));
    if (ready(fds, exitSlot)) reapIfEnded(child_);
  }

  static int add(std::array<pollfd, 3>& fds, std::size_t& count, int fd) {
    fds[count] = {fd, POLLIN, 0};
    return static_cast<int>(count++);
  }
  static bool ready(const std::array<pollfd, 3>& fds, int slot) {
    return slot >= 0 && fds[slot].revents != 0;
  }
  [[noreturn]] static void throwReadFailure(const IOFailure& failure) {
    throw PipeReadFailure{failure, tscConfig()};
  }

  Child child_;
  ByteBuffer output_;
  // Standard error is drained so the child cannot block on it, and only its tail is kept
  // for a failure to show, so a flood of diagnostics costs no memory.
  StreamTail stderrTail_{failureTailSize};
  PipeReader stdout_{&child_.stdoutPipe};
  PipeReader stderr_{&child_.stderrPipe};
};

// tsc itself ends with 0 to 4. yarn runs the script through a shell, whose 126 and 127 say
// that a command could not be run, and 128 + N that a signal N ended one (an out-of-memory
// kill of the compiler is yarn's 137): the lines printed by then are not the whole count.
constexpr int firstShellFailureStatus = 126;

// A child that a signal ended was cut short, and so was one whose shell reports a command
// that could not run or that a signal ended; one that ended badly without a single error
// line did not get as far as compiling (no compiler found, a broken configuration, output
// in a form without the marker). Counting any of them as a run would be wrong.
bool compiledNothing(int status, const TSCResult& result) {
  return status < 0 || status >= firstShellFailureStatus || (status != 0 && result.numErrors == 0);
}

std::string lastBytes(std::string_view bytes, std::size_t count) {
  return std::string(bytes.substr(bytes.size() - std::min(bytes.size(), count)));
}

}  // namespace

TSCResult runTSC(const PathValue& projectDir, Revision revision) {
  changeWorkingDirectory(projectDir);
  auto child = std::make_unique<CompilerChild>(startProcess(tscConfig()));
  std::exception_ptr pending;
  try {
    child->awaitEnd();
  } catch (...) {
    pending = std::current_exception();
  }
  // A failure of the release itself takes the place of what led to it.
  child->release();
  if (pending) std::rethrow_exception(pending);
  std::shared_ptr<ByteBuffer> output = child->takeOutput();
  TSCResult result = resultFromOutput(output->view(), output);
  if (compiledNothing(child->exitStatus(), result)) {
    // A child that died of the same Ctrl-C as the check: the interrupt is what happened.
    throwIfInterrupted();
    const ProcessSpec& spec = tscConfig();
    throw CompilerFailure{spec.program,
                          spec.args,
                          revision,
                          child->exitStatus(),
                          lastBytes(output->view(), failureTailSize),
                          child->stderrTail()};
  }
  return result;
}

}  // namespace tsg
