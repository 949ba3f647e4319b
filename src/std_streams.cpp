// The check's standard streams. stdio is not used: a FILE hides failed writes of a line-
// buffered stream from the caller, and its writes block where the first SIGINT must end them.
#include "std_streams.h"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "failure.h"
#include "interrupt.h"
#include "write_all.h"

namespace tsg {

namespace {

// Writes text whole on fd while a step runs: a failed write raises the stream's failure, and
// the first SIGINT ends a wait for room.
void writeOrRaise(int fd, StreamId stream, std::string_view operation, std::string_view text) {
  WriteOutcome outcome = writeAll(fd, text, {interruptDescriptor()});
  if (outcome.end == WriteEnd::Stopped) throw Interrupted{};
  if (outcome.end == WriteEnd::Failed) raiseStreamFailure(stream, operation, outcome.errorNumber);
}

// Far more than a run writes on standard output, so a pipe or a file gets it only at the end.
constexpr std::size_t stdoutBufferSize = 8192;

class StdoutBuffer {
 public:
  void put(std::string_view text) {
    if (text.size() > room()) {
      flushOrRaise();
      if (text.size() > room()) return write(text);
    }
    std::memcpy(bytes_.data() + used_, text.data(), text.size());
    used_ += text.size();
    if (lineBuffered() && text.find('\n') != std::string_view::npos) flushOrRaise();
  }

  void flushOrRaise() { write(take()); }

  // The bytes held, counted as gone: what a failed write does not deliver is lost.
  std::string_view take() { return {bytes_.data(), std::exchange(used_, 0)}; }

 private:
  std::size_t room() const { return bytes_.size() - used_; }

  bool lineBuffered() {
    if (terminal_ < 0) terminal_ = isatty(STDOUT_FILENO) ? 1 : 0;
    return terminal_ == 1;
  }

  static void write(std::string_view text) {
    writeOrRaise(STDOUT_FILENO, stdoutStream, op::writeBuffer, text);
  }

  std::array<char, stdoutBufferSize> bytes_{};
  std::size_t used_ = 0;
  int terminal_ = -1;  // -1 until the first write looks
};

StdoutBuffer stdoutBuffer;

WriteWait finalWait(FinalFlush mode) {
  switch (mode) {
    case FinalFlush::Interruptible:
      return {interruptDescriptor(), true};
    case FinalFlush::Waiting:
      return {-1, true};
    case FinalFlush::NoWait:
      return {-1, false};
  }
  return {};
}

}  // namespace

void putStdout(std::string_view text) {
  stdoutBuffer.put(text);
}

void putStderr(std::string_view text) {
  writeOrRaise(STDERR_FILENO, stderrStream, op::writeCharacter, text);
}

bool flushStandardStreams(FinalFlush mode) noexcept {
  return writeAll(STDOUT_FILENO, stdoutBuffer.take(), finalWait(mode)).end != WriteEnd::Stopped;
}

bool putStderrFinal(std::string_view text, FinalFlush mode) noexcept {
  return writeAll(STDERR_FILENO, text, finalWait(mode)).end != WriteEnd::Stopped;
}

}  // namespace tsg
