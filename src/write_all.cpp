// writeAll: poll, then a write no larger than PIPE_BUF. A pipe that poll finds writable has
// room for that much, so the write itself cannot block, and a stop that comes while the
// reader stalls is seen at the next poll.
#include "write_all.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

namespace tsg {

namespace {

constexpr std::size_t pieceSize = PIPE_BUF;

// Written when fd can take bytes (or has failed, which the write then tells); Stopped or
// NoRoom otherwise.
WriteOutcome awaitRoom(int fd, WriteWait wait) {
  std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {wait.stopFd, POLLIN, 0}}};
  while (poll(fds.data(), fds.size(), wait.waitForRoom ? -1 : 0) < 0) {
    if (errno != EINTR) return {WriteEnd::Failed, errno};
  }
  if (fds[1].revents != 0) return {WriteEnd::Stopped};
  if (fds[0].revents == 0) return {WriteEnd::NoRoom};
  return {WriteEnd::Written};
}

}  // namespace

WriteOutcome writeAll(int fd, std::string_view bytes, WriteWait wait) {
  while (!bytes.empty()) {
    WriteOutcome room = awaitRoom(fd, wait);
    if (room.end != WriteEnd::Written) return room;
    ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), pieceSize));
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {WriteEnd::Failed, errno};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {WriteEnd::Written};
}

}  // namespace tsg
