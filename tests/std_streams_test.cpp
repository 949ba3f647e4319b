// The check's standard output buffer: texts of any size, across and past the buffer's size,
// come out whole and in order, also through a pipe.
#include "std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "unit_support.h"

namespace tsg {
namespace {

using test::readAll;

// What putStdout's pieces of the given sizes leave on standard output, a pipe read meanwhile.
std::string writtenThroughStdout(const std::vector<std::size_t>& sizes, std::string& expected) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  std::string received;
  std::thread reader([&] { received = readAll(ends[0]); });
  int saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  for (std::size_t size : sizes) {
    std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    expected += piece;
    putStdout(piece);
  }
  EXPECT_TRUE(flushStandardStreams(FinalFlush::Waiting));
  dup2(saved, STDOUT_FILENO);
  ::close(saved);
  reader.join();
  ::close(ends[0]);
  return received;
}

TEST(PutStdout, TextsAcrossAndPastTheBufferComeOutWholeAndInOrder) {
  const std::vector<std::vector<std::size_t>> runs = {
      {}, {1}, {8191, 1}, {8191, 2}, {8192}, {8193}, {100, 20000, 3}, {4000, 4000, 4000, 70000}};
  for (const std::vector<std::size_t>& sizes : runs) {
    std::string expected;
    std::string received = writtenThroughStdout(sizes, expected);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
  }
}

}  // namespace
}  // namespace tsg
