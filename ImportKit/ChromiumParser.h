#pragma once
// Chromium-family browsers: finding the profiles under a browser's root folder, and reading one
// profile's JSON bookmark file ("Bookmarks", or "AccountBookmarks" for account-synced bookmarks).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ImportKit/ImportedBookmark.h"
#include "Platform/Json.h"

struct ChromiumProfile {
  std::string directory;                // the profile folder's name, e.g. "Default" or "Profile 3"
  std::string displayName;              // the name "Local State" gives it, else the folder name
  std::filesystem::path bookmarksFile;  // "Bookmarks" when it exists, else "AccountBookmarks"

  bool operator==(const ChromiumProfile&) const = default;
};

namespace ChromiumDiscovery {

// Each Chromium-family browser's root folder relative to the application-support folder
// ("Library/Application Support" under the home folder). Nine entries; a keyed table with no order
// of its own. Built once on first use; safe to read from any thread.
const std::unordered_map<BookmarkSource, std::string>& browserRoots();

// The profiles under one browser root that have a bookmark file, sorted by directory (plain byte
// order). Names come from the root's "Local State" where it has them; folders named "Default" or
// "Profile <something>" are found by listing the root. "System Profile" and "Guest Profile" are
// never listed. Never fails: an unreadable "Local State" or root folder just yields fewer profiles.
std::vector<ChromiumProfile> profiles(const std::filesystem::path& browserRoot);

// Of the profile folder's "Bookmarks" and "AccountBookmarks", in that order, those that exist.
std::vector<std::filesystem::path> bookmarkFiles(const std::filesystem::path& profileFolder);

}  // namespace ChromiumDiscovery

namespace ChromiumParser {

enum class ParseError {
  invalidJSON,   // not JSON, or its top level is not an object
  missingRoots,  // the top-level object has no "roots" object
};

// The bookmarks of one Chromium bookmark file, root by root in key order, depth first in document
// order within each root. Each bookmark's folder path starts with its root's display name.
// Malformed nodes are skipped or get defaults; only a file of the wrong shape fails. Writes one
// diagnostics line describing the file (also when it fails). Data with Json::padding bytes of
// spare capacity (as FileSystem::readFile returns it) is parsed without a copy. Thread-safe.
std::expected<BookmarkSnapshot, ParseError> parse(const std::string& data, BookmarkSource source,
                                                  const std::string& profile);

// The shown name of a root key: "Bookmarks Bar", "Other Bookmarks" or "Mobile Bookmarks" for the
// known (and "account_") roots, else prettifyRootKey(key).
std::string rootDisplayName(std::string_view key);

// A root key made readable: without an "account_" prefix, split at "_", each word capitalised,
// joined by spaces; "Bookmarks" when nothing is left. "reading_list" gives "Reading List".
std::string prettifyRootKey(std::string_view key);

// A Chromium time (microseconds since 1601-01-01 UTC, as a JSON number or a decimal string that
// is wholly a number) in seconds since 1970. Absent for anything else, and for 0 and negative
// values, which Chromium stores when it has no time.
std::optional<double> chromeTimestamp(std::optional<Json::Value> value);

}  // namespace ChromiumParser
