// Splitting compiler output into lines and picking the error lines.
#include "error_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsg {
namespace {

using Lines = std::vector<std::string>;

// Runs tables of raw compiler output through splitAtNewlines, isErrorLine and resultFromOutput and
// compares what comes back with literal lists. The split pieces and the error lines are views, so
// copies turns them into owned strings for the comparison, and the text they came from must stay
// alive until then.
Lines copies(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

struct SplitCase {
  std::string input;
  Lines pieces;
};

TEST(SplitAtNewlines, GivesOneMorePieceThanNewlinesAndJoinsBack) {
  // Empty input is the exception to the count in the test's name: it has no newline and gives no
  // piece, while "a\n" has one newline and gives two. The input with a NUL is built with its
  // length, as a bare literal would end at the NUL.
  const SplitCase cases[] = {
      {"", {}},
      {"\n", {"", ""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"a\nb", {"a", "b"}},
      {"\n\na\r\n", {"", "", "a\r", ""}},
      {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string_view> pieces = splitAtNewlines(c.input);
    EXPECT_EQ(copies(pieces), c.pieces) << "input: " << c.input;
    std::string joined;
    // The newline goes before each piece but the first, so the pieces "a" and "" join to "a\n".
    for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? "\n" : "") + std::string(pieces[i]);
    EXPECT_EQ(joined, c.input);
  }
}

TEST(SplitAtNewlines, PiecesViewTheInputWithoutCopying) {
  std::string output = "one\ntwo";
  std::vector<std::string_view> pieces = splitAtNewlines(output);
  ASSERT_EQ(pieces.size(), 2u);
  // "two" starts at offset 4, after "one" and its newline; a copied piece would have another
  // address.
  EXPECT_EQ(pieces[1].data(), output.data() + 4);
}

TEST(IsErrorLine, NeedsTheExactMarkerBytes) {
  const std::pair<std::string, bool> cases[] = {
      {": error TS", true},
      {": error TS2322", true},
      {"a.ts(1,1): error TS7006: x", true},
      {"x: error TS1 and : error TS2", true},
      {": Error TS1", false},
      {": error ts1", false},
      {": error Ts1", false},
      {":  error TS1", false},
      {":\terror TS1", false},
      {" error TS1", false},
      {": error T", false},
      {"", false},
      {std::string("\xff\x00: error TS1\x80", 14), true},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(isErrorLine(line), expected) << line;
}

struct ResultCase {
  std::string output;
  Lines errors;
};

TEST(ResultFromOutput, KeepsErrorLinesInOrderUnchanged) {
  const ResultCase cases[] = {
      {"", {}},
      {"\n", {}},
      {"yarn run v1\n$ tsc --strict\nDone\n", {}},
      {"a: error TS1 x", {"a: error TS1 x"}},
      {"a: error TS1\r\nb\n", {"a: error TS1\r"}},
      {"a: error TS1\nb\na: error TS1\n", {"a: error TS1", "a: error TS1"}},
      {"z: error TS2\na: error TS1\n", {"z: error TS2", "a: error TS1"}},
      {std::string("\x80\x00\xe9: error TS5\n", 15), {std::string("\x80\x00\xe9: error TS5", 14)}},
  };
  for (const ResultCase& c : cases) {
    TSCResult result = resultFromOutput(c.output, nullptr);
    EXPECT_EQ(copies(result.errors), c.errors) << c.output;
    // Repeated error lines count separately, so the case with the same line twice expects 2.
    EXPECT_EQ(result.numErrors, static_cast<std::int64_t>(c.errors.size()));
  }
}

}  // namespace
}  // namespace tsg
