#pragma once
// Firefox profiles and bookmarks: the profile list in "profiles.ini" and the bookmarks in a
// profile's places database, read through the read-only SQLite reader.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ImportKit/ImportedBookmark.h"
#include "ImportKit/SQLiteReader.h"

struct FirefoxProfile {
  std::string name;          // the profile's "Name", or its path when it has none
  std::string relativePath;  // the profile's "Path" as written, relative to the Firefox folder
  bool isDefault = false;    // the profile Firefox opens by default

  bool operator==(const FirefoxProfile&) const = default;
};

namespace FirefoxDiscovery {

// The profiles that the text of a "profiles.ini" file declares, in file order. The default path
// of the first "Install…" section wins over the profiles' own "Default=1". Lines may end in "\n"
// or "\r\n". Never fails: malformed lines are ignored, an unrelated text gives no profiles.
std::vector<FirefoxProfile> parseProfilesINI(std::string_view text);

}  // namespace FirefoxDiscovery

namespace FirefoxParser {

// Folder paths are cut after this many folders, so parent links that loop still end.
inline constexpr int maxFolderDepth = 64;

// The bookmarks of one places database ("places.sqlite"), opened read-only and immutable (no
// locks, so a running Firefox never blocks it; changes still only in its write-ahead log are not
// seen). The snapshot has source firefox and the given profile; bookmarks come in row order, each
// with its folder path under the root folder's display name ("Bookmarks Toolbar" and so on).
// Fails with the SQLite reader's errors unchanged: cannotOpen for a missing file or one that is
// not a database, queryFailed for a database without the bookmark tables. Thread-safe.
std::expected<BookmarkSnapshot, SQLiteReader::SQLiteError> parse(const std::filesystem::path& databaseURL,
                                                                 const std::string& profile);

}  // namespace FirefoxParser
