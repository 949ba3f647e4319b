// The tail of a drained stream: after any sequence of reads, of any sizes, it holds exactly
// the last bytes written, up to its capacity, in order.
#include "stream_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace tsg {
namespace {

// Writes `bytes` the way reads do: each read fills some of the room offered, never more.
void writeInReads(StreamTail& tail, std::string_view bytes, std::mt19937& random) {
  while (!bytes.empty()) {
    std::span<char> room = tail.freeSpace();
    ASSERT_FALSE(room.empty());
    std::uniform_int_distribution<std::size_t> readSize(1, std::min(room.size(), bytes.size()));
    std::size_t got = readSize(random);
    std::memcpy(room.data(), bytes.data(), got);
    tail.commit(got);
    bytes.remove_prefix(got);
  }
}

std::string lastBytes(const std::string& all, std::size_t capacity) {
  return all.substr(all.size() - std::min(all.size(), capacity));
}

TEST(StreamTail, HoldsTheLastBytesWrittenWhateverTheReadSizes) {
  std::mt19937 random(5);
  // Capacities from one byte to the compiler run's, totals from nothing to many times the
  // capacity, so that reads end before, at and across the wrap point.
  for (std::size_t capacity :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{65536}}) {
    for (int round = 0; round < 40; ++round) {
      std::uniform_int_distribution<std::size_t> totalSize(0, capacity * 5 + 3);
      std::string all(totalSize(random), '\0');
      for (char& c : all) c = static_cast<char>(random());
      StreamTail tail(capacity);
      writeInReads(tail, all, random);
      ASSERT_EQ(tail.contents(), lastBytes(all, capacity))
          << "capacity " << capacity << ", " << all.size() << " bytes";
    }
  }
}

TEST(StreamTail, EmptyUntilWrittenAndExactAtCapacity) {
  StreamTail tail(4);
  EXPECT_EQ(tail.contents(), "");
  std::mt19937 random(1);
  writeInReads(tail, "abcd", random);
  EXPECT_EQ(tail.contents(), "abcd");
  writeInReads(tail, "e", random);
  EXPECT_EQ(tail.contents(), "bcde");
}

}  // namespace
}  // namespace tsg
