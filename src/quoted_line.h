// Violation lines: an error line quoted as printable ASCII, and the "- ..." line that
// the regression report holds for it.
#pragma once

#include <string>

#include "check.h"

namespace tsg {

// The line between double quotes, every byte that is not printable ASCII escaped.
std::string showFormat(ErrorLine line);
// Appends "- " + showFormat(line) + "\n", the regression report's line for it.
void appendViolation(std::string& report, ErrorLine line);

}  // namespace tsg
