#pragma once
// Appending to a file that already exists (the counterpart of FileSystem's whole-file writes).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace FileSystem {

// Appends data at the end of an existing file and returns the file's size before the append. Fails
// with no_such_file_or_directory when there is no file, and with the system's error when it cannot
// be opened for writing or the write fails (part of data may then have been written), and with
// invalid_argument for anything but a regular file (a FIFO is never waited on).
std::expected<std::uint64_t, std::error_code> appendToFile(const std::filesystem::path& path, std::string_view data);

}  // namespace FileSystem
