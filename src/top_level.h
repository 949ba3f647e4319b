// The top-level handler: every run ends here. It flushes the standard streams, then ends
// the process with an exit request's status, by SIGINT after an interrupt, or with status
// 1 after one line "<program>: <description>" on standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "checkout.h"
#include "compiler_run.h"
#include "failure.h"
#include "line_encoding.h"

namespace tsg {

[[noreturn]] void topLevelHandler(const char* argv0, void (*body)());

// argv[0] after its last "/"; empty when there is no argv[0].
std::string programName(const char* argv0);

std::u32string describe(const IOFailure& failure);
std::u32string describe(const CheckoutFailure& failure);
std::u32string describe(const PipeReadFailure& failure);
std::u32string describe(const CompilerFailure& failure);

// The whole failure line, in the locale's character set.
std::string failureLine(std::string_view program, std::u32string_view description,
                        const char* codeset);

}  // namespace tsg
