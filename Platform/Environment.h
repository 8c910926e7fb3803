#pragma once
// The process's surroundings: its environment variables, the user's home and temporary folders
// and its own executable.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Environment {

// Environment variables by name.
using Variables = std::map<std::string, std::string, std::less<>>;

// A snapshot of the whole environment, taken now.
Variables variables();

// One variable's value (possibly empty), or none when it is not set.
std::optional<std::string> variable(std::string_view name);

// The user's home folder: $HOME when it is an absolute path, else the password database's entry,
// else "/".
std::filesystem::path home();

// The temporary folder: $TMPDIR when it is an absolute path, else "/tmp"; standardised, without
// a trailing separator.
std::filesystem::path temporaryDirectory();

// The running executable's absolute path (symbolic links resolved), or none when the system does
// not tell.
std::optional<std::filesystem::path> executable();

}  // namespace Environment
