// The verdict: which current lines stay new violations, and the exact bytes and exit
// status of the pass line and the regression report, captured from the real descriptors.
#include "verdict.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure.h"
#include "quoted_line.h"
#include "std_streams.h"

namespace tsg {
namespace {

using Lines = std::vector<ErrorLine>;

// Copies the lines into owning strings so that EXPECT_EQ compares and prints them by text. Which
// of two equal lines survived is lost here; sameOccurrences checks that.
std::vector<std::string> texts(const Lines& lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}

// One row for NewViolations.Cases. The previous lines come before the current ones, matching the
// argument order of newViolations; VerdictCase below has them the other way round.
struct ViolationCase {
  const char* name;
  Lines previous;
  Lines current;
  // Surviving texts in the order of the current list. Neighbours reveal which duplicate went:
  // cancelling A from A, B, A must leave B, A, while dropping the last A would leave A, B.
  std::vector<std::string> expected;
};

// In the last row, previous B, A, B cancels the A and the first two Bs of A, B, C, B, B, which
// leaves C and the final B.
const ViolationCase violationCases[] = {
    {"second equal line is new", {"A"}, {"A", "A"}, {"A"}},
    {"unmatched previous line cancels nothing", {"A"}, {"B", "C"}, {"B", "C"}},
    {"first occurrence is the one cancelled", {"A"}, {"A", "B", "A"}, {"B", "A"}},
    {"repeated previous line cancels once per occurrence", {"A", "A"}, {"A", "B"}, {"B"}},
    {"no previous lines", {}, {"A", "B", "A"}, {"A", "B", "A"}},
    {"no current lines", {"A"}, {}, {}},
    {"trailing carriage return differs", {"x: error TS1"}, {"x: error TS1\r"}, {"x: error TS1\r"}},
    {"blanks differ", {"x: error TS1"}, {"x:  error TS1"}, {"x:  error TS1"}},
    {"letter case differs", {"x: error TS1"}, {"X: error TS1"}, {"X: error TS1"}},
    {"previous order does not matter", {"B", "A", "B"}, {"A", "B", "C", "B", "B"}, {"C", "B"}},
};

TEST(NewViolations, Cases) {
  for (const ViolationCase& c : violationCases) {
    EXPECT_EQ(texts(newViolations(c.previous, c.current)), c.expected) << c.name;
  }
}

// The definition itself: a copy of the current lines, each previous line erasing the first
// equal element.
Lines referenceNewViolations(const Lines& previous, const Lines& current) {
  // Works on a copy because the search below shrinks the list, and callers still compare against
  // the untouched current lines.
  Lines remaining = current;
  for (ErrorLine line : previous) {
    // The search restarts at the front for each previous line, so a repeated one cancels the next
    // occurrence still left. With previous A, A and current A, B, the first A is erased, the
    // second finds nothing, and B remains.
    auto found = std::find(remaining.begin(), remaining.end(), line);
    // Erasing at end() would be undefined, so an unmatched previous line is skipped. Erasing keeps
    // the order of the rest.
    if (found != remaining.end()) remaining.erase(found);
  }
  return remaining;
}

// Random lines over a few values, each stored separately, so that equal lines are
// distinct occurrences and the result can be compared by position, not only by text.
std::vector<std::string> randomLines(std::mt19937& random) {
  // With six values and up to eight lines a side, duplicates and matches are frequent. "A\r" and
  // "a" are near misses of "A" that must not cancel it.
  static const char* const alphabet[] = {"A", "B", "C", "A\r", "a", ""};
  std::uniform_int_distribution<size_t> length(0, 8);
  // The distribution includes both ends, hence the minus one: six entries give indices 0 to 5.
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  std::vector<std::string> lines(length(random));
  for (std::string& line : lines) line = alphabet[pick(random)];
  return lines;
}

// Same occurrences of the current list, in the same order, not merely equal texts.
testing::AssertionResult sameOccurrences(const Lines& actual, const Lines& expected) {
  // The loop below indexes both lists up to the expected size, so differing sizes must return
  // first.
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << actual.size() << " lines instead of " << expected.size();
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    // Comparing addresses tells equal texts apart, which works only if both lists come from the
    // same current store. Empty lines are covered too, since each string in the store has its own
    // address.
    if (actual[i].data() != expected[i].data() || actual[i].size() != expected[i].size()) {
      return testing::AssertionFailure()
             << "line " << i << " is \"" << actual[i] << "\" instead of \"" << expected[i] << "\"";
    }
  }
  return testing::AssertionSuccess();
}

TEST(NewViolations, AgreesWithTheDefinitionOnRandomInputs) {
  // The fixed seed repeats the same sequence of rounds with a given standard library, so a
  // reported round number can be run again.
  std::mt19937 random(20240611);
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> previousStore = randomLines(random);
    std::vector<std::string> currentStore = randomLines(random);
    // The lines refer to characters in the stores, so both stores must stay alive and unchanged
    // until the comparison is done.
    Lines previous(previousStore.begin(), previousStore.end());
    Lines current(currentStore.begin(), currentStore.end());

    Lines expected = referenceNewViolations(previous, current);
    Lines actual = newViolations(previous, current);
    ASSERT_TRUE(sameOccurrences(actual, expected)) << "round " << round;
  }
}

