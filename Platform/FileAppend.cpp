#include "Platform/FileAppend.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

std::expected<std::uint64_t, std::error_code> appendToFile(const std::filesystem::path& path, std::string_view data) {
  auto lastError = [] { return std::error_code(errno, std::generic_category()); };
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader; only regular files
  // are appended to.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(lastError());
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    auto error = lastError();
    ::close(fd);
    return std::unexpected(error);
  }
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = lastError();
      ::close(fd);
      return std::unexpected(error);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);  // a failed close loses nothing already written
  return static_cast<std::uint64_t>(end);
}

}  // namespace FileSystem
