// What a fuzz target does when a property fails: names the property on standard error and
// traps, so that libFuzzer keeps the input as a crash artifact.
#pragma once

#include <cstdio>

namespace tsg {

[[noreturn]] inline void propertyFailed(const char* property) {
  std::fprintf(stderr, "property violated: %s\n", property);
  __builtin_trap();
}

inline void require(bool holds, const char* property) {
  if (!holds) propertyFailed(property);
}

}  // namespace tsg
