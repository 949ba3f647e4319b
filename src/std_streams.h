// The check's own standard output and standard error. Standard output is held in a buffer
// of the check's own, line-buffered on a terminal and fully buffered otherwise; standard
// error is unbuffered. Every write waits for room in a way that the first SIGINT ends, so a
// reader that stalls never holds an interrupt back.
#pragma once

#include <string_view>

namespace tsg {

// Raise a stream failure when a write fails, Interrupted when the first SIGINT arrives
// while they wait for room.
void putStdout(std::string_view text);
void putStderr(std::string_view text);

// How the top level lets go of its output at the end of the run.
enum class FinalFlush {
  Interruptible,  // waits for room; the first SIGINT ends the wait
  Waiting,        // waits for room, whatever arrives
  NoWait,         // writes what the stream takes at once, and drops the rest
};
// Writes what standard output holds. A failed write is ignored and the data lost; false
// when the first SIGINT ended the wait.
[[nodiscard]] bool flushStandardStreams(FinalFlush mode) noexcept;
// Writes text straight on standard error, as flushStandardStreams does.
[[nodiscard]] bool putStderrFinal(std::string_view text, FinalFlush mode) noexcept;

}  // namespace tsg
