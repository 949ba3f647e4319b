// Fuzz target for the new violations: they are what cancelling, for each previous line in turn,
// the first equal current line leaves, whatever the order of the previous lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"
#include "verdict.h"

namespace tsg {
namespace {

// One input byte makes one line of up to three letters 'a' and 'b': only 15 distinct lines, so
// repeats, and lines that differ by one letter, come often.
std::string lineOf(unsigned char code) {
  const std::size_t length = code >> 6;
  std::string line;
  for (std::size_t at = 0; at < length; ++at) line.push_back((code >> at) & 1 ? 'b' : 'a');
  return line;
}

// Each line in its own string, so that equal lines sit at different addresses and only their
// bytes can make them equal.
struct Lines {
  std::vector<std::string> storage;
  std::vector<ErrorLine> previous;
  std::vector<ErrorLine> current;
};

// The first byte says how many of the following lines are previous ones; the rest are current.
Lines linesOf(const std::uint8_t* data, std::size_t size) {
  Lines lines;
  if (size == 0) return lines;
  const std::size_t lineCount = size - 1;
  const std::size_t previousCount = data[0] % (lineCount + 1);
  lines.storage.reserve(lineCount);  // the views below must not move
  for (std::size_t at = 1; at < size; ++at) {
    const std::string& line = lines.storage.emplace_back(lineOf(data[at]));
    (at <= previousCount ? lines.previous : lines.current).push_back(line);
  }
  return lines;
}

std::vector<ErrorLine> cancelledOneByOne(const std::vector<ErrorLine>& previous,
                                         const std::vector<ErrorLine>& current) {
  std::vector<ErrorLine> remaining = current;
  for (const ErrorLine line : previous) {
    const auto equal = std::find(remaining.begin(), remaining.end(), line);
    if (equal != remaining.end()) remaining.erase(equal);
  }
  return remaining;
}

// Equal as views, not only as bytes: which occurrence of a repeated line stays matters.
bool sameViews(const std::vector<ErrorLine>& left, const std::vector<ErrorLine>& right) {
  return std::equal(
      left.begin(), left.end(), right.begin(), right.end(),
      [](ErrorLine a, ErrorLine b) { return a.data() == b.data() && a.size() == b.size(); });
}

}  // namespace
}  // namespace tsg

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tsg::Lines lines = tsg::linesOf(data, size);
  const std::vector<tsg::ErrorLine> violations = tsg::newViolations(lines.previous, lines.current);
  tsg::require(tsg::sameViews(violations, tsg::cancelledOneByOne(lines.previous, lines.current)),
               "each previous line cancels the first equal current line left");
  tsg::require(static_cast<std::int64_t>(violations.size()) >=
                   static_cast<std::int64_t>(lines.current.size()) -
                       static_cast<std::int64_t>(lines.previous.size()),
               "never fewer new violations than the growth in lines");

  const std::vector<tsg::ErrorLine> reversedPrevious(lines.previous.rbegin(),
                                                     lines.previous.rend());
  tsg::require(tsg::sameViews(tsg::newViolations(reversedPrevious, lines.current), violations),
               "the order of the previous lines does not matter");
  return 0;
}
