// ByteBuffer: anonymous mappings, grown by doubling with mremap.
#include "byte_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace tsg {

namespace {
constexpr std::size_t initialCapacity = std::size_t{1} << 20;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  if (data_ != nullptr) munmap(data_, capacity_);
}

std::span<char> ByteBuffer::freeSpace(std::size_t minimum) {
  if (capacity_ - size_ < minimum) {
    std::size_t wanted = capacity_ == 0 ? initialCapacity : capacity_ * 2;
    while (wanted - size_ < minimum) wanted *= 2;
    void* grown = data_ == nullptr ? mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = wanted;
  }
  return {data_ + size_, capacity_ - size_};
}

}  // namespace tsg
