#pragma once
// Every file-system call the system makes goes through here, so failures are reported as
// std::error_code values (never exceptions) and can be injected in tests.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace FileSystem {

namespace fs = std::filesystem;

inline constexpr unsigned privateFileMode = 0600;
inline constexpr unsigned privateFolderMode = 0700;

// The whole file. The returned string has Json::padding spare bytes of capacity, so it can be
// parsed in place. Fails with file_too_large past maxBytes, and with invalid_argument for anything
// but a regular file (a FIFO or device is never waited on).
std::expected<std::string, std::error_code> readFile(const fs::path& path, std::size_t maxBytes = SIZE_MAX);

// Writes data to path atomically and durably: a hidden temporary file in the same folder (a name
// starting with "." and not ending in ".json") is written in full, flushed to disk, given `mode`,
// then renamed over path, and the folder is flushed. On failure no temporary file remains, and a
// file that is new under path's name is taken back: a caller that reports the write as failed
// never leaves behind a file a reader may pick up. (When the folder cannot be flushed after a file
// has replaced another, the replacement stays; the previous content is gone by then.)
std::error_code writeFileAtomically(const fs::path& path, std::string_view data, unsigned mode = privateFileMode);

// Creates path and any missing parents; folders created here get `mode`. Success when it exists
// as a folder already.
std::error_code createDirectories(const fs::path& path, unsigned mode = privateFolderMode);

std::error_code removeFile(const fs::path& path);  // success when it did not exist
std::error_code renameFile(const fs::path& from, const fs::path& to);

// Names in a folder (no "." or ".."), unsorted.
std::expected<std::vector<fs::path>, std::error_code> listDirectory(const fs::path& path);

bool exists(const fs::path& path);       // follows symbolic links
bool isDirectory(const fs::path& path);  // follows symbolic links
bool isRegularFile(const fs::path& path);

// POSIX realpath: absolute, symbolic links resolved; none when the path does not exist.
std::optional<fs::path> realPath(const fs::path& path);

// Lexically standardised absolute form: "." and ".." resolved, repeated separators removed.
fs::path standardized(const fs::path& path);

// Fault injection for tests: the next `count` calls of the named operation fail with `error`.
enum class Operation { createTemporary, write, sync, rename, createDirectory, syncFolder };
void injectFault(Operation operation, std::error_code error, int count = 1);
void clearFaults();

}  // namespace FileSystem