// Line number `value` of a run: distinct values give distinct texts, value 0 the empty line.
std::string lineOfValue(std::uint32_t value) {
  if (value == 0) return "";
  return "src/f" + std::to_string(value) + ".ts(1,1): error TS7006: 'x' is 'any'.";
}

// `count` lines, each stored separately, with values drawn from [first, first + values).
std::vector<std::string> linesOverValues(std::mt19937& random, size_t count, std::uint32_t first,
                                         std::uint32_t values) {
  // The upper end is inclusive, hence the minus one. The number of values must be at least 1, or
  // the range would be inverted; callers add 1 to their random size for this reason.
  std::uniform_int_distribution<std::uint32_t> pick(first, first + values - 1);
  std::vector<std::string> lines(count);
  for (std::string& line : lines) line = lineOfValue(pick(random));
  return lines;
}

// From 0 to `most`, small sizes as often as large ones on a logarithmic scale.
size_t logUniform(std::mt19937& random, size_t most) {
  std::uniform_real_distribution<double> exponent(0.0, std::log2(static_cast<double>(most) + 1));
  // The power is at least 1, so subtracting 1 after truncation cannot wrap below 0. An exponent of
  // 3.5 gives about 11.3, truncated to 11, and the result is 10. Sizes 0, 1 to 2, 3 to 6 and 7 to
  // 14 are about equally likely, and the minimum catches rounding at the top.
  return std::min(most, static_cast<size_t>(std::exp2(exponent(random))) - 1);
}

// The result points into the store, so pass a named vector that outlives it, or use the result
// within the same expression.
Lines viewsOf(const std::vector<std::string>& store) {
  return Lines(store.begin(), store.end());
}

// Up to thousands of lines and of distinct values on each side, far past the smallest
// tables: the current values run from the same pool as the previous ones through a
// partial overlap to none shared at all.
TEST(NewViolations, AgreesWithTheDefinitionOnManyDistinctValues) {
  std::mt19937 random(20250107);
  // The reference scans the remaining lines for each previous line, so its cost grows with the
  // product of both sizes, up to millions of comparisons a round.
  constexpr size_t mostLines = 3000;
  constexpr std::uint32_t mostValues = 5000;
  for (int round = 0; round < 500; ++round) {
    const auto previousValues = static_cast<std::uint32_t>(logUniform(random, mostValues - 1) + 1);
    const auto currentValues = static_cast<std::uint32_t>(logUniform(random, mostValues - 1) + 1);
    // 0: the same pool; previousValues and beyond: nothing shared.
    std::uniform_int_distribution<std::uint32_t> shift(0, previousValues);
    // Previous values lie in [0, previousValues) and current ones start here. With 10 previous
    // values, a start of 7 and 5 current values, the current side draws from 7 to 11 and can share
    // only 7, 8 and 9.
    const std::uint32_t currentFirst = shift(random);
    std::vector<std::string> previousStore =
        linesOverValues(random, logUniform(random, mostLines), 0, previousValues);
    std::vector<std::string> currentStore =
        linesOverValues(random, logUniform(random, mostLines), currentFirst, currentValues);
    Lines previous = viewsOf(previousStore);
    Lines current = viewsOf(currentStore);

    ASSERT_TRUE(sameOccurrences(newViolations(previous, current),
                                referenceNewViolations(previous, current)))
        << "round " << round << ": " << previous.size() << " previous lines over " << previousValues
        << " values, " << current.size() << " current lines over " << currentValues
        << " values from " << currentFirst;
  }
}

