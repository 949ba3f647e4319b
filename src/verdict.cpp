// The verdict: only the error counts decide; a regression lists the current lines that
// no previous line cancels, then points to the documentation.
#include "verdict.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "failure.h"
#include "quoted_line.h"
#include "std_streams.h"

namespace tsg {

namespace {

constexpr int passStatus = 0;
constexpr int regressionStatus = 1;

// The report's lines go out in batches of about this size: a write (and a wait for room)
// for each of a million lines would cost more than the rest of the report.
constexpr std::size_t reportBatchSize = std::size_t{64} << 10;

// Decimal, with a minus sign when negative, as every verdict line writes its number.
std::string intFormat(std::int64_t value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 characters hold every 64-bit value
  return std::string(digits, end);
}

}  // namespace

namespace {

constexpr std::size_t smallestCapacity = 16;

// One value of the previous lines and how many of them are still to cancel a current line.
struct Slot {
  std::size_t hash = 0;
  ErrorLine line;
  bool used = false;
  std::size_t count = 0;
};

// How many lines of each previous value are left to cancel, in one flat open-addressing
// table: a probe reads one slot, and a line's bytes are compared only when the stored hash
// matches, so a million lines cost about one cache miss each. Only the previous lines are
// ever put in, so at least half the slots stay empty and every probe, for a line of either
// run, ends at its value or at an empty slot.
class UncancelledLines {
 public:
  explicit UncancelledLines(const std::vector<ErrorLine>& lines)
      : slots_(cancelTableCapacity(lines.size())), mask_(slots_.size() - 1) {
    for (ErrorLine line : lines) add(line);
  }

  // Takes one equal line off the count; false when none is left. Never adds a value.
  bool cancel(ErrorLine line) {
    Slot& slot = slotFor(line, hashOf(line));
    if (slot.count == 0) return false;  // an empty slot counts nothing
    --slot.count;
    return true;
  }

 private:
  static std::size_t hashOf(ErrorLine line) { return std::hash<std::string_view>{}(line); }

  void add(ErrorLine line) {
    const std::size_t hash = hashOf(line);
    Slot& slot = slotFor(line, hash);
    if (!slot.used) slot = Slot{hash, line, true, 0};
    ++slot.count;
  }

  // The slot holding this value, or the empty one where it would go.
  Slot& slotFor(ErrorLine line, std::size_t hash) {
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (!slot.used || (slot.hash == hash && slot.line == line)) return slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_;
};

}  // namespace

std::size_t cancelTableCapacity(std::size_t previousLines) {
  // Twice the lines must not wrap, and rounding up to a power of two must stay within what
  // an array of slots can span; both are checked against the same bound.
  constexpr std::size_t slotsAddressable =
      static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(Slot);
  if (previousLines > slotsAddressable / 2) throw std::bad_alloc();
  const std::size_t capacity = std::bit_ceil(std::max(smallestCapacity, previousLines * 2));
  if (capacity > slotsAddressable) throw std::bad_alloc();
  return capacity;
}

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
  std::string batch;
  for (ErrorLine line : violations) {
    appendViolation(batch, line);
    if (batch.size() >= reportBatchSize) putStderr(std::exchange(batch, {}));
  }
  putStderr(batch);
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
