// The checkout commands against stand-in "hg" scripts: what they are fed, how their exit
// status is judged, and how they are released.
#include "checkout.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "check.h"
#include "failure.h"
#include "interrupt.h"
#include "unit_support.h"

namespace tsg {
namespace {

using test::PathPrefix;
using test::readFile;
using test::TempDir;
using test::WorkingDirectoryGuard;
using test::writeScript;

// Scripts write to relative names, so the files they leave land in the directory the constructor
// changes to, where the tests read them back.
class Checkout : public ::testing::Test {
 protected:
  Checkout() {
    // As at the check's start-up: a write to a vanished reader fails with EPIPE.
    installSignalHandlers();
    EXPECT_EQ(::chdir(work.path().c_str()), 0);
  }
  void standInHg(const std::string& body) { writeScript(bin / "hg", body); }

  // Members are built in this order and destroyed in reverse: the guard exists before the
  // constructor changes directory and goes last, and the prefix needs the path of a bin that
  // already exists.
  WorkingDirectoryGuard cwdGuard;
  TempDir bin;
  TempDir work;
  PathPrefix path{bin.path()};
};

TEST_F(Checkout, FeedsExactlyOneNewlineThenEndOfInput) {
  // The bar after each argument makes their number visible: "prev|" is one argument, while a
  // second one, x, would give "prev|x|".
  standInHg("cat > stdin.bin\nprintf '%s|' \"$@\" > args\n");
  runCheckout(hgPrevArgs);
  EXPECT_EQ(readFile(work / "stdin.bin"), "\n");
  EXPECT_EQ(readFile(work / "args"), "prev|");
  runCheckout(hgNextArgs);
  EXPECT_EQ(readFile(work / "args"), "next|");
}

TEST_F(Checkout, ACommandThatIgnoresOrClosesItsInputStillSucceeds) {
  // The sleeps keep a command alive after its input is gone, so the newline can meet a pipe that
  // nobody reads while the command is still running.
  const char* bodies[] = {
      "exit 0\n",                        // never reads
      "exec 0<&-\nsleep 0.2\nexit 0\n",  // closes its input at once
      "exec 0</dev/null\nsleep 0.2\n",   // replaces it
  };
  for (const char* body : bodies) {
    standInHg(body);
    EXPECT_NO_THROW(runCheckout(hgPrevArgs)) << body;
  }
}

TEST_F(Checkout, AnyStatusButZeroIsACheckoutFailure) {
  // Death by a signal is expected as the negated signal number, so kill -9 gives -9 and cannot be
  // confused with an exit status, which is 0 to 255.
  const std::pair<const char*, int> cases[] = {
      {"exit 1\n", 1}, {"exit 255\n", 255}, {"kill -9 $$\n", -9}, {"kill -TERM $$\n", -15}};
  for (const auto& [body, status] : cases) {
    standInHg(body);
    try {
      runCheckout(hgNextArgs);
      FAIL() << "no failure for " << body;
    } catch (const CheckoutFailure& failure) {
      EXPECT_EQ(failure.command, "hg");
      EXPECT_EQ(failure.arguments, std::vector<std::string>{"next"});
      EXPECT_EQ(failure.status, status);
    }
    // The command has been waited for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  }
}

TEST_F(Checkout, AMissingProgramIsAStartFailure) {
  TempDir emptyBin;
  // Without the rest of the search path, an hg installed on the machine cannot stand in for the
  // missing one.
  PathPrefix only(emptyBin.path(), /*keepRest=*/false);
  try {
    runCheckout(hgPrevArgs);
    FAIL() << "no failure";
  } catch (const IOFailure& failure) {
    EXPECT_EQ(failure.operation, "start process: execute program");
    EXPECT_EQ(failure.fileName, asciiText("hg"));
    EXPECT_EQ(failure.kind, Kind::DoesNotExist);
  }
}

TEST_F(Checkout, TheCommandInheritsTheWorkingDirectoryAndEnvironment) {
  ::setenv("TSG_CHECKOUT_PROBE", "seen", 1);
  standInHg("pwd -P > dir\necho \"$TSG_CHECKOUT_PROBE\" > env\n");
  runCheckout(hgPrevArgs);
  // pwd -P prints the directory with symbolic links resolved, so the expected path is resolved
  // too; otherwise a temporary directory reached through a link would not match.
  char real[4096];
  ASSERT_NE(::realpath(work.path().c_str(), real), nullptr);
  EXPECT_EQ(readFile(work / "dir"), std::string(real) + "\n");
  EXPECT_EQ(readFile(work / "env"), "seen\n");
  ::unsetenv("TSG_CHECKOUT_PROBE");
}

TEST_F(Checkout, AnInterruptClosesTheInputAndSendsSigterm) {
  installSignalHandlers();
  // The trap is set before "started" appears, so the signal cannot come too early. The sleep runs
  // in the background because a shell puts off a trap until its foreground command ends, whereas
  // wait returns at once.
  standInHg(
      "trap 'echo TERM > got-signal; exit 143' TERM\n"
      "cat > stdin.bin\n"  // returns once the input is closed
      "touch started\n"
      "sleep 300 &\necho $! > sleeper\nwait $!\n");
  std::thread interrupter([&] {
    if (test::waitForFile(work / "started")) ::kill(::getpid(), SIGINT);
  });
  // EXPECT_THROW also catches an exception of another type, so the join below is still reached;
  // destroying an unjoined thread would end the whole test program.
  EXPECT_THROW(runCheckout(hgPrevArgs), Interrupted);
  interrupter.join();
  // The script may still be in its trap when runCheckout throws, so its file is waited for.
  EXPECT_TRUE(test::waitForFile(work / "got-signal"));
  EXPECT_EQ(readFile(work / "got-signal"), "TERM\n");
  EXPECT_EQ(readFile(work / "stdin.bin"), "\n");
  ::kill(std::stoi(readFile(work / "sleeper")), SIGKILL);
  ::waitpid(-1, nullptr, 0);  // the command is not awaited by the step
  installSignalHandlers();
}

}  // namespace
}  // namespace tsg