// The shapes of a first report: a clean previous run, or one that shares nothing.
TEST(NewViolations, EveryCurrentLineIsNewWhenNoPreviousLineMatches) {
  std::mt19937 random(17);
  for (size_t distinct : {17, 100, 1000, 4000}) {
    std::vector<std::string> currentStore;
    // Starting at 1 leaves out the empty line and makes every line distinct, so nothing can cancel
    // by accident.
    for (std::uint32_t value = 1; value <= distinct; ++value) {
      currentStore.push_back(lineOfValue(value));
    }
    // Shuffling shows that the result keeps input order and not some sorted order. It must come
    // before the views are taken, because swapping strings can move their characters.
    std::shuffle(currentStore.begin(), currentStore.end(), random);
    Lines current = viewsOf(currentStore);
    EXPECT_TRUE(sameOccurrences(newViolations({}, current), current))
        << distinct << ", none before";

    std::vector<std::string> previousStore;
    for (std::uint32_t value = 1; value <= distinct / 2; ++value) {
      // Shifted past the current values: for 17 distinct lines the previous run holds values 18 to
      // 25, while the current one holds 1 to 17.
      previousStore.push_back(lineOfValue(value + static_cast<std::uint32_t>(distinct)));
    }
    EXPECT_TRUE(sameOccurrences(newViolations(viewsOf(previousStore), current), current))
        << distinct << ", " << previousStore.size() << " others before";
  }
}

TEST(CancelTableCapacity, IsTheSmallestPowerOfTwoHoldingTwiceTheLines) {
  // No lines still get the minimum of 16 slots.
  EXPECT_EQ(cancelTableCapacity(0), 16u);
  EXPECT_EQ(cancelTableCapacity(8), 16u);
  // Twice 9 is 18, which no longer fits in 16, so the capacity doubles; 8 lines fill the bound
  // exactly.
  EXPECT_EQ(cancelTableCapacity(9), 32u);
  // Two million rounds up to 2,097,152, which is 2 to the power 21.
  EXPECT_EQ(cancelTableCapacity(1'000'000), size_t{1} << 21);
  EXPECT_EQ(cancelTableCapacity(size_t{1} << 20), size_t{1} << 21);
  EXPECT_EQ(cancelTableCapacity((size_t{1} << 20) + 1), size_t{1} << 22);
}

// Near the top of size_t, twice the lines would wrap to a small number, and rounding up
// to a power of two would wrap to 0: every answer either holds twice the lines or is a
// refusal, and once refused, every larger count is refused too.
TEST(CancelTableCapacity, NeverWrapsAndRefusesWhatCannotBeAddressed) {
  bool refused = false;
  for (int bit = 0; bit < std::numeric_limits<size_t>::digits; ++bit) {
    const size_t power = size_t{1} << bit;
    // Tries each power of two and its neighbours, where rounding changes. Apart from the overlap
    // among the first few small values the counts never decrease, which the check on refused
    // relies on.
    for (size_t lines : {power - 1, power, power + 1}) {
      try {
        const size_t capacity = cancelTableCapacity(lines);
        EXPECT_FALSE(refused) << lines << " lines get a table after a smaller count did not";
        EXPECT_TRUE(std::has_single_bit(capacity)) << lines << " lines: " << capacity;
        // Halving the capacity avoids computing twice the lines, which could itself wrap and let a
        // wrong answer pass.
        EXPECT_GE(capacity / 2, lines) << lines << " lines: " << capacity;
        EXPECT_GE(capacity, 16u) << lines << " lines: " << capacity;
      } catch (const std::bad_alloc&) {
        refused = true;
      }
    }
  }
  // Shows that the loop really reached counts that are refused; otherwise the ordering check above
  // would have had nothing to test.
  EXPECT_TRUE(refused);
  EXPECT_THROW(cancelTableCapacity(std::numeric_limits<size_t>::max()), std::bad_alloc);
  // This count is the top bit alone, the smallest whose double wraps to exactly 0.
  EXPECT_THROW(cancelTableCapacity(std::numeric_limits<size_t>::max() / 2 + 1), std::bad_alloc);
}

// What one call wrote on the process's descriptors 1 and 2, and how it ended.
struct Captured {
  std::string out;
  std::string err;
  // Empty when the call returned without raising ExitRequest, which is distinct from a requested
  // status of 0.
  std::optional<int> exitStatus;
};

