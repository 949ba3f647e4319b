// The compiler run: "yarn run tsc --strict" in the project directory, both output pipes
// drained to their end at once, the child always released, the standard output reduced
// to a TSCResult. A run that ended badly fails instead of counting (see runTSC).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "child_process.h"
#include "failure.h"

namespace tsg {

inline constexpr std::string_view yarnProgram = "yarn";

// The same description for both runs.
const ProcessSpec& tscConfig();

// A read from one of the compiler's pipes failed.
struct PipeReadFailure {
  IOFailure readFailure;
  ProcessSpec command;
};

// The compiler run gave nothing that could be counted: it ended badly without printing an
// error line, was cut short, or could not run what it was to run.
struct CompilerFailure {
  std::string command;
  std::vector<std::string> arguments;
  Revision revision;
  int status;  // minus the signal number when a signal ended it
  // What it wrote last on each stream, which tells why; shown before the failure line
  // (tsc writes its diagnostics on standard output, yarn its complaints on standard error).
  std::string stdoutTail;
  std::string stderrTail;
};

// How much of each of the compiler's streams a CompilerFailure keeps.
inline constexpr std::size_t failureTailSize = std::size_t{64} << 10;

// chdir, repeated while it fails with EINTR. Raises IOFailure naming the directory.
void changeWorkingDirectory(const PathValue& directory);

}  // namespace tsg
