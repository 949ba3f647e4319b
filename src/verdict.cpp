// The verdict: only the error counts decide; a regression lists the current lines that
// no previous line cancels, then points to the documentation.
#include "verdict.h"

#include <charconv>
#include <functional>
#include <string>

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

namespace {

// How many lines of each value are left to cancel, in one flat open-addressing table: a
// probe reads one slot, and a line's bytes are compared only when the stored hash matches,
// so a million lines cost about one cache miss each.
class UncancelledLines {
 public:
  explicit UncancelledLines(const std::vector<ErrorLine>& lines) {
    std::size_t capacity = 16;
    while (capacity < lines.size() * 2) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    for (ErrorLine line : lines) ++slotFor(line).count;
  }

  // Takes one equal line off the count; false when none is left.
  bool cancel(ErrorLine line) {
    Slot& slot = slotFor(line);
    if (slot.count == 0) return false;
    --slot.count;
    return true;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    ErrorLine line;
    bool used = false;
    std::size_t count = 0;
  };

  // The slot of this value: the one holding it, or the empty one where it belongs.
  Slot& slotFor(ErrorLine line) {
    std::size_t hash = std::hash<std::string_view>{}(line);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (!slot.used) {
        slot = Slot{hash, line, true, 0};
        return slot;
      }
      if (slot.hash == hash && slot.line == line) return slot;
    }
  }

  std::vector<Slot> slots_;  // at most half full, so probes stay short
  std::size_t mask_ = 0;
};

}  // namespace

std::vector<ErrorLine> newViolations(const std::vector<ErrorLine>& previous,
                                     const std::vector<ErrorLine>& current) {
  // Each previous line cancels one equal current line, the earliest one not yet cancelled;
  // counting the previous lines per value gives that in one pass over the current lines.
  UncancelledLines uncancelled(previous);
  std::vector<ErrorLine> violations;
  violations.reserve(current.size());
  for (ErrorLine line : current) {
    if (!uncancelled.cancel(line)) violations.push_back(line);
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
