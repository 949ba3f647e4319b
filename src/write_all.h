// Writing a whole byte string on a descriptor: a pipe, a terminal or a file, blocking or
// not. Each piece first waits for room in poll, beside a stop descriptor, so that a reader
// who never reads holds the writer only until the stop descriptor becomes readable.
#pragma once

#include <string_view>

namespace tsg {

enum class WriteEnd {
  Written,  // every byte
  Stopped,  // the stop descriptor became readable first
  NoRoom,   // the descriptor had no room and the caller would not wait
  Failed,   // a write (or the wait for room) failed; errorNumber says why
};

struct WriteOutcome {
  WriteEnd end;
  int errorNumber = 0;
};

// How a write waits for room. A negative stopFd stops nothing.
struct WriteWait {
  int stopFd = -1;
  bool waitForRoom = true;
};

WriteOutcome writeAll(int fd, std::string_view bytes, WriteWait wait);

}  // namespace tsg
