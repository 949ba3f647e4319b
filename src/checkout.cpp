// One checkout command. The feeder thread writes the empty line and closes the pipe
// while the calling thread waits for the command; whichever closes the pipe first does
// it, under one lock, and a broken pipe along the way is the command's business.
#include "checkout.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "check.h"
#include "child_process.h"
#include "failure.h"
#include "write_all.h"

namespace tsg {

namespace {

// The lines fed to the command: one empty line.
constexpr std::array<std::string_view, 1> emptyLineInput{""};

ProcessSpec checkoutSpec(std::span<const std::string_view> args) {
  ProcessSpec spec;
  spec.program = hgProgram;
  spec.args.assign(args.begin(), args.end());
  spec.stdinMode = StreamMode::Feed;
  return spec;
}

// Runs `body`, dropping a broken pipe: the command no longer reads its input.
template <typename Body>
void ignoringBrokenPipe(Body body) {
  try {
    body();
  } catch (const IOFailure& failure) {
    if (!isBrokenPipe(failure)) throw;
  }
}

class InputFeeder {
 public:
  explicit InputFeeder(Fd writeEnd) : writeEnd_(std::move(writeEnd)), stream_(writeEnd_.get()) {}

  void start() {
    int stopEnds[2];
    if (pipe2(stopEnds, O_CLOEXEC) != 0) raiseSystemFailure(op::startFeeder, errno);
    stopRead_ = Fd(stopEnds[0]);
    stopWrite_ = Fd(stopEnds[1]);
    try {
      thread_ = std::thread([this] { feed(); });
    } catch (const std::system_error& error) {
      raiseSystemFailure(op::startFeeder, error.code().value());
    }
  }

  // Stops a running feeder (it writes nothing more) and waits for it. Returns the
  // failure it ended with, if any.
  std::exception_ptr finish() {
    if (thread_.joinable()) {
      char stop = 1;
      [[maybe_unused]] ssize_t ignored = ::write(stopWrite_.get(), &stop, 1);
      thread_.join();
    }
    return outcome_;
  }

  // Closes the write end unless that has been done; a broken pipe is ignored.
  void closeOnce() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inputClosed_) return;
    // The descriptor is gone whatever close says, so it counts as closed either way.
    inputClosed_ = true;
    int error = writeEnd_.close();
    if (error != 0)
      ignoringBrokenPipe([&] { raiseStreamFailure(pipeStream(stream_), op::close, error); });
  }

 private:
  // Whatever it ends with goes to the calling thread, which raises it.
  void feed() {
    try {
      ignoringBrokenPipe([this] {
        for (std::string_view line : emptyLineInput) {
          writeText(line);
          writeText("\n");
        }
      });
    } catch (...) {
      outcome_ = std::current_exception();
    }
    try {
      closeOnce();
    } catch (...) {
      if (!outcome_) outcome_ = std::current_exception();
    }
  }

  // Writes the whole text unless stopped first. A line goes out as soon as its newline has
  // been written: there is no buffer of our own to hold it back.
  void writeText(std::string_view text) {
    WriteOutcome outcome = writeAll(stream_, text, {stopRead_.get()});
    if (outcome.end == WriteEnd::Failed)
      raiseStreamFailure(pipeStream(stream_), op::writeBuffer, outcome.errorNumber);
  }

  std::mutex mutex_;
  bool inputClosed_ = false;  // guarded by mutex_
  Fd writeEnd_;               // closed only through closeOnce
  const int stream_;          // the write end's number, for failures and the feeder's writes
  Fd stopRead_, stopWrite_;
  std::thread thread_;
  std::exception_ptr outcome_;  // the feeder's; read after join
};

void awaitExit(Child& child) {
  while (!reapIfEnded(child)) {
    std::array<pollfd, 1> fds{{{child.pidfd.get(), POLLIN, 0}}};
    pollOrInterrupt(fds);
  }
}

// Waits for the command while the feeder runs, then finishes the feeder. A failure of the
// feeder takes the place of the wait's outcome, a failed wait included; an interrupt stays.
void awaitWhileFeeding(Child& child, InputFeeder& feeder) {
  feeder.start();
  try {
    awaitExit(child);
  } catch (const Interrupted&) {
    feeder.finish();
    throw;
  } catch (...) {
    if (std::exception_ptr failure = feeder.finish()) std::rethrow_exception(failure);
    throw;
  }
  if (std::exception_ptr failure = feeder.finish()) std::rethrow_exception(failure);
}

}  // namespace

void runCheckout(std::span<const std::string_view> args) {
  ProcessSpec spec = checkoutSpec(args);
  Child child = startProcess(spec);
  std::exception_ptr pending;
  {
    InputFeeder feeder(std::move(child.stdinPipe));
    try {
      awaitWhileFeeding(child, feeder);
    } catch (...) {
      pending = std::current_exception();
    }
    // Release: the input is closed in any case; a command still running is sent SIGTERM
    // and left to itself.
    try {
      feeder.closeOnce();
    } catch (...) {
      if (!pending) pending = std::current_exception();
    }
  }
  if (!child.exitStatus) sendTerminate(child);
  if (pending) std::rethrow_exception(pending);
  if (*child.exitStatus != 0) {
    throw CheckoutFailure{spec.program, spec.args, *child.exitStatus};
  }
}

}  // namespace tsg
