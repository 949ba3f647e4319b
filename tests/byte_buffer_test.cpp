// The capture buffer: what is written through freeSpace and commit reads back whole, in
// order, across growth by remapping.
#include "byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace tsg {
namespace {

TEST(ByteBuffer, KeepsEveryCommittedByteAcrossGrowth) {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> chunkSize(1, 3 << 20);
  std::string expected;
  ByteBuffer buffer;
  EXPECT_TRUE(buffer.view().empty());
  while (expected.size() < (40u << 20)) {
    std::size_t size = chunkSize(random);
    std::span<char> room = buffer.freeSpace(size);
    ASSERT_GE(room.size(), size);
    std::string chunk(size, static_cast<char>('a' + expected.size() % 26));
    chunk.front() = static_cast<char>(random());
    std::memcpy(room.data(), chunk.data(), size);
    // Only what is committed counts, however much room there was.
    buffer.commit(size);
    expected += chunk;
    ASSERT_EQ(buffer.view().size(), expected.size());
  }
  EXPECT_TRUE(buffer.view() == expected);
}

TEST(ByteBuffer, MovesWithItsContent) {
  ByteBuffer first;
  std::span<char> room = first.freeSpace(5);
  std::memcpy(room.data(), "bytes", 5);
  first.commit(5);
  ByteBuffer second = std::move(first);
  EXPECT_EQ(second.view(), "bytes");
  EXPECT_TRUE(first.view().empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  first = std::move(second);
  EXPECT_EQ(first.view(), "bytes");
}

}  // namespace
}  // namespace tsg
