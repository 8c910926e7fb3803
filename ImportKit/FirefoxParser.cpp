#include "ImportKit/FirefoxParser.h"

#include <algorithm>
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

struct Folder {
  std::int64_t parent = 0;
  std::string title;
  std::string guid;
};

using FolderTable = std::unordered_map<std::int64_t, Folder>;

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

std::vector<std::string> folderPath(const FolderTable& folders, std::int64_t start) {
  std::vector<std::string> reversed;
  std::int64_t current = start;
  for (int visited = 0; visited < maxFolderDepth; ++visited) {
    auto it = folders.find(current);
    if (it == folders.end()) break;
    const Folder& folder = it->second;
    current = folder.parent;
    if (const auto* name = rootFolderName(folder.guid)) {
      reversed.push_back(*name);
      break;
    }
    if (folder.guid == invisibleRootGUID) break;
    if (!folder.title.empty()) reversed.push_back(folder.title);
  }
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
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
      folders.insert_or_assign(*id, Folder{row.integer(1).value_or(0), row.text(2).value_or(""),
                                           row.text(3).value_or("")});
    });
    if (!foldersRead) return std::unexpected(foldersRead.error());

    // Many bookmarks share a folder; each folder's path is walked once.
    std::unordered_map<std::int64_t, std::vector<std::string>> paths;
    BookmarkSnapshot snapshot{BookmarkSource::firefox, profile, {}};
    auto bookmarksRead = reader->scan(bookmarksStatement, [&](const SQLiteReader::Cursor& row) {
      auto guid = row.text(0);
      if (!guid) return;
      auto url = row.text(4);
      if (!url) return;
      std::int64_t parent = row.integer(2).value_or(0);
      auto path = paths.find(parent);
      if (path == paths.end()) path = paths.emplace(parent, folderPath(folders, parent)).first;
      auto& bookmark = snapshot.bookmarks.emplace_back();
      bookmark.sourceGUID = std::move(*guid);
      bookmark.url = std::move(*url);
      if (auto title = row.text(1)) bookmark.title = std::move(*title);
      if (auto micros = row.integer(3)) bookmark.dateAdded = Epoch::mozMicrosToUnix(static_cast<double>(*micros));
      bookmark.folderPath = path->second;
    });
    if (!bookmarksRead) return std::unexpected(bookmarksRead.error());
    return snapshot;
  } catch (const std::bad_alloc&) {
    return std::unexpected(SQLiteError::queryFailed("out of memory"));
  }
}

}  // namespace FirefoxParser
