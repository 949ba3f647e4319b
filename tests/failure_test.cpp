// The errno-to-kind table and the fields each kind of failure carries.
#include "failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace tsg {
namespace {

// Holds the errno classification to a table written out independently here, then checks the
// failure values built on top of it. The table maps the text of a kind to its error numbers and is
// read in both directions: listed numbers must give their kind, and the rest must give "failed".
// The later tests build system, stream and user failures and check which fields are set, which
// stay empty, and which failures count as a broken pipe.
const std::map<std::string_view, std::set<int>> listedNumbers = {
    {"already exists", {EEXIST, EISCONN, EALREADY, EINPROGRESS}},
    {"does not exist",
     {ENOENT, ESRCH, ENXIO, ECHILD, ENOMSG, ENODATA, ENONET, ENETUNREACH, ECONNREFUSED, EHOSTDOWN,
      EHOSTUNREACH}},
    {"resource busy", {EBUSY, ETXTBSY, EDEADLK, EADDRINUSE}},
    {"resource exhausted",
     {E2BIG, EAGAIN, ENOMEM, ENFILE, EMFILE, ENOSPC, EMLINK, ENOLCK, ENOSR, EUSERS, EMSGSIZE,
      ENOBUFS, ETOOMANYREFS}},
    {"illegal operation", {ENOTTY, EREMOTE, ESHUTDOWN}},
    {"permission denied", {EPERM, EACCES, EFBIG, EROFS, EDQUOT}},
    {"unsatisfied constraints", {ENOTEMPTY, ESRMNT}},
    {"protocol error", {EPROTO, EPROTOTYPE, EPROTONOSUPPORT}},
    {"invalid argument",
     {ENOEXEC, EBADF, ENOTBLK, EINVAL, EDOM, ENAMETOOLONG, ELOOP, ENOSTR, EILSEQ, ENOTSOCK,
      EDESTADDRREQ, ENOTCONN}},
    {"inappropriate type", {ENOTDIR, EISDIR, EBADMSG}},
    {"hardware fault", {EIO}},
    {"unsupported operation",
     {EXDEV, ENODEV, ESPIPE, ERANGE, ENOSYS, EMULTIHOP, ENOPROTOOPT, ESOCKTNOSUPPORT, EOPNOTSUPP,
      EPFNOSUPPORT, EAFNOSUPPORT, EADDRNOTAVAIL}},
    {"timeout", {ETIME, ETIMEDOUT}},
    {"resource vanished",
     {EPIPE, EIDRM, ENOLINK, ECOMM, EREMCHG, ENETDOWN, ENETRESET, ECONNRESET, ESTALE}},
    {"interrupted", {EINTR}},
};

TEST(KindOfErrno, EveryListedNumberGivesItsKind) {
  for (const auto& [text, numbers] : listedNumbers) {
    for (int number : numbers) {
      // A number entered under two kinds would fail here for one of them, so the table has to stay
      // free of duplicates across its rows.
      EXPECT_EQ(kindText(kindOfErrno(number)), text) << number;
    }
  }
}

TEST(KindOfErrno, EveryOtherNumberIsFailed) {
  std::set<int> listed;
  for (const auto& [text, numbers] : listedNumbers) listed.insert(numbers.begin(), numbers.end());
  // On Linux the errno values end well below 300, so the range takes in the gaps and the
  // unassigned numbers above them as well as zero.
  for (int number = 0; number < 300; ++number) {
    if (listed.count(number) == 0) {
      EXPECT_EQ(kindText(kindOfErrno(number)), "failed") << number;
    }
  }
  // Adding one of these three to the table would drop it from the loop above, but it would still
  // be held to Failed here. The -1 lies outside the loop's range.
  EXPECT_EQ(kindOfErrno(EFAULT), Kind::Failed);
  EXPECT_EQ(kindOfErrno(ECONNABORTED), Kind::Failed);
  EXPECT_EQ(kindOfErrno(EOVERFLOW), Kind::Failed);
  EXPECT_EQ(kindOfErrno(-1), Kind::Failed);
}

TEST(Failures, SystemFailureCarriesOperationNumberDescriptionAndFile) {
  IOFailure failure = systemFailure(op::changeWorkingDirectory, ENOTDIR, asciiText("/a/b"));
  EXPECT_FALSE(failure.stream);
  EXPECT_EQ(failure.kind, Kind::InappropriateType);
  EXPECT_EQ(failure.operation, op::changeWorkingDirectory);
  EXPECT_EQ(failure.description, std::strerror(ENOTDIR));
  EXPECT_EQ(failure.errorNumber, ENOTDIR);
  EXPECT_EQ(failure.fileName, asciiText("/a/b"));
}

TEST(Failures, StreamFailuresAreNamedAfterTheirStream) {
  // A pipe has no fixed name, so its descriptor number becomes part of it: 7 gives "fd:7".
  const std::pair<StreamId, std::string> cases[] = {
      {stdoutStream, "<stdout>"}, {stderrStream, "<stderr>"}, {pipeStream(7), "fd:7"}};
  for (const auto& [stream, name] : cases) {
    IOFailure failure = streamFailure(stream, op::writeBuffer, EIO);
    EXPECT_EQ(failure.stream, stream);
    EXPECT_EQ(failure.fileName, asciiText(name));
    EXPECT_EQ(failure.kind, Kind::HardwareFault);
  }
}

TEST(Failures, UserErrorCarriesOnlyItsMessage) {
  try {
    raiseUserError("Couldn't determine Quorvel project location.");
    // Reached only if nothing was thrown; without it the test would pass with no check made.
    FAIL() << "no failure raised";
  } catch (const IOFailure& failure) {
    EXPECT_EQ(failure.kind, Kind::UserError);
    EXPECT_TRUE(failure.operation.empty());
    EXPECT_EQ(failure.description, "Couldn't determine Quorvel project location.");
    EXPECT_FALSE(failure.errorNumber);
    EXPECT_FALSE(failure.fileName);
    EXPECT_FALSE(failure.stream);
  }
}

TEST(Failures, OnlyResourceVanishedWithEpipeIsABrokenPipe) {
  EXPECT_TRUE(isBrokenPipe(streamFailure(pipeStream(5), op::writeBuffer, EPIPE)));
  // ECONNRESET shares the kind of EPIPE, resource vanished, so the kind alone cannot decide.
  EXPECT_FALSE(isBrokenPipe(streamFailure(pipeStream(5), op::writeBuffer, ECONNRESET)));
  IOFailure withoutNumber = streamFailure(pipeStream(5), op::writeBuffer, EPIPE);
  // Only the number is cleared and the kind stays resource vanished, which shows that a missing
  // number is not taken for EPIPE.
  withoutNumber.errorNumber.reset();
  EXPECT_FALSE(isBrokenPipe(withoutNumber));
}

}  // namespace
}  // namespace tsg
