// The exact texts the check writes.

#include "expected_output.h"

#include <filesystem>

namespace tsg::e2e {

std::string allProgressLines() {
  return std::string(runCurrentLine) + std::string(checkoutPrevLine) +
         std::string(runPreviousLine) + std::string(checkoutNextLine);
}

std::string passLine(std::int64_t delta) {
  return "TSC Strict Mode test passed. Delta: " + std::to_string(delta) + "\n";
}

std::string regressionReport(std::int64_t delta, const std::vector<std::string>& quotedLines) {
  std::string report =
      "TSC Strict Mode regression. " + std::to_string(delta) + " new violations introduced:\n";
  for (const std::string& line : quotedLines) report += "- " + line + "\n";
  return report +
         "Please visit https://docs.tsc-strict-guard.dev/strictquorvel for more information.\n";
}

std::string quotedAscii(std::string_view line) {
  std::string quoted = "\"";
  for (char c : line) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string binaryName() {
  return std::filesystem::path(TSG_BINARY).filename().string();
}

std::string failureLine(std::string_view program, std::string_view description) {
  return std::string(program) + ": " + std::string(description) + "\n";
}

std::string failureLine(std::string_view description) {
  return failureLine(binaryName(), description);
}

}  // namespace tsg::e2e
