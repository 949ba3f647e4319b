// Preloaded into the check by the tests: once FAIL_ALLOCATION_AFTER allocations have been
// made, every further one fails, as they do when memory runs out. It takes itself out of the
// environment at load, so the check's children run untouched. The memory comes from glibc's
// own allocator, under the names glibc exports it by for such wrappers.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {

std::atomic<long long> allowed{-1};  // allocations left; -1: no limit

__attribute__((constructor)) void configure() {
  if (const char* after = std::getenv("FAIL_ALLOCATION_AFTER")) allowed = std::atoll(after);
  unsetenv("FAIL_ALLOCATION_AFTER");
  unsetenv("LD_PRELOAD");
}

bool mayAllocate() {
  long long left = allowed.load();
  while (left > 0 && !allowed.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 0) return true;
  errno = ENOMEM;
  return false;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return mayAllocate() ? __libc_malloc(size) : nullptr;
}

void* calloc(std::size_t count, std::size_t size) {
  return mayAllocate() ? __libc_calloc(count, size) : nullptr;
}

void* realloc(void* memory, std::size_t size) {
  return mayAllocate() ? __libc_realloc(memory, size) : nullptr;
}

void free(void* memory) {
  __libc_free(memory);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return mayAllocate() ? __libc_memalign(alignment, size) : nullptr;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
  void* got = memalign(alignment, size);
  if (got == nullptr) return ENOMEM;
  *memory = got;
  return 0;
}

void* valloc(std::size_t size) {
  return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

}  // extern "C"
