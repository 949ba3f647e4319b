// The compiler run: "yarn run tsc --strict" in the project directory, both output pipes
// drained to their end at once, the child always released, the standard output reduced
// to a TSCResult. Exit status and standard error are collected and then ignored.
#pragma once

#include <string_view>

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

// chdir, repeated while it fails with EINTR. Raises IOFailure naming the directory.
void changeWorkingDirectory(const PathValue& directory);

}  // namespace tsg
