// Writes on the check's own standard streams, raising stream failures.
#include "std_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "failure.h"

namespace tsg {

void putStdout(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    int error = errno;
    std::clearerr(stdout);
    raiseStreamFailure(stdoutStream, op::writeBuffer, error);
  }
}

void putStderr(std::string_view text) {
  // Standard error is unbuffered: write straight to the descriptor, whole.
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0) {
      int error = errno;
      if (error == EINTR) continue;
      raiseStreamFailure(stderrStream, op::writeCharacter, error);
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void flushStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace tsg
