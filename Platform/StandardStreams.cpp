#include "Platform/StandardStreams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace StandardStreams {
namespace {

// A descriptor handed to us in non-blocking mode answers EAGAIN instead of waiting; wait for it
// here rather than taking that for the end of the conversation.
bool waitUntilReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (true) {
    int ready = ::poll(&entry, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

int takeStandardOutput() {
  std::signal(SIGPIPE, SIG_IGN);
  // Large captured pages arrive through a pipe; a bigger pipe means far fewer wake-ups per page.
  // Where the input is not a pipe, or the system refuses, the default stays.
  ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
  int channel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    if (null != STDOUT_FILENO) ::dup2(null, STDOUT_FILENO);
    if (null != STDERR_FILENO) ::dup2(null, STDERR_FILENO);
    // When a standard descriptor was closed at start, /dev/null took its number: keep it there, or
    // the next file opened (an inbox file, say) would become "standard output" or "standard error".
    if (null > STDERR_FILENO) ::close(null);
  }
  return channel;
}

std::expected<std::size_t, std::error_code> readInput(char* buffer, std::size_t capacity) {
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(STDIN_FILENO, POLLIN)) continue;
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
}

std::error_code writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(fd, POLLOUT)) continue;
      return {errno, std::generic_category()};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace StandardStreams
