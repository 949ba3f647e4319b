// The top-level handler: how each outcome ends the process, and the text of every
// failure description.
#include "top_level.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "failure.h"
#include "interrupt.h"
#include "std_streams.h"

namespace tsg {
namespace {

// Turns UTF-32 text into a narrow string that can be compared with a literal. Each code point
// gives exactly one char, '?' for anything past 0x7F, so lengths and offsets stay those of the
// original text.
std::string ascii(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(ProgramName, IsTheLastPieceOfArgvZero) {
  // The first member is a const char* so that a null argv[0] can be a case. "dir/" has nothing
  // after its last slash and gives an empty name, as null and "" do.
  const std::pair<const char*, std::string> cases[] = {
      {"/usr/bin/x", "x"}, {"guard", "guard"}, {"./a/b/guard", "guard"},
      {"dir/", ""},        {"", ""},           {nullptr, ""}};
  for (const auto& [argv0, name] : cases) EXPECT_EQ(programName(argv0), name);
}

TEST(Describe, IOFailureLeavesOutWhatItDoesNotCarry) {
  // With every part present the order is file, operation, kind, then the system's own text in
  // parentheses. That text is taken from strerror, since its wording belongs to the C library.
  IOFailure full = systemFailure(op::resolveCanonicalPath, ENOENT, asciiText("/r/zemba/tovrel"));
  EXPECT_EQ(ascii(describe(full)), "/r/zemba/tovrel: resolve canonical path: does not exist (" +
                                       std::string(std::strerror(ENOENT)) + ")");

  IOFailure noFile = systemFailure(op::readWorkingDirectory, EACCES);
  EXPECT_EQ(ascii(describe(noFile)), "read working directory: permission denied (" +
                                         std::string(std::strerror(EACCES)) + ")");

  // With neither file, operation nor error number, the separators and parentheses must vanish too,
  // leaving the kind alone.
  IOFailure bare;
  bare.kind = Kind::HardwareFault;
  EXPECT_EQ(ascii(describe(bare)), "hardware fault");

  IOFailure noOperation;
  noOperation.fileName = asciiText("f");
  EXPECT_EQ(ascii(describe(noOperation)), "f: failed");

  // The failure is obtained by catching what raiseUserError throws, which also pins its type:
  // another exception type would escape this catch and fail the test.
  try {
    raiseUserError("Couldn't determine Quorvel project location.");
  } catch (const IOFailure& userError) {
    EXPECT_EQ(ascii(describe(userError)),
              "user error (Couldn't determine Quorvel project location.)");
  }
}

TEST(Describe, CheckoutFailureIsARecord) {
  EXPECT_EQ(ascii(describe(CheckoutFailure{"hg", {"prev"}, 1})),
            "CheckoutFailure {command = \"hg\", arguments = [\"prev\"], status = ExitFailure 1}");
  // A negative status is put in parentheses, a positive one is not.
  EXPECT_EQ(
      ascii(describe(CheckoutFailure{"hg", {"next"}, -9})),
      "CheckoutFailure {command = \"hg\", arguments = [\"next\"], status = ExitFailure (-9)}");
  // List elements are separated by a bare comma, while the record's fields have a comma and a
  // space.
  EXPECT_EQ(
      ascii(describe(CheckoutFailure{"hg", {"a", "b"}, 2})),
      "CheckoutFailure {command = \"hg\", arguments = [\"a\",\"b\"], status = ExitFailure 2}");
}

TEST(Describe, CompilerFailureIsARecordNamingTheRevision) {
  const std::vector<std::string> args{"run", "tsc", "--strict"};
  // The last two arguments, the captured outputs, do not appear in the record; the top-level
  // handler writes them separately, as the death test below checks.
  EXPECT_EQ(ascii(describe(CompilerFailure{"yarn", args, Revision::Current, 1, "out", "err"})),
            "CompilerFailure {command = \"yarn\", arguments = [\"run\",\"tsc\",\"--strict\"], "
            "revision = \"current\", status = ExitFailure 1}");
  EXPECT_EQ(ascii(describe(CompilerFailure{"yarn", args, Revision::Previous, -9, "", ""})),
            "CompilerFailure {command = \"yarn\", arguments = [\"run\",\"tsc\",\"--strict\"], "
            "revision = \"previous\", status = ExitFailure (-9)}");
}

TEST(Describe, PipeReadFailureEndsWithTheRawCommandAndANewline) {
  IOFailure read = streamFailure(pipeStream(5), op::readPipe, EIO);
  EXPECT_EQ(ascii(describe(PipeReadFailure{read, tscConfig()})),
            "PipeReadFailure fd:5: read pipe: hardware fault (" + std::string(std::strerror(EIO)) +
                ") Raw command: yarn run tsc --strict\n");
  ProcessSpec odd;
  // A space, a double quote, a backslash or an apostrophe each causes quoting, but only the double
  // quote and the backslash are escaped inside the quotes.
  odd.program = "my prog";
  odd.args = {"a\"b", "c\\d", "it's", "plain"};
  // Skips "PipeReadFailure " (16 characters), the read failure's description and the space after
  // it, hence size + 17.
  EXPECT_EQ(ascii(describe(PipeReadFailure{read, odd})).substr(ascii(describe(read)).size() + 17),
            "Raw command: \"my prog\" \"a\\\"b\" \"c\\\\d\" \"it's\" plain\n");
}

TEST(FailureLine, FallsBackToAFixedLineWhenItCannotEncode) {
  EXPECT_EQ(failureLine("guard", U"user error (m)", "UTF-8"), "guard: user error (m)\n");
  EXPECT_EQ(failureLine("", U"x", "UTF-8"), ": x\n");
  // The same text encodes under UTF-8 above, so the unknown character set alone causes the
  // fallback. The program name is still put in front.
  EXPECT_EQ(failureLine("guard", U"user error (m)", "no-such-character-set"),
            "guard: encountered an exception while trying to report an exception.\n"
            "One possible reason for this is that we failed while trying to encode an error "
            "message. Check that your locale is configured properly.\n");
}

// Each body ends the way one kind of run ends.
[[noreturn]] void passes() {
  // Death tests match standard error only, so this text does not disturb the "^$" expected for
  // this body.
  putStdout("progress\n");
  raiseExitRequest(0);
}
[[noreturn]] void regresses() {
  raiseExitRequest(1);
}
[[noreturn]] void losesItsRepository() {
  raiseUserError("Couldn't determine Quorvel project location.");
}
[[noreturn]] void hitsABrokenStdout() {
  raiseStreamFailure(stdoutStream, op::writeBuffer, EPIPE);
}
[[noreturn]] void hitsABrokenStderr() {
  raiseStreamFailure(stderrStream, op::writeBuffer, EPIPE);
}
[[noreturn]] void failsACheckout() {
  throw CheckoutFailure{"hg", {"prev"}, 1};
}
[[noreturn]] void failsToCompile() {
  // Neither output ends in a newline, so both need one added. The status 2 shows up in the
  // description, while the process itself is expected to exit with 1.
  throw CompilerFailure{"yarn",
                        {"run", "tsc", "--strict"},
                        Revision::Current,
                        2,
                        "error TS18003: No inputs were found",
                        "error Command failed with exit code 2.\n\x01\xfe"};
}
[[noreturn]] void isInterrupted() {
  ::kill(::getpid(), SIGINT);  // caught by the handler the top level installed
  // Turns the recorded signal into an exception; if it returns instead, the abort below ends the
  // child with a signal other than SIGINT, and the expectation fails.
  throwIfInterrupted();
  ADD_FAILURE() << "the interrupt did not arrive";
  std::abort();
}

TEST(TopLevelHandlerDeathTest, EndsTheProcessAsEachOutcomeAsks) {
  // The threadsafe style runs the test binary afresh for each death test instead of continuing in
  // a plain fork, so signal handlers and stream buffers start clean of this process's state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(topLevelHandler("/x/guard", passes), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(topLevelHandler("/x/guard", regresses), ::testing::ExitedWithCode(1), "^$");
  EXPECT_EXIT(topLevelHandler("/x/guard", losesItsRepository), ::testing::ExitedWithCode(1),
              "^guard: user error \\(Couldn't determine Quorvel project location\\.\\)\n$");
  // A vanished reader of standard output is a quiet success, whereas the same EPIPE on standard
  // error is reported and exits with 1.
  EXPECT_EXIT(topLevelHandler("guard", hitsABrokenStdout), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(topLevelHandler("guard", hitsABrokenStderr), ::testing::ExitedWithCode(1),
              "^guard: <stderr>: write buffer: resource vanished \\(.*\\)\n$");
  // A null argv[0] gives an empty name, so the line begins with the colon.
  EXPECT_EXIT(topLevelHandler(nullptr, failsACheckout), ::testing::ExitedWithCode(1),
              "^: CheckoutFailure \\{command = \"hg\", arguments = \\[\"prev\"\\], "
              "status = ExitFailure 1\\}\n$");
  // The compiler's standard output, then its standard error, go out as they are, bytes that
  // are no text included, each made to end its line so that the failure line starts one.
  EXPECT_EXIT(topLevelHandler("guard", failsToCompile), ::testing::ExitedWithCode(1),
              "^error TS18003: No inputs were found\n"
              "error Command failed with exit code 2\\.\n\x01\xfe\n"
              "guard: CompilerFailure \\{command = \"yarn\", .*revision = \"current\", "
              "status = ExitFailure 2\\}\n$");
  // The process must die of SIGINT itself rather than exit with a code, so that its parent can see
  // it was interrupted.
  EXPECT_EXIT(topLevelHandler("guard", isInterrupted), ::testing::KilledBySignal(SIGINT), "^$");
}

}  // namespace
}  // namespace tsg
