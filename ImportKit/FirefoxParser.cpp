#include "ImportKit/FirefoxParser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace FirefoxDiscovery {
namespace {

struct Section {
  std::string name;
  std::map<std::string, std::string, std::less<>> values;

  const std::string* value(std::string_view key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
};

std::string_view trimmedSpacesAndTabs(std::string_view line) {
  auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

std::vector<Section> sections(std::string_view text) {
  std::vector<Section> result;
  std::optional<Section> current;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Files written on Windows end their lines in "\r\n"; those read the same.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmedSpacesAndTabs(line);

    if (line.starts_with('[') && line.ends_with(']') && line.size() >= 2) {
      if (current) result.push_back(std::move(*current));
      current = Section{std::string(line.substr(1, line.size() - 2)), {}};
    } else if (auto equals = line.find('='); equals != std::string_view::npos) {
      if (current) current->values.insert_or_assign(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
  }
  if (current) result.push_back(std::move(*current));
  return result;
}

}  // namespace

std::vector<FirefoxProfile> parseProfilesINI(std::string_view text) {
  try {
    auto all = sections(text);

    std::optional<std::string> defaultPath;
    auto install = std::find_if(all.begin(), all.end(), [](const Section& s) { return s.name.starts_with("Install"); });
    if (install != all.end())
      if (const auto* path = install->value("Default")) defaultPath = *path;

    std::vector<FirefoxProfile> profiles;
    for (const auto& section : all) {
      if (!section.name.starts_with("Profile")) continue;
      const auto* path = section.value("Path");
      if (!path) continue;
      bool isDefault = false;
      if (defaultPath) {
        isDefault = *path == *defaultPath;
      } else {
        const auto* flag = section.value("Default");
        isDefault = flag && *flag == "1";
      }
      const auto* name = section.value("Name");
      profiles.push_back(FirefoxProfile{name ? *name : *path, *path, isDefault});
    }
    return profiles;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace FirefoxDiscovery

namespace FirefoxParser {
namespace {

constexpr std::string_view foldersStatement = "SELECT id, parent, title, guid FROM moz_bookmarks WHERE type = 2";
constexpr std::string_view bookmarksStatement =
    "SELECT b.guid, b.title, b.parent, b.dateAdded, p.url\n"
    "FROM moz_bookmarks b JOIN moz_places p ON b.fk = p.id\n"
    "WHERE b.type = 1 AND p.url IS NOT NULL";

constexpr std::string_view invisibleRootGUID = "root________";

// The shown names of Firefox's root folders, whatever title the database stores for them.
const std::string* rootFolderName(std::string_view guid) {
  static const std::map<std::string, std::string, std::less<>> names{
      {"menu________", "Bookmarks Menu"},
      {"toolbar_____", "Bookmarks Toolbar"},
      {"unfiled_____", "Other Bookmarks"},
      {"mobile______", "Mobile Bookmarks"},
  };
  auto it = names.find(guid);
  return it == names.end() ? nullptr : &it->second;
}

// A folder row, with what its guid means for a path settled once when the row is read.
struct Folder {
  std::int64_t parent = 0;
  std::string title;
  const std::string* rootName = nullptr;  // a shown root: the path starts here
  bool invisibleRoot = false;             // the top folder: the path starts below it
  // The path of a bookmark in this folder, worked out when the first bookmark in it is met.
  std::optional<std::vector<std::string>> path;

  Folder(std::int64_t parent, std::string title, std::string_view guid)
      : parent(parent), title(std::move(title)), rootName(rootFolderName(guid)), invisibleRoot(guid == invisibleRootGUID) {}
};

using FolderTable = std::unordered_map<std::int64_t, Folder>;

std::vector<std::string> folderPath(const FolderTable& folders, std::int64_t start) {
  std::array<const std::string*, maxFolderDepth> reversed;
  std::size_t count = 0;
  std::int64_t current = start;
  for (int visited = 0; visited < maxFolderDepth; ++visited) {
    auto it = folders.find(current);
    if (it == folders.end()) break;
    const Folder& folder = it->second;
    current = folder.parent;
    if (folder.rootName) {
      reversed[count++] = folder.rootName;
      break;
    }
    if (folder.invisibleRoot) break;
    if (!folder.title.empty()) reversed[count++] = &folder.title;
  }
  std::vector<std::string> path;
  path.reserve(count);
  while (count > 0) path.push_back(*reversed[--count]);
  return path;
}

// The folder statement reads all of moz_bookmarks (SQLite counts the steps between its rows, one
// fewer than the rows), so its rows less the folders bound the bookmarks to come; reserving them
// spares the moves of a growing list. The bound counts separators too, so it is capped, and a
// reservation that cannot be had is simply skipped.
void reserveBookmarks(std::vector<ImportedBookmark>& bookmarks, std::int64_t scanSteps, std::int64_t folderCount) {
  constexpr std::int64_t largestReservation = 1 << 20;
  std::int64_t bound = std::min(scanSteps + 1 - folderCount, largestReservation);
  if (bound <= 0) return;
  try {
    bookmarks.reserve(static_cast<std::size_t>(bound));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

std::expected<BookmarkSnapshot, SQLiteReader::SQLiteError> parse(const std::filesystem::path& databaseURL,
                                                                 const std::string& profile) {
  using SQLiteError = SQLiteReader::SQLiteError;
  try {
    auto reader = SQLiteReader::open(databaseURL, /*immutable=*/true);
    if (!reader) return std::unexpected(reader.error());

    // Columns are read by their place in the statements above.
    FolderTable folders;
    auto foldersRead = reader->scan(foldersStatement, [&](const SQLiteReader::Cursor& row) {
      auto id = row.integer(0);
      if (!id) return;
      folders.insert_or_assign(*id, Folder(row.integer(1).value_or(0), row.text(2).value_or(""), row.text(3).value_or("")));
    });
    if (!foldersRead) return std::unexpected(foldersRead.error());

    BookmarkSnapshot snapshot{BookmarkSource::firefox, profile, {}};
    reserveBookmarks(snapshot.bookmarks, *foldersRead, static_cast<std::int64_t>(folders.size()));

    // Many bookmarks share a folder, and rows of one folder tend to come together: each folder's
    // path is walked once, and a run of rows in one folder skips even the lookup.
    const std::vector<std::string> outsideAnyFolder;
    const std::vector<std::string>* lastPath = nullptr;
    std::int64_t lastParent = 0;
    auto bookmarksRead = reader->scan(bookmarksStatement, [&](const SQLiteReader::Cursor& row) {
      auto guid = row.text(0);
      if (!guid) return;
      auto url = row.text(4);
      if (!url) return;
      std::int64_t parent = row.integer(2).value_or(0);
      if (!lastPath || parent != lastParent) {
        auto folder = folders.find(parent);
        if (folder == folders.end()) {
          lastPath = &outsideAnyFolder;
        } else {
          auto& path = folder->second.path;
          if (!path) path = folderPath(folders, parent);
          lastPath = &*path;
        }
        lastParent = parent;
      }
      auto& bookmark = snapshot.bookmarks.emplace_back();
      bookmark.sourceGUID = std::move(*guid);
      bookmark.url = std::move(*url);
      if (auto title = row.text(1)) bookmark.title = std::move(*title);
      if (auto micros = row.integer(3)) bookmark.dateAdded = Epoch::mozMicrosToUnix(static_cast<double>(*micros));
      bookmark.folderPath = *lastPath;
    });
    if (!bookmarksRead) return std::unexpected(bookmarksRead.error());
    return snapshot;
  } catch (const std::bad_alloc&) {
    return std::unexpected(SQLiteError::queryFailed("out of memory"));
  }
}

}  // namespace FirefoxParser
