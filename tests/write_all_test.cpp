// Writing whole byte strings: every byte arrives, in order, whatever the size against the
// piece size and the pipe's capacity; a full pipe waits until the stop descriptor ends it.
#include "write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "unit_support.h"

namespace tsg {
namespace {

using test::readAll;

struct Pipe {
  Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  }
  ~Pipe() {
    for (int& end : ends) closeEnd(end);
  }
  static void closeEnd(int& end) {
    if (end >= 0) ::close(end);
    end = -1;
  }
  int ends[2];
  int& readEnd = ends[0];
  int& writeEnd = ends[1];
};

std::string patterned(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t at = 0; at < size; ++at) text[at] = static_cast<char>(at * 7 % 251);
  return text;
}

TEST(WriteAll, DeliversEveryByteAroundThePieceSizeAndPastThePipe) {
  const std::size_t sizes[] = {
      0, 1, PIPE_BUF - 1, PIPE_BUF, PIPE_BUF + 1, 3 * PIPE_BUF + 5, (std::size_t{1} << 20) + 3};
  for (std::size_t size : sizes) {
    Pipe pipe;
    std::string received;
    std::thread reader([&] { received = readAll(pipe.readEnd); });
    const std::string text = patterned(size);
    WriteOutcome outcome = writeAll(pipe.writeEnd, text, {});
    Pipe::closeEnd(pipe.writeEnd);
    reader.join();
    EXPECT_EQ(outcome.end, WriteEnd::Written) << size;
    EXPECT_TRUE(received == text) << size;
  }
}

TEST(WriteAll, AFullPipeWaitsUntilTheStopDescriptorIsReadable) {
  Pipe data, stop;
  const std::string text = patterned(std::size_t{1} << 20);  // far past the pipe's capacity
  std::thread stopper([&] {
    // Only once the writer can go no further: the pipe holds all it can take.
    int pending = 0;
    while (::ioctl(data.readEnd, FIONREAD, &pending) == 0 &&
           pending < fcntl(data.readEnd, F_GETPIPE_SZ) - 2 * PIPE_BUF) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::write(stop.writeEnd, "x", 1), 1);
  });
  WriteOutcome outcome = writeAll(data.writeEnd, text, {stop.readEnd});
  stopper.join();
  EXPECT_EQ(outcome.end, WriteEnd::Stopped);
}

TEST(WriteAll, WithoutWaitingTakesOnlyWhatFitsAtOnce) {
  Pipe data;
  const std::string text = patterned(std::size_t{1} << 20);
  EXPECT_EQ(writeAll(data.writeEnd, text, {-1, false}).end, WriteEnd::NoRoom);
  Pipe::closeEnd(data.writeEnd);
  std::string received = readAll(data.readEnd);
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), text.size());
  EXPECT_TRUE(text.starts_with(received));
}

TEST(WriteAll, AReaderThatHasGoneIsAFailedWrite) {
  Pipe data;
  Pipe::closeEnd(data.readEnd);
  // SIGPIPE's default would end the test: a handler that does nothing, as the check has.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = [](int) {};
  sigaction(SIGPIPE, &ignore, &saved);
  WriteOutcome outcome = writeAll(data.writeEnd, "line\n", {});
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_EQ(outcome.end, WriteEnd::Failed);
  EXPECT_EQ(outcome.errorNumber, EPIPE);
}

}  // namespace
}  // namespace tsg
