// The top-level handler and the text of every failure description.
#include "top_level.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <initializer_list>
#include <new>

#include "interrupt.h"
#include "std_streams.h"

namespace tsg {

namespace {

constexpr std::string_view encodingFallback =
    "encountered an exception while trying to report an exception.\n"
    "One possible reason for this is that we failed while trying to encode an error message. "
    "Check that your locale is configured properly.";

// strerror's text is in the locale's encoding; bytes that do not decode are left out.
std::u32string decodeLocaleText(std::string_view bytes) {
  std::u32string text;
  std::mbstate_t state{};
  while (!bytes.empty()) {
    wchar_t wide;
    std::size_t used = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      state = {};
      bytes.remove_prefix(1);
      continue;
    }
    if (used == 0) used = 1;
    text.push_back(static_cast<char32_t>(wide));
    bytes.remove_prefix(used);
  }
  return text;
}

std::u32string operator+(std::u32string text, std::string_view ascii) {
  text.append(ascii.begin(), ascii.end());
  return text;
}

// A word of a command line, double-quoted when it would not read back as one word.
std::string shellWord(std::string_view word) {
  if (word.find_first_of(" \\\"'") == std::string_view::npos) return std::string(word);
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string quotedString(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text).push_back('"');
  return quoted;
}

// ["a","b"]: each element double-quoted, no blank after the commas.
std::string quotedList(const std::vector<std::string>& elements) {
  std::string list = "[";
  for (const std::string& element : elements) {
    if (list.size() > 1) list += ",";
    list += quotedString(element);
  }
  return list + "]";
}

std::string exitCodeText(int status) {
  std::string text = "ExitFailure ";
  if (status < 0) {
    text.append("(").append(std::to_string(status)).append(")");
  } else {
    text.append(std::to_string(status));
  }
  return text;
}

// Set before the body runs: the line of a run that cannot allocate needs it at hand.
const char* startedAs = nullptr;

// What the line says when not even the allocation failure could be described; the text is
// what describing it gives in an English locale.
constexpr std::string_view allocationFailureText =
    "allocate memory: resource exhausted (Cannot allocate memory)";

std::string_view programNameOf(const char* argv0) {
  if (argv0 == nullptr) return {};
  std::string_view name(argv0);
  std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The final flushes and the failure line give way to an interrupt that arrives while they
// wait for a reader; one that arrived earlier lost the race to the failure, which is then
// reported like any other.
FinalFlush failureWriteMode() {
  return interruptArrived() ? FinalFlush::Waiting : FinalFlush::Interruptible;
}

[[noreturn]] void endAfterInterrupt() {
  // A reader that stalls must not hold the end: what the stream does not take at once is lost.
  [[maybe_unused]] bool delivered = flushStandardStreams(FinalFlush::NoWait);
  endBySigint();
}

[[noreturn]] void endWithStatus(int status) {
  if (interruptArrived() || !flushStandardStreams(FinalFlush::Interruptible)) endAfterInterrupt();
  std::exit(status);
}

// The stdout buffer, then `before` (each text made to end a line), then the failure line.
[[noreturn]] void reportAndExit(std::u32string_view description,
                                std::initializer_list<std::string_view> before = {}) {
  const std::string line = failureLine(programNameOf(startedAs), description, nl_langinfo(CODESET));
  const FinalFlush mode = failureWriteMode();
  bool going = flushStandardStreams(mode);
  for (std::string_view text : before) {
    going = going && putStderrFinal(text, mode);
    if (!text.empty() && !text.ends_with('\n')) going = going && putStderrFinal("\n", mode);
  }
  if (!going || !putStderrFinal(line, mode)) endAfterInterrupt();
  std::exit(1);
}

// Texts that need no memory, written without building anything.
[[noreturn]] void reportWithoutAllocating() noexcept {
  const FinalFlush mode = failureWriteMode();
  const std::string_view pieces[] = {programNameOf(startedAs), ": ", allocationFailureText, "\n"};
  bool going = flushStandardStreams(mode);
  for (std::string_view piece : pieces) going = going && putStderrFinal(piece, mode);
  if (!going) endBySigint();
  std::_Exit(1);
}

[[noreturn]] void reportAllocationFailure() {
  try {
    reportAndExit(describe(systemFailure(op::allocateMemory, ENOMEM)));
  } catch (const std::bad_alloc&) {
    reportWithoutAllocating();
  }
}

// Where an exception that cannot even be allocated ends (the emergency reserve used up, or
// never had); the check raises nothing that could otherwise reach here.
[[noreturn]] void onTerminate() {
  reportWithoutAllocating();
}

// Turns one outcome into the end of the process. Returns only by raising what handling it
// raised, which is then handled in its place.
[[noreturn]] void handle(const std::exception_ptr& outcome) {
  if (!outcome) endWithStatus(0);
  try {
    std::rethrow_exception(outcome);
  } catch (const Interrupted&) {
    endAfterInterrupt();
  } catch (const ExitRequest& request) {
    endWithStatus(request.status);
  } catch (const IOFailure& failure) {
    if (failure.stream == stdoutStream && isBrokenPipe(failure)) endWithStatus(0);
    reportAndExit(describe(failure));
  } catch (const CheckoutFailure& failure) {
    reportAndExit(describe(failure));
  } catch (const PipeReadFailure& failure) {
    reportAndExit(describe(failure));
  } catch (const CompilerFailure& failure) {
    // The compiler's own words on what went wrong come first, as a failing hg's do.
    reportAndExit(describe(failure), {failure.stdoutTail, failure.stderrTail});
  } catch (const std::bad_alloc&) {
    reportAllocationFailure();
  } catch (...) {
    // Nothing the check raises itself; still one line, never an abort.
    reportAndExit(asciiText(kindText(Kind::SystemError)));
  }
}

std::exception_ptr outcomeOf(void (*body)()) {
  try {
    std::setlocale(LC_ALL, "");
    installSignalHandlers();
    body();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

void topLevelHandler(const char* argv0, void (*body)()) {
  startedAs = argv0;
  std::set_terminate(onTerminate);
  std::exception_ptr outcome = outcomeOf(body);
  while (true) {
    try {
      handle(outcome);
    } catch (...) {
      outcome = std::current_exception();
    }
  }
}

std::string programName(const char* argv0) {
  return std::string(programNameOf(argv0));
}

std::u32string describe(const IOFailure& failure) {
  std::u32string text;
  if (failure.fileName) text = *failure.fileName + ": ";
  if (!failure.operation.empty()) text = text + failure.operation + ": ";
  text = text + kindText(failure.kind);
  if (!failure.description.empty()) {
    text = text + " (";
    text += decodeLocaleText(failure.description);
    text = text + ")";
  }
  return text;
}

std::u32string describe(const CheckoutFailure& failure) {
  return asciiText("CheckoutFailure {command = " + quotedString(failure.command) +
                   ", arguments = " + quotedList(failure.arguments) +
                   ", status = " + exitCodeText(failure.status) + "}");
}

std::u32string describe(const CompilerFailure& failure) {
  return asciiText("CompilerFailure {command = " + quotedString(failure.command) +
                   ", arguments = " + quotedList(failure.arguments) +
                   ", revision = " + quotedString(revisionName(failure.revision)) +
                   ", status = " + exitCodeText(failure.status) + "}");
}

std::u32string describe(const PipeReadFailure& failure) {
  std::string command = " Raw command: ";
  command.append(shellWord(failure.command.program));
  for (const std::string& arg : failure.command.args) command.append(" ").append(shellWord(arg));
  command.push_back('\n');
  return (asciiText("PipeReadFailure ") + describe(failure.readFailure)) + command;
}

std::string failureLine(std::string_view program, std::u32string_view description,
                        const char* codeset) {
  std::optional<std::string> encoded = encodeText(description, codeset);
  std::string line(program);
  line += ": ";
  line += encoded ? *encoded : std::string(encodingFallback);
  line += '\n';
  return line;
}

}  // namespace tsg
