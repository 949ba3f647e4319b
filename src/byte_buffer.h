// A growable byte buffer for a captured stream, held in one anonymous mapping that grows
// in place (mremap), so capturing never holds the output twice and untouched capacity
// costs no memory.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tsg {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // Room for at least `minimum` more bytes. Throws std::bad_alloc when memory runs out.
  std::span<char> freeSpace(std::size_t minimum);
  // Counts the first `count` bytes of the last freeSpace() as written.
  void commit(std::size_t count) { size_ += count; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void populateAhead(std::size_t needed);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t populated_ = 0;  // bytes from data_ on whose pages are in place
};

}  // namespace tsg
