// The last bytes of a stream that is drained but not kept whole: a fixed ring that reads
// land in directly, so a stream of any length costs its capacity and no more.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tsg {

class StreamTail {
 public:
  explicit StreamTail(std::size_t capacity) : ring_(capacity) {}

  // Where the next read goes: the free run up to the ring's end, never empty.
  std::span<char> freeSpace() { return {ring_.data() + next_, ring_.size() - next_}; }
  // Counts the first `count` bytes of the last freeSpace() as written.
  void commit(std::size_t count);
  // The last min(capacity, bytes written) bytes, in the order written.
  std::string contents() const;

 private:
  std::vector<char> ring_;
  std::size_t next_ = 0;  // where the next byte goes; the oldest one once wrapped
  bool wrapped_ = false;
};

}  // namespace tsg