// A file without a name: it is unlinked as soon as it is open and lives only through its
// descriptors, so nothing is left behind even if a test aborts. Copying is disabled because each
// object closes its descriptor.
class TempFile {
 public:
  TempFile() {
    // mkostemp replaces the X characters in place, so the name must be a writable array.
    char name[] = "/tmp/tsg-verdict-test-XXXXXX";
    fd_ = ::mkostemp(name, O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("mkostemp failed");
    ::unlink(name);
  }
  ~TempFile() { ::close(fd_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  std::string contents() const {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    ssize_t got;
    // A descriptor made by dup2 shares its file offset with fd_, so after writing, that offset
    // stands at the end and a plain read would return nothing. pread takes its own offset and
    // starts from 0.
    while ((got = ::pread(fd_, buffer, sizeof buffer, offset)) > 0) {
      text.append(buffer, static_cast<size_t>(got));
      offset += got;
    }
    return text;
  }

 private:
  int fd_;
};

// Points descriptor `target` at `replacement` until destroyed.
class Redirect {
 public:
  // The initialiser duplicates the original descriptor before dup2 overwrites the target; in the
  // other order the original would be lost. The saved copy is close-on-exec, so it does not leak
  // into programs started meanwhile.
  Redirect(int target, int replacement)
      : target_(target), saved_(::fcntl(target, F_DUPFD_CLOEXEC, 0)) {
    ::dup2(replacement, target_);
  }
  ~Redirect() {
    ::dup2(saved_, target_);
    ::close(saved_);
  }
  // A copy would restore the target and close the saved descriptor a second time.
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int target_;
  int saved_;
};

// What the check's stdout buffer holds goes out to wherever standard output points now.
void flushStdout() {
  EXPECT_TRUE(flushStandardStreams(FinalFlush::Waiting));
}

Captured capture(const std::function<void()>& body) {
  TempFile out, err;
  Captured captured;
  flushStdout();
  {
    Redirect stdoutToFile(STDOUT_FILENO, out.fd());
    Redirect stderrToFile(STDERR_FILENO, err.fd());
    try {
      body();
    } catch (const ExitRequest& request) {
      captured.exitStatus = request.status;
    } catch (...) {
      flushStdout();
      throw;
    }
    flushStdout();
  }
  captured.out = out.contents();
  captured.err = err.contents();
  return captured;
}

TSCResult resultOf(Lines lines) {
  TSCResult result;
  // The count is taken before the move on the next statement, which leaves the parameter without
  // its lines.
  result.numErrors = static_cast<std::int64_t>(lines.size());
  result.errors = std::move(lines);
  return result;
}

constexpr const char* lineA =
    "src/a.ts(1,5): error TS7006: Parameter 'x' implicitly has an 'any' type.";
// The double quotes here, and the backslash and carriage return in lineC, make the report's
// escaping visible in the expected bytes.
constexpr const char* lineB = "src/b.ts(2,1): error TS2322: Type \"s\" is not assignable.";
constexpr const char* lineC = "src/c\\d.ts(3,9): error TS2531: Object is possibly 'null'.\r";
// Closes every regression report. It must stay above verdictCases, whose rows use it: objects in
// one file are initialised in order of definition.
const std::string moreInfo =
    "Please visit https://docs.tsc-strict-guard.dev/strictquorvel for more information.\n";

// The current lines come first, matching compareResults and unlike ViolationCase. Each row expects
// output on one stream and nothing on the other.
struct VerdictCase {
  const char* name;
  Lines current;
  Lines previous;
  std::string out;
  std::string err;
  int exitStatus;
};

// The delta of the counts decides, not whether new lines exist. Current A, B against previous A, A
// has B as new, yet 2 - 2 is 0 and passes. Current B, C against previous A gives 2 - 1 = 1, so it
// fails and lists both lines.
const VerdictCase verdictCases[] = {
    {"both empty", {}, {}, "TSC Strict Mode test passed. Delta: 0\n", "", 0},
    {"equal counts with different lines pass",
     {lineB},
     {lineA},
     "TSC Strict Mode test passed. Delta: 0\n",
     "",
     0},
    {"fewer errors pass with a negative delta",
     {lineA},
     {lineA, lineB, lineC},
     "TSC Strict Mode test passed. Delta: -2\n",
     "",
     0},
    {"repeated previous lines outweigh a new one",
     {lineA, lineB},
     {lineA, lineA},
     "TSC Strict Mode test passed. Delta: 0\n",
     "",
     0},
    {"delta 1 with two listed lines",
     {lineB, lineC},
     {lineA},
     "",
     "TSC Strict Mode regression. 1 new violations introduced:\n"
     "- \"src/b.ts(2,1): error TS2322: Type \\\"s\\\" is not assignable.\"\n"
     "- \"src/c\\\\d.ts(3,9): error TS2531: Object is possibly 'null'.\\r\"\n" +
         moreInfo,
     1},
    {"the later of two equal lines is listed",
     {lineA, lineA},
     {lineA},
     "",
     "TSC Strict Mode regression. 1 new violations introduced:\n"
     "- \"src/a.ts(1,5): error TS7006: Parameter 'x' implicitly has an 'any' type.\"\n" +
         moreInfo,
     1},
    {"no previous lines list every current line",
     {lineC, lineA},
     {},
     "",
     "TSC Strict Mode regression. 2 new violations introduced:\n"
     "- \"src/c\\\\d.ts(3,9): error TS2531: Object is possibly 'null'.\\r\"\n"
     "- \"src/a.ts(1,5): error TS7006: Parameter 'x' implicitly has an 'any' type.\"\n" +
         moreInfo,
     1},
};

TEST(CompareResults, WritesTheVerdictAndEndsWithItsStatus) {
  for (const VerdictCase& c : verdictCases) {
    TSCResult current = resultOf(c.current);
    TSCResult previous = resultOf(c.previous);
    Captured captured = capture([&] { compareResults(current, previous); });
    EXPECT_EQ(captured.out, c.out) << c.name;
    EXPECT_EQ(captured.err, c.err) << c.name;
    // An empty optional never equals a number, so a passing verdict must also raise ExitRequest,
    // with status 0, and not merely return.
    EXPECT_EQ(captured.exitStatus, c.exitStatus) << c.name;
  }
}

TEST(CompareResults, HeaderStatesTheDeltaNotTheNumberOfListedLines) {
  // Three new lines, but the count grew by one: the header says 1, three lines follow.
  TSCResult current = resultOf({"x: error TS1", "y: error TS2", "z: error TS3"});
  TSCResult previous = resultOf({"p: error TS1", "q: error TS2"});
  Captured captured = capture([&] { compareResults(current, previous); });
  EXPECT_EQ(captured.err,
            "TSC Strict Mode regression. 1 new violations introduced:\n"
            "- \"x: error TS1\"\n- \"y: error TS2\"\n- \"z: error TS3\"\n" +
                moreInfo);
  EXPECT_EQ(captured.out, "");
  EXPECT_EQ(captured.exitStatus, 1);
}

TEST(CompareResults, FailedWriteOnStandardErrorEndsTheReport) {
  // Writing to a descriptor opened read-only fails with EBADF, which gives a predictable write
  // error.
  int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  std::optional<IOFailure> failure;
  bool exitRequested = false;
  {
    // The inner block restores standard error before the expectations run, so that their messages
    // can be written.
    Redirect stderrUnwritable(STDERR_FILENO, readOnly);
    try {
      // One line against none gives a delta of 1, which takes the path that reports on standard
      // error.
      compareResults(resultOf({"x: error TS1"}), resultOf({}));
    } catch (const IOFailure& raised) {
      failure = raised;
    } catch (const ExitRequest&) {
      exitRequested = true;
    }
  }
  ::close(readOnly);
  // The write error must replace the exit request; a status of 1 here would hide that the report
  // was not written.
  EXPECT_FALSE(exitRequested);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->stream, stderrStream);
  EXPECT_EQ(failure->errorNumber, EBADF);
}

struct ViolationLineCase {
  std::string line;
  std::string written;
};

TEST(AppendViolation, AddsBulletQuotedLineAndNewline) {
  const ViolationLineCase cases[] = {
      {"", "- \"\"\n"},
      {"a.ts(1,1): error TS1005: ';' expected.", "- \"a.ts(1,1): error TS1005: ';' expected.\"\n"},
      {std::string("x: error TS1 \xc3\xa9\x0e"
                   "H\0"
                   "5",
                   19),
       "- \"x: error TS1 \\195\\169\\SO\\&H\\NUL5\"\n"},
  };
  std::string report = "header\n";
  std::string expected = report;
  for (const ViolationLineCase& c : cases) {
    appendViolation(report, c.line);
    expected += c.written;
    EXPECT_EQ(report, expected);
  }
}

}  // namespace
}  // namespace tsg
