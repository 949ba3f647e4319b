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

// Two input bytes make one line, a 16-bit code: its top four bits give the length (0 to 15),
// its low twelve bits the letters 'a' and 'b' (past the twelfth, 'a'). That is 20479 distinct
// lines, more than the largest table an input of a few thousand bytes gets, yet short lines
// repeat often and many lines differ from another by one letter or are its prefix.
std::string lineOf(std::uint16_t code) {
  const std::size_t length = code >> 12;
  const unsigned letters = code & 0x0FFF;
  std::string line;
  for (std::size_t at = 0; at < length; ++at) line.push_back((letters >> at) & 1 ? 'b' : 'a');
  return line;
}

std::uint16_t codeAt(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Each line in its own string, so that equal lines sit at different addresses and only their
// bytes can make them equal.
struct Lines {
  std::vector<std::string> storage;
  std::vector<ErrorLine> previous;
  std::vector<ErrorLine> current;
};

// The first two bytes say how many of the following lines are previous ones; the rest are
// current. A last odd byte is left out.
Lines linesOf(const std::uint8_t* data, std::size_t size) {
  Lines lines;
  if (size < 2) return lines;
  const std::size_t lineCount = (size - 2) / 2;
  const std::size_t previousCount = codeAt(data) % (lineCount + 1);
  lines.storage.reserve(lineCount);  // the views below must not move
  for (std::size_t index = 0; index < lineCount; ++index) {
    const std::string& line = lines.storage.emplace_back(lineOf(codeAt(data + 2 + 2 * index)));
    (index < previousCount ? lines.previous : lines.current).push_back(line);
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
