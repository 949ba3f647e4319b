// Failure values: the errno-to-kind table and the constructors that fill the fields.
#include "failure.h"

#include <cerrno>
#include <cstring>

namespace tsg {

// The switch has no default label, which lets a compiler's switch warning point out an enumerator
// added to Kind without a text. The returned views refer to string literals, so they stay valid
// for the whole run.
std::string_view kindText(Kind kind) {
  switch (kind) {
    case Kind::AlreadyExists:
      return "already exists";
    case Kind::DoesNotExist:
      return "does not exist";
    case Kind::ResourceBusy:
      return "resource busy";
    case Kind::ResourceExhausted:
      return "resource exhausted";
    case Kind::EndOfFile:
      return "end of file";
    case Kind::IllegalOperation:
      return "illegal operation";
    case Kind::PermissionDenied:
      return "permission denied";
    case Kind::UserError:
      return "user error";
    case Kind::UnsatisfiedConstraints:
      return "unsatisfied constraints";
    case Kind::SystemError:
      return "system error";
    case Kind::ProtocolError:
      return "protocol error";
    case Kind::Failed:
      return "failed";
    case Kind::InvalidArgument:
      return "invalid argument";
    case Kind::InappropriateType:
      return "inappropriate type";
    case Kind::HardwareFault:
      return "hardware fault";
    case Kind::UnsupportedOperation:
      return "unsupported operation";
    case Kind::Timeout:
      return "timeout";
    case Kind::ResourceVanished:
      return "resource vanished";
    case Kind::Interrupted:
      return "interrupted";
  }
  // Reached only when kind holds a value that is none of the enumerators, since each of them
  // returns above.
  return "failed";
}

// Many numbers share one kind, so the number cannot be recovered from the result; systemFailure
// stores both. Case labels must differ in value, and Linux gives some errno names the same number
// (EWOULDBLOCK is EAGAIN, ENOTSUP is EOPNOTSUPP), so adding such an alias does not compile.
Kind kindOfErrno(int errorNumber) {
  switch (errorNumber) {
    case EEXIST:
    case EISCONN:
    case EALREADY:
    case EINPROGRESS:
      return Kind::AlreadyExists;
    case ENOENT:
    case ESRCH:
    case ENXIO:
    case ECHILD:
    case ENOMSG:
    case ENODATA:
    case ENONET:
    case ENETUNREACH:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return Kind::DoesNotExist;
    case EBUSY:
    case ETXTBSY:
    case EDEADLK:
    case EADDRINUSE:
      return Kind::ResourceBusy;
    case E2BIG:
    case EAGAIN:
    case ENOMEM:
    case ENFILE:
    case EMFILE:
    case ENOSPC:
    case EMLINK:
    case ENOLCK:
    case ENOSR:
    case EUSERS:
    case EMSGSIZE:
    case ENOBUFS:
    case ETOOMANYREFS:
      return Kind::ResourceExhausted;
    case ENOTTY:
    case EREMOTE:
    case ESHUTDOWN:
      return Kind::IllegalOperation;
    case EPERM:
    case EACCES:
    case EFBIG:
    case EROFS:
    case EDQUOT:
      return Kind::PermissionDenied;
    case ENOTEMPTY:
    case ESRMNT:
      return Kind::UnsatisfiedConstraints;
    case EPROTO:
    case EPROTOTYPE:
    case EPROTONOSUPPORT:
      return Kind::ProtocolError;
    case ENOEXEC:
    case EBADF:
    case ENOTBLK:
    case EINVAL:
    case EDOM:
    case ENAMETOOLONG:
    case ELOOP:
    case ENOSTR:
    case EILSEQ:
    case ENOTSOCK:
    case EDESTADDRREQ:
    case ENOTCONN:
      return Kind::InvalidArgument;
    case ENOTDIR:
    case EISDIR:
    case EBADMSG:
      return Kind::InappropriateType;
    case EIO:
      return Kind::HardwareFault;
    case EXDEV:
    case ENODEV:
    case ESPIPE:
    case ERANGE:
    case ENOSYS:
    case EMULTIHOP:
    case ENOPROTOOPT:
    case ESOCKTNOSUPPORT:
    case EOPNOTSUPP:
    case EPFNOSUPPORT:
    case EAFNOSUPPORT:
    case EADDRNOTAVAIL:
      return Kind::UnsupportedOperation;
    case ETIME:
    case ETIMEDOUT:
      return Kind::Timeout;
    // isBrokenPipe tests for this kind together with the number, so moving EPIPE to another group
    // would stop it from recognising failures built here.
    case EPIPE:
    case EIDRM:
    case ENOLINK:
    case ECOMM:
    case EREMCHG:
    case ENETDOWN:
    case ENETRESET:
    case ECONNRESET:
    case ESTALE:
      return Kind::ResourceVanished;
    case EINTR:
      return Kind::Interrupted;
    default:
      return Kind::Failed;
  }
}

std::string streamName(StreamId stream) {
  switch (stream.which) {
    case StreamId::Which::Stdout:
      return "<stdout>";
    case StreamId::Which::Stderr:
      return "<stderr>";
    case StreamId::Which::Pipe:
      return "fd:" + std::to_string(stream.fd);
  }
  // Only a value outside the three enumerators gets here, and it gives an empty name.
  return {};
}

// Widens each char to one code point without decoding, so the input must be pure ASCII. Where char
// is signed, a byte such as 0xE9 would become 0xFFFFFFE9.
std::u32string asciiText(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

namespace {
// Returning a std::string copies the message before buffer goes out of scope. The direct return
// relies on the GNU variant's char* result; the POSIX variant returns an int, which would not
// compile here.
std::string errnoDescription(int errorNumber) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not live in buffer.
  return strerror_r(errorNumber, buffer, sizeof buffer);
}
}  // namespace

// Kind and description are both derived from the number passed in, not from the global errno,
// which later library calls may overwrite. The designated initializers must keep the order in
// which IOFailure declares its fields.
IOFailure systemFailure(std::string_view operation, int errorNumber,
                        std::optional<std::u32string> fileName) {
  return IOFailure{.stream = std::nullopt,
                   .kind = kindOfErrno(errorNumber),
                   .operation = std::string(operation),
                   .description = errnoDescription(errorNumber),
                   .errorNumber = errorNumber,
                   .fileName = std::move(fileName)};
}

void raiseSystemFailure(std::string_view operation, int errorNumber,
                        std::optional<std::u32string> fileName) {
  throw systemFailure(operation, errorNumber, std::move(fileName));
}

IOFailure streamFailure(StreamId stream, std::string_view operation, int errorNumber) {
  // The stream's name goes into fileName, so a failed write to standard output carries "<stdout>"
  // there as well as the StreamId set below. streamName yields only ASCII, as asciiText requires.
  IOFailure failure = systemFailure(operation, errorNumber, asciiText(streamName(stream)));
  failure.stream = stream;
  return failure;
}

void raiseStreamFailure(StreamId stream, std::string_view operation, int errorNumber) {
  throw streamFailure(stream, operation, errorNumber);
}

// There is no failed system call behind this failure, so operation stays empty and errorNumber
// unset; the message travels in description.
void raiseUserError(std::string_view message) {
  throw IOFailure{.stream = std::nullopt,
                  .kind = Kind::UserError,
                  .operation = {},
                  .description = std::string(message),
                  .errorNumber = std::nullopt,
                  .fileName = std::nullopt};
}

// The kind alone is not enough, because ECONNRESET and others map to ResourceVanished too. An
// unset errorNumber compares unequal to EPIPE, so it needs no check of its own.
bool isBrokenPipe(const IOFailure& failure) {
  return failure.kind == Kind::ResourceVanished && failure.errorNumber == EPIPE;
}

// ExitRequest is unrelated to IOFailure, so a handler that catches only IOFailure lets it pass.
void raiseExitRequest(int status) {
  throw ExitRequest{status};
}

}  // namespace tsg
