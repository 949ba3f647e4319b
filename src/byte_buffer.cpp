// ByteBuffer: anonymous mappings, grown by doubling with mremap.
#include "byte_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

namespace tsg {

namespace {
constexpr std::size_t initialCapacity = std::size_t{1} << 20;
constexpr std::size_t populateStep = std::size_t{8} << 20;
}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      populated_(std::exchange(other.populated_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    populated_ = std::exchange(other.populated_, 0);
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
  if (populated_ < size_ + minimum) populateAhead(size_ + minimum);
  return {data_ + size_, populated_ - size_};
}

void ByteBuffer::populateAhead(std::size_t needed) {
  // One call faults in many pages at once, far cheaper than a fault per page as the reads
  // land. The step grows with what has arrived, so a small output touches little memory
  // and a large one is never more than populateStep ahead of its writes.
  std::size_t step = std::max(needed - size_, std::min(size_, populateStep));
  std::size_t end = std::min(capacity_, std::max(needed, populated_ + step));
  if (madvise(data_ + populated_, end - populated_, MADV_POPULATE_WRITE) != 0) {
    end = capacity_;  // not supported here: let the reads fault pages in
  }
  populated_ = end;
}

}  // namespace tsg
