#pragma once
// Files each accepted message into the inbox inside the app's data root, where the desktop app
// picks it up. Every write creates a new file under a unique, time-ordered name, atomically and
// durably, so the app never sees a partial file and an acknowledged message is on disk.

#include "ZerlBridgeKit/BridgeMessage.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

class InboxWriter {
 public:
  // Seconds since 1970-01-01 00:00 UTC.
  using Clock = std::function<double()>;

  static constexpr std::string_view savesFolder = "saves";
  static constexpr std::string_view capturesFolder = "captures";

  // A writer for root with sequence 0. Touches no file. The clock names the files; tests may pin it.
  explicit InboxWriter(std::filesystem::path root, Clock clock = systemClock);

  InboxWriter(const InboxWriter&) = delete;
  InboxWriter& operator=(const InboxWriter&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path inbox() const { return root_ / "Inbox"; }

  // Writes data as a new file of that kind ("folders", "page", "membership", "status" or
  // "capture") in the site's folder of the inbox ("captures/<site>" for a capture), creating the
  // folders (0700) as needed; the file is private (0600). Returns the new file's path. A failed
  // folder creation uses no sequence number; a failed write leaves no file behind, neither under
  // the final name nor a temporary one. invalid_argument for a kind that is not a plain word.
  // Safe to call from several threads.
  std::expected<std::filesystem::path, std::error_code> write(std::string_view data, BridgeSite site,
                                                              std::string_view kind);

  // The same for a save: the "saves" folder of the inbox, kind "save".
  std::expected<std::filesystem::path, std::error_code> writeSave(std::string_view data);

  static double systemClock();

 private:
  std::expected<std::filesystem::path, std::error_code> writeInto(const std::filesystem::path& folder,
                                                                  std::string_view data, std::string_view kind);
  // "<13-digit milliseconds>-<6-digit sequence>-<kind>-<8 lower-case hex digits>.json"
  std::string nextName(std::string_view kind);

  std::filesystem::path root_;
  Clock clock_;
  std::mutex lock_;
  std::int64_t sequence_ = 0;  // names handed out so far; guarded by lock_
};
