// Violation lines: an error line quoted as printable ASCII, and the "- ..." line that
// the regression report writes for it.
#pragma once

#include <string>

#include "check.h"

namespace tsg {

// The line between double quotes, every byte that is not printable ASCII escaped.
std::string showFormat(ErrorLine line);
// Writes "- " + showFormat(line) + "\n" on standard error in one call.
void printViolation(ErrorLine line);

}  // namespace tsg
