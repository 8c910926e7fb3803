#pragma once
// Two small files through which the app tells the extension things via the bridge, both in the
// bridge file folder home + "Library/Application Support/ZerlBridge/", one pair per app copy named
// after its bundle identifier:
//  - "<id>.counts": a number per site, forwarded in the hello reply;
//  - "<id>.sync": per site, when the app asked for it to be synced; consumed by the bridge's hello.
// Both are compact JSON objects with sorted keys, replaced atomically and durably on every write.
// Reading never fails: an unusable file reads as absent or empty.

#include "ZerlBridgeKit/BridgeMessage.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace BridgeCounts {

inline constexpr std::int64_t maxCount = 10'000'000;
// Files larger than this are treated as unreadable.
inline constexpr std::size_t maxFileBytes = 1'048'576;

using Counts = std::map<std::string, std::int64_t>;

// home + "Library/Application Support/ZerlBridge/" + bundleID + ".counts".
std::filesystem::path countsFile(std::string_view bundleID, const std::filesystem::path& home);

// Writes counts unchanged as a compact JSON object with sorted keys, atomically, creating missing
// folders. Fails with the folder's or the write's error, or illegal_byte_sequence for a key that is
// not UTF-8; the previous file then stays as it was.
std::error_code writeCounts(const Counts& counts, const std::filesystem::path& file);

// The counts of the known sites whose value is a number with an integral value from 0 to maxCount,
// in a map that may be empty; none when the file is missing, unreadable, not JSON or not an object.
std::optional<Counts> counts(const std::filesystem::path& file);

}  // namespace BridgeCounts

namespace BridgeSyncRequests {

// How long a request stays fresh, and how far in the future a request may be stamped, in seconds.
inline constexpr double lifetime = 600;
inline constexpr double allowedFuture = 60;

// home + "Library/Application Support/ZerlBridge/" + bundleID + ".sync".
std::filesystem::path file(std::string_view bundleID, const std::filesystem::path& home);

// Records a request for site at `date` (seconds since 1970), replacing an earlier one for the same
// site and keeping the usable requests for the others; a corrupt file is replaced. Fails like
// BridgeCounts::writeCounts.
std::error_code ask(BridgeSite site, double date, const std::filesystem::path& file);

// Consumes the requests: the raw values of the sites whose request is at most `lifetime` old and
// at most `allowedFuture` ahead of now, sorted. A file without usable requests (missing, corrupt,
// empty) is left alone and gives none. Otherwise the file is first renamed to a private name and
// only then read and deleted, so a request the app writes meanwhile lands in a new file and is
// delivered by the next call. When the file cannot be moved away the requests read are still
// returned, and will be again while they stay fresh.
std::vector<std::string> take(const std::filesystem::path& file, double now);

}  // namespace BridgeSyncRequests
