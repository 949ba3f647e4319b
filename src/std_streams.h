// Writes on the check's own standard output and standard error. Standard output goes
// through stdio's buffer (line-buffered on a terminal, fully buffered otherwise);
// standard error is unbuffered. A failed write raises a stream failure.
#pragma once

#include <string_view>

namespace tsg {

void putStdout(std::string_view text);
void putStderr(std::string_view text);
// Flushes stdio's buffers; failures are ignored (the data is lost).
void flushStandardStreams();

}  // namespace tsg
