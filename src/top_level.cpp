// The top-level handler and the text of every failure description.
#include "top_level.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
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

// Straight on the descriptor, after the flushes; a failure is ignored, as nothing more
// could be reported.
void writeToStderr(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nothing more can be done about it
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void exitWith(int status) {
  flushStandardStreams();
  std::exit(status);
}

// The failure line, after what the standard-output buffer held and after `before`: bytes of
// a child's own that tell more, written as they are.
[[noreturn]] void reportAndExit(const char* argv0, std::u32string_view description,
                                std::string_view before = {}) {
  flushStandardStreams();
  writeToStderr(before);
  writeToStderr(failureLine(programName(argv0), description, nl_langinfo(CODESET)));
  exitWith(1);
}

// Runs the body and turns whatever ends it into the end of the process.
[[noreturn]] void handleOutcome(const char* argv0, void (*body)()) {
  try {
    installSignalHandlers();
    body();
    exitWith(0);
  } catch (const Interrupted&) {
    flushStandardStreams();
    endBySigint();
  } catch (const ExitRequest& request) {
    flushStandardStreams();
    exitWith(request.status);
  } catch (const IOFailure& failure) {
    flushStandardStreams();
    if (failure.stream == stdoutStream && isBrokenPipe(failure)) exitWith(0);
    reportAndExit(argv0, describe(failure));
  } catch (const CheckoutFailure& failure) {
    reportAndExit(argv0, describe(failure));
  } catch (const PipeReadFailure& failure) {
    reportAndExit(argv0, describe(failure));
  } catch (const CompilerFailure& failure) {
    // The compiler's own words on what went wrong come first, as a failing hg's do.
    reportAndExit(argv0, describe(failure), failure.stderrTail);
  } catch (const std::bad_alloc&) {
    reportAndExit(argv0, describe(systemFailure(op::allocateMemory, ENOMEM)));
  } catch (...) {
    // Nothing the check raises itself; still one line, never an abort.
    reportAndExit(argv0, asciiText(kindText(Kind::SystemError)));
  }
}

}  // namespace

void topLevelHandler(const char* argv0, void (*body)()) {
  std::setlocale(LC_ALL, "");
  handleOutcome(argv0, body);
}

std::string programName(const char* argv0) {
  if (argv0 == nullptr) return {};
  std::string_view name(argv0);
  std::size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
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
