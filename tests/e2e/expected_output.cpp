// The exact texts the check writes.

#include "expected_output.h"

#include <filesystem>

namespace tsg::e2e {

std::string allProgressLines() {
  return progressLines(4);
}

std::string progressLines(int count) {
  // The table holds the lines in the order a complete run writes them, so a count of 2 gives the
  // current-revision line and then the prev checkout. The index is unchecked: count must not
  // exceed 4, and 0 gives an empty text.
  const std::string_view lines[] = {runCurrentLine, checkoutPrevLine, runPreviousLine,
                                    checkoutNextLine};
  std::string text;
  for (int i = 0; i < count; ++i) text += lines[i];
  return text;
}

std::string passLine(std::int64_t delta) {
  return "TSC Strict Mode test passed. Delta: " + std::to_string(delta) + "\n";
}

std::string regressionReport(std::int64_t delta, const std::vector<std::string>& quotedLines) {
  std::string report =
      "TSC Strict Mode regression. " + std::to_string(delta) + " new violations introduced:\n";
  // The order of the list is kept, because the tests compare the whole report as one text.
  for (const std::string& line : quotedLines) report += "- " + line + "\n";
  return report +
         "Please visit https://docs.tsc-strict-guard.dev/strictquorvel for more information.\n";
}

std::string quotedAscii(std::string_view line) {
  std::string quoted = "\"";
  for (char c : line) {
    // The backslash goes in ahead of the character, which is still appended below: a"b comes out
    // as "a\"b" with its outer quotes.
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

// The revision is set between quotes and the status stands bare, both copied in without escaping.
std::string compilerFailureLine(std::string_view revision, std::string_view status) {
  return failureLine(
      "CompilerFailure {command = \"yarn\", arguments = [\"run\",\"tsc\",\"--strict\"], "
      "revision = \"" +
      std::string(revision) + "\", status = " + std::string(status) + "}");
}

}  // namespace tsg::e2e
