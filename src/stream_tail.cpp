// StreamTail: a ring whose oldest bytes are overwritten as new ones arrive.
#include "stream_tail.h"

namespace tsg {

void StreamTail::commit(std::size_t count) {
  next_ += count;
  if (next_ == ring_.size()) {
    next_ = 0;
    wrapped_ = true;
  }
}

std::string StreamTail::contents() const {
  if (!wrapped_) return std::string(ring_.data(), next_);
  std::string text(ring_.data() + next_, ring_.size() - next_);
  text.append(ring_.data(), next_);
  return text;
}

}  // namespace tsg
