// Preloaded into the check by the tests: once FAIL_PIPE_READ_AFTER bytes have been read
// from pipes, every further read from a pipe fails with EIO, as a failing read would. It
// takes itself out of the environment at load, so the check's children run untouched.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

long long failAfter = -1;  // -1: never fail
long long readFromPipes = 0;

__attribute__((constructor)) void configure() {
  if (const char* after = std::getenv("FAIL_PIPE_READ_AFTER")) failAfter = std::atoll(after);
  unsetenv("FAIL_PIPE_READ_AFTER");
  unsetenv("LD_PRELOAD");
}

bool isPipe(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  if (failAfter < 0 || !isPipe(fd)) return next(fd, buffer, size);
  if (readFromPipes >= failAfter) {
    errno = EIO;
    return -1;
  }
  ssize_t got = next(fd, buffer, size);
  if (got > 0) readFromPipes += got;
  return got;
}
