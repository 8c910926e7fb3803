/*
 * Reads and writes files through POSIX calls. Whole-file reads are capped, and writes replace a
 * file atomically by writing a hidden temporary file in the same folder, syncing it, renaming it
 * over the target and syncing the folder. A shared fault table, set with injectFault and guarded
 * by faultMutex, can make chosen steps fail a set number of times. takeFault spends one count each
 * time a step consults it.
 */
#include "Platform/FileSystem.h"

#include "Platform/Json.h"
#include "Platform/StandardStreams.h"
#include "Platform/UUID.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {
namespace {

// The error to report and how many more calls still report it.
struct Fault {
  std::error_code error;
  int remaining = 0;
};

std::mutex faultMutex;
// One slot per Operation, indexed by its value. The array is sized by syncFolder's value, so no
// Operation used here may exceed it.
Fault faults[static_cast<int>(Operation::syncFolder) + 1];
// Lets takeFault skip the mutex while no fault has been injected since the last clearFaults.
std::atomic<bool> anyFault{false};

// For example, after injectFault(Operation::write, error, 2) the first two writes return error and
// the third goes ahead. A count of zero or less never fires.
std::optional<std::error_code> takeFault(Operation operation) {
  if (!anyFault.load(std::memory_order_relaxed)) return std::nullopt;
  std::lock_guard lock(faultMutex);
  Fault& f = faults[static_cast<int>(operation)];
  if (f.remaining <= 0) return std::nullopt;
  --f.remaining;
  return f.error;
}

std::error_code lastError() { return {errno, std::generic_category()}; }

// Closes the descriptor it owns when destroyed, so every early return releases it. A failed open's
// -1 tests false.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::error_code writeAll(int fd, std::string_view data) {
  if (auto fault = takeFault(Operation::write)) return *fault;
  return StandardStreams::writeAll(fd, data);
}

std::error_code syncFolder(const fs::path& folder) {
  if (auto fault = takeFault(Operation::syncFolder)) return *fault;
  // O_DIRECTORY makes this fail when folder is not a directory.
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return lastError();
  if (::fsync(fd.get()) != 0) return lastError();
  return {};
}

}  // namespace

void injectFault(Operation operation, std::error_code error, int count) {
  std::lock_guard lock(faultMutex);
  // Replaces any fault already set for this operation, including its remaining count.
  faults[static_cast<int>(operation)] = {error, count};
  anyFault = true;
}

void clearFaults() {
  std::lock_guard lock(faultMutex);
  for (auto& f : faults) f = {};
  anyFault = false;
}

std::expected<std::string, std::error_code> readFile(const fs::path& path, std::size_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; only regular files
  // are read, so a pipe or device planted where a file belongs cannot hang or flood the caller.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(lastError());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(lastError());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::string data;
  // The size from fstat is checked before reading anything. The loop below checks again, because
  // the file may grow while it is read.
  std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  if (expected > maxBytes) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  data.reserve(expected + Json::padding);
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError());
    }
    if (n == 0) break;
    // The check comes before the append, so data never holds more than maxBytes.
    if (data.size() + static_cast<std::size_t>(n) > maxBytes)
      return std::unexpected(std::make_error_code(std::errc::file_too_large));
    data.append(buffer, static_cast<std::size_t>(n));
  }
  if (data.capacity() < data.size() + Json::padding) data.reserve(data.size() + Json::padding);
  return data;
}

std::error_code writeFileAtomically(const fs::path& path, std::string_view data, unsigned mode) {
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // The temporary file lives in the target's folder so that rename stays within one file system.
  // The random suffix, together with O_EXCL, keeps concurrent writers from sharing a temporary
  // file.
  fs::path temporary = folder / ("." + path.filename().string() + "." + UUID::randomString() + ".tmp");

  if (auto fault = takeFault(Operation::createTemporary)) return *fault;
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return lastError();

  auto fail = [&](std::error_code error) {
    ::unlink(temporary.c_str());
    return error;
  };
  if (auto error = writeAll(fd.get(), data)) return fail(error);
  if (::fchmod(fd.get(), mode) != 0) return fail(lastError());  // the umask may have narrowed it
  if (auto fault = takeFault(Operation::sync)) return fail(*fault);
  if (::fsync(fd.get()) != 0) return fail(lastError());
  if (auto fault = takeFault(Operation::rename)) return fail(*fault);
  struct stat before {};
  // Records whether a file was already there, so that the cleanup after a failed folder sync
  // deletes only a file this call created.
  bool replacing = ::lstat(path.c_str(), &before) == 0;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(lastError());
  // The rename itself is only durable once the folder is on disk too. Until then the write has not
  // succeeded, so a new file is taken back rather than left for a reader while the caller reports
  // failure (and, say, the sender retries and the item is filed twice).
  if (auto error = syncFolder(folder)) {
    if (!replacing) ::unlink(path.c_str());
    return error;
  }
  return {};
}

std::error_code createDirectories(const fs::path& path, unsigned mode) {
  // Recursion creates parents first. It stops at the root, whose parent is itself, or at a
  // relative path's first component, whose parent is empty.
  if (isDirectory(path)) return {};
  fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path) {
    if (auto error = createDirectories(parent, mode)) return error;
  }
  if (auto fault = takeFault(Operation::createDirectory)) return *fault;
  if (::mkdir(path.c_str(), mode) != 0) {
    // Another process may have created the folder between the check and mkdir. A non-directory in
    // the way still fails.
    if (errno == EEXIST && isDirectory(path)) return {};
    return lastError();
  }
  ::chmod(path.c_str(), mode);  // mkdir applies the umask; the folder must be exactly private
  return {};
}

std::error_code removeFile(const fs::path& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return lastError();
  return {};
}

std::error_code renameFile(const fs::path& from, const fs::path& to) {
  if (auto fault = takeFault(Operation::rename)) return *fault;
  if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
  return {};
}

std::expected<std::vector<fs::path>, std::error_code> listDirectory(const fs::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::unexpected(lastError());
  std::vector<fs::path> names;
  // Names come in readdir's order, unsorted. A readdir error ends the loop just as the end of the
  // folder does.
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// stat follows symbolic links, so a link to nothing counts as absent here and in the two checks
// below.
bool exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<fs::path> realPath(const fs::path& path) {
  char buffer[PATH_MAX];
  // Fails unless every component exists, and resolves symbolic links.
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return fs::path(buffer);
}

fs::path standardized(const fs::path& path) {
  std::error_code ignored;
  fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ignored);
  fs::path normal = absolute.lexically_normal();
  // lexically_normal keeps a trailing separator as an empty last component; drop it.
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

}  // namespace FileSystem
