// Failures and exit requests: the values a step raises to end the run. They carry data;
// only the top-level handler turns one into text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsg {

enum class Kind {
  AlreadyExists,
  DoesNotExist,
  ResourceBusy,
  ResourceExhausted,
  EndOfFile,
  IllegalOperation,
  PermissionDenied,
  UserError,
  UnsatisfiedConstraints,
  SystemError,
  ProtocolError,
  Failed,
  InvalidArgument,
  InappropriateType,
  HardwareFault,
  UnsupportedOperation,
  Timeout,
  ResourceVanished,
  Interrupted,
};

std::string_view kindText(Kind kind);
// The kind a failed system call's errno gives; numbers not listed give Kind::Failed.
Kind kindOfErrno(int errorNumber);

// The fixed texts that name a failed operation.
namespace op {
inline constexpr std::string_view readWorkingDirectory = "read working directory";
inline constexpr std::string_view resolveCanonicalPath = "resolve canonical path";
inline constexpr std::string_view changeWorkingDirectory = "change working directory";
inline constexpr std::string_view startProcess = "start process";
inline constexpr std::string_view waitForProcess = "wait for process";
inline constexpr std::string_view writeCharacter = "write character";
inline constexpr std::string_view writeBuffer = "write buffer";
inline constexpr std::string_view close = "close";
inline constexpr std::string_view readPipe = "read pipe";
inline constexpr std::string_view pollDescriptors = "poll descriptors";
inline constexpr std::string_view startFeeder = "start input feeder";
inline constexpr std::string_view installSignalHandler = "install signal handler";
inline constexpr std::string_view allocateMemory = "allocate memory";
}  // namespace op

// The stages of starting a child process, named after "start process: ".
namespace stage {
inline constexpr std::string_view createPipe = "create pipe";
inline constexpr std::string_view createProcess = "create process";
inline constexpr std::string_view executeProgram = "execute program";
inline constexpr std::string_view readStartReport = "read start report";
inline constexpr std::string_view setUpChild = "set up child";
}  // namespace stage

// The stream a failed operation worked on.
struct StreamId {
  enum class Which { Stdout, Stderr, Pipe };
  Which which;
  int fd = -1;  // the descriptor, for Which::Pipe
  bool operator==(const StreamId&) const = default;
};
inline constexpr StreamId stdoutStream{StreamId::Which::Stdout};
inline constexpr StreamId stderrStream{StreamId::Which::Stderr};
inline StreamId pipeStream(int fd) {
  return {StreamId::Which::Pipe, fd};
}
// "<stdout>", "<stderr>" or "fd:N".
std::string streamName(StreamId stream);

struct IOFailure {
  std::optional<StreamId> stream;
  Kind kind = Kind::Failed;
  std::string operation;
  std::string description;  // strerror text, or a user error's message
  std::optional<int> errorNumber;
  // A path as text (see pathToText), a program name or a stream name.
  std::optional<std::u32string> fileName;
};

// A failed system call. Pass errno straight from the failed call.
[[noreturn]] void raiseSystemFailure(std::string_view operation, int errorNumber,
                                     std::optional<std::u32string> fileName = std::nullopt);
IOFailure systemFailure(std::string_view operation, int errorNumber,
                        std::optional<std::u32string> fileName = std::nullopt);
IOFailure streamFailure(StreamId stream, std::string_view operation, int errorNumber);
[[noreturn]] void raiseStreamFailure(StreamId stream, std::string_view operation, int errorNumber);
[[noreturn]] void raiseUserError(std::string_view message);
bool isBrokenPipe(const IOFailure& failure);

// Ends the run with an exit status, after the top-level flushes.
struct ExitRequest {
  int status;
};
[[noreturn]] void raiseExitRequest(int status);

// The first SIGINT reached the driver's flow; the step in progress has been released.
struct Interrupted {};

std::u32string asciiText(std::string_view ascii);

}  // namespace tsg
