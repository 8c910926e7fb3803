#include "Platform/FileAppend.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace FileSystem {

std::expected<std::uint64_t, std::error_code> appendToFile(const std::filesystem::path& path, std::string_view data) {
  auto lastError = [] { return std::error_code(errno, std::generic_category()); };
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return std::unexpected(lastError());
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
