// Splitting compiler output into lines and picking the error lines.
#include "error_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsg {
namespace {

using Lines = std::vector<std::string>;

// Makes owned strings that compare with the expected Lines. The range constructor is needed
// because string_view does not convert to string implicitly.
Lines copies(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

struct SplitCase {
  std::string input;
  Lines pieces;
};

// One newline gives two pieces, so "a\n" ends in an empty one. Empty input is the exception and
// gives no piece.
TEST(SplitAtNewlines, GivesOneMorePieceThanNewlinesAndJoinsBack) {
  // Carriage returns stay in their piece. The explicit length of 5 keeps the zero byte, at which a
  // plain literal would be cut off.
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
    // The newline goes before each piece but the first, so {"a", ""} joins to "a\n" again.
    for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? "\n" : "") + std::string(pieces[i]);
    EXPECT_EQ(joined, c.input);
  }
}

TEST(SplitAtNewlines, PiecesViewTheInputWithoutCopying) {
  std::string output = "one\ntwo";
  std::vector<std::string_view> pieces = splitAtNewlines(output);
  ASSERT_EQ(pieces.size(), 2u);
  // "two" starts 4 bytes in, after "one" and its newline; equal addresses prove that the piece
  // points into output itself.
  EXPECT_EQ(pieces[1].data(), output.data() + 4);
}

// Case and spacing must match exactly, but no digit has to follow TS, and zero or non-ASCII bytes
// around the marker do not matter.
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

// Errors are neither sorted nor merged: equal lines are both kept, and a trailing carriage return
// stays.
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
    EXPECT_EQ(result.numErrors, static_cast<std::int64_t>(c.errors.size()));
  }
}

// The marker at every offset of its line up to 40, past where a search stepping sixteen bytes
// at a time would split it, after filler made of its first and last bytes; with and without a
// newline after it, at the very end of the output or not. Each output holds that one line.
TEST(ErrorLines, FindsTheMarkerAtAnyOffsetAndAtTheVeryEnd) {
  const std::string filler(48, 'S');
  // Nearly the marker several times over: wrong case, cut short, or a space missing.
  const std::string nearMisses = ": error Ts S: error T: errorTS :S";
  for (const std::string& pattern : {filler, nearMisses}) {
    for (std::size_t offset = 0; offset <= 40; ++offset) {
      // Doubling the 33-byte near misses gives 66 bytes, enough for the largest offset of 40.
      const std::string line = (pattern + pattern).substr(0, offset) + ": error TS";
      for (const std::string before : {"", "x\n", "S\n"}) {
        for (const std::string after : {"", "\n", "\nS", "1\n: error T"}) {
          const std::string output = before + line + after;
          // The last suffix puts "1" on the marker's own line, then adds a line whose marker lacks
          // its final S and so must not be reported.
          const std::string expected = after.starts_with("1") ? line + "1" : line;
          EXPECT_EQ(copies(errorLines(output)), Lines{expected}) << output;
        }
      }
    }
  }
}

TEST(ErrorLines, OneLineWithTwoMarkersIsOneErrorLine) {
  const std::string output = "S: error TS: error TS\nb\n: error TS: error TS";
  // The parentheses around Lines keep the macro from splitting its argument at the comma inside
  // the braces.
  EXPECT_EQ(copies(errorLines(output)), (Lines{"S: error TS: error TS", ": error TS: error TS"}));
}

}  // namespace
}  // namespace tsg
