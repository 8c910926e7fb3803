/*
 * Builds the process's view of its surroundings from the C environment, the password database and
 * /proc. Each lookup is read fresh at every call, with nothing cached. Home and temporary folders
 * accept a variable only when it holds an absolute path, and fall back otherwise.
 */
#include "Platform/Environment.h"

#include "Platform/FileSystem.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Environment {

Variables variables() {
  Variables result;
  // Walks environ up to its null entry. Entries without '=' are skipped.
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text = *entry;
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // The first occurrence of a name is the one getenv sees.
    result.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return result;
}

std::optional<std::string> variable(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::filesystem::path home() {
  // A relative or empty HOME is ignored, and the password entry for the real user id is used
  // instead.
  if (auto value = variable("HOME"); value && value->starts_with('/')) return FileSystem::standardized(*value);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit, and then a 16384-byte buffer is used.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return FileSystem::standardized(found->pw_dir);
  return "/";
}

std::filesystem::path temporaryDirectory() {
  if (auto value = variable("TMPDIR"); value && value->starts_with('/')) return FileSystem::standardized(*value);
  return "/tmp";
}

std::optional<std::filesystem::path> executable() {
  std::vector<char> buffer(4096);
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    // readlink writes no terminating null and truncates silently. A result that fills the buffer
    // may be cut short, so the buffer doubles from 4096 up to 1 MiB before giving up.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::filesystem::path(std::string(buffer.data(), n));
    if (buffer.size() >= 1 << 20) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace Environment
