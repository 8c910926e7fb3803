/*
 * Writes each accepted message as a new file under root/Inbox. write and writeSave only choose the
 * folder and the kind. writeInto checks the kind, creates the folder, asks nextName for a file
 * name and writes the bytes atomically. nextName builds the name from clock milliseconds, a
 * per-writer sequence guarded by lock_, the kind and a random tag.
 */
#include "ZerlBridgeKit/InboxWriter.h"

#include "Platform/FileSystem.h"
#include "Platform/Text.h"
#include "Platform/UUID.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

namespace {

// The kind becomes part of a file name: only a plain word may, so no caller can reach outside
// the inbox or make a hidden or oddly named file.
bool isPlainWord(std::string_view kind) {
  // Only ASCII letters and digits pass, and an empty kind fails. For example, "page" passes, while
  // "../x" and ".hidden" fail.
  return !kind.empty() && std::ranges::all_of(kind, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

InboxWriter::InboxWriter(std::filesystem::path root, Clock clock) : root_(std::move(root)), clock_(std::move(clock)) {}

double InboxWriter::systemClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::expected<std::filesystem::path, std::error_code> InboxWriter::write(std::string_view data, BridgeSite site,
                                                                         std::string_view kind) {
  // A capture goes to Inbox/captures/<site>; any other kind goes to Inbox/<site>.
  std::filesystem::path folder = kind == "capture" ? inbox() / capturesFolder : inbox();
  return writeInto(folder / rawValue(site), data, kind);
}

std::expected<std::filesystem::path, std::error_code> InboxWriter::writeSave(std::string_view data) {
  return writeInto(inbox() / savesFolder, data, "save");
}

std::expected<std::filesystem::path, std::error_code> InboxWriter::writeInto(const std::filesystem::path& folder,
                                                                             std::string_view data,
                                                                             std::string_view kind) {
  // The kind is checked first, so a rejected kind creates no folder and uses no sequence number.
  if (!isPlainWord(kind)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  if (auto error = FileSystem::createDirectories(folder)) return std::unexpected(error);
  // nextName runs only after the folder exists, so a failed creation does not advance sequence_.
  std::filesystem::path file = folder / nextName(kind);
  if (auto error = FileSystem::writeFileAtomically(file, data)) return std::unexpected(error);
  return file;
}

std::string InboxWriter::nextName(std::string_view kind) {
  std::int64_t sequence;
  {
    std::lock_guard guard(lock_);
    // Only the increment is locked, so concurrent writers get distinct numbers while the clock and
    // random tag are read outside the lock.
    sequence = ++sequence_;
  }
  // For example, a clock reading of 12.3456 seconds gives 12345 ms, which prints as
  // "0000000012345".
  auto milliseconds = static_cast<std::int64_t>(clock_() * 1000.0);
  std::string tag = Text::lowercased(std::string_view(UUID::randomString()).substr(0, 8));
  char prefix[48];
  // The widths are minimums. Even two full 64-bit values with their signs and dashes need at most
  // 43 bytes, which fits in the 48.
  std::snprintf(prefix, sizeof prefix, "%013" PRId64 "-%06" PRId64 "-", milliseconds, sequence);
  std::string name = prefix;
  name.append(kind).append("-").append(tag).append(".json");
  return name;
}
