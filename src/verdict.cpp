// The verdict: only the error counts decide; a regression lists the current lines that
// no previous line cancels, then points to the documentation.
#include "verdict.h"

#include <charconv>
#include <string>
#include <unordered_map>

#include "failure.h"
#include "quoted_line.h"
#include "std_streams.h"

namespace tsg {

namespace {

constexpr int passStatus = 0;
constexpr int regressionStatus = 1;

// Decimal, with a minus sign when negative, as every verdict line writes its number.
std::string intFormat(std::int64_t value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 characters hold every 64-bit value
  return std::string(digits, end);
}

}  // namespace

std::vector<ErrorLine> newViolations(const std::vector<ErrorLine>& previous,
                                     const std::vector<ErrorLine>& current) {
  // Each previous line cancels one equal current line, the earliest one not yet cancelled;
  // counting the previous lines per value gives that in one pass over the current lines.
  std::unordered_map<std::string_view, size_t> uncancelled;
  uncancelled.reserve(previous.size());
  for (ErrorLine line : previous) ++uncancelled[line];

  std::vector<ErrorLine> violations;
  violations.reserve(current.size());
  for (ErrorLine line : current) {
    auto found = uncancelled.find(line);
    if (found != uncancelled.end() && found->second > 0) {
      --found->second;
    } else {
      violations.push_back(line);
    }
  }
  return violations;
}

void printPassed(std::int64_t delta) {
  std::string text(passedPrefix);
  text += intFormat(delta);
  text += '\n';
  putStdout(text);
}

void printRegressionHeader(std::int64_t delta) {
  std::string text(regressionPrefix);
  text += intFormat(delta);
  text += regressionSuffix;
  putStderr(text);
}

void reportViolations(const std::vector<ErrorLine>& violations) {
  for (ErrorLine line : violations) printViolation(line);
  printMoreInfoAndFail();
}

void printMoreInfoAndFail() {
  std::string text("Please visit ");
  text += documentationLink;
  text += " for more information.\n";
  putStderr(text);
  raiseExitRequest(regressionStatus);
}

void compareResults(const TSCResult& current, const TSCResult& previous) {
  std::int64_t delta = current.numErrors - previous.numErrors;
  if (delta <= 0) {
    printPassed(delta);
    raiseExitRequest(passStatus);
  }
  // The header goes out before the (possibly long) comparison of the lines.
  printRegressionHeader(delta);
  reportViolations(newViolations(previous.errors, current.errors));
}

}  // namespace tsg
