/*
 * Finds a Chromium-family browser's profiles and turns one profile's bookmark JSON into a flat
 * list of bookmarks. Discovery merges the directory names read from the root's "Local State" with
 * "Default" and "Profile …" folders found by listing the root. It then keeps only the folders that
 * hold a bookmark file. Parsing takes the members of the "roots" object in sorted key order and
 * walks each one depth first, using a shared folder-path stack that begins with the root's display
 * name. Each parse writes one diagnostics line through Diag, and profiles and parse catch
 * allocation failure instead of letting it escape.
 */
#include "ImportKit/ChromiumParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "ImportKit/Diag.h"
#include "Platform/FileSystem.h"
#include "Platform/TextCase.h"

namespace fs = std::filesystem;

namespace ChromiumDiscovery {
namespace {

constexpr std::string_view localStateFile = "Local State";
constexpr std::string_view bookmarksFileName = "Bookmarks";
constexpr std::string_view accountBookmarksFileName = "AccountBookmarks";

// These folders are skipped whether Local State names them or the listing finds them; std::less<>
// lets the lookup take any string-like key.
const std::set<std::string, std::less<>>& excludedDirectories() {
  static const std::set<std::string, std::less<>> names{"System Profile", "Guest Profile"};
  return names;
}

// Directory names come from a file; one that is not a single folder name ("..", "a/b") would lead
// outside the browser root, so it is not used.
bool isFolderName(std::string_view name) {
  // For example, "Profile 1" passes, while "../x" fails on its slash and ".." fails on the exact
  // match.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Directory → display name from "Local State"; empty when the file or its shape is not usable.
void readLocalState(const fs::path& browserRoot, std::map<std::string, std::string, std::less<>>& names) {
  // names is only added to, so entries the caller already holds survive an unusable file.
  auto data = FileSystem::readFile(browserRoot / localStateFile);
  if (!data) return;
  auto document = Json::Document::parsePadded(Json::withoutByteOrderMark(*data));
  if (!document) return;
  auto root = document->root();
  if (!root.isObject()) return;
  auto profile = root.object("profile");
  auto infoCache = profile ? profile->object("info_cache") : std::nullopt;
  if (!infoCache) return;
  // Each info_cache key is taken as a directory name, and its "name" string becomes the display
  // name when present; insert_or_assign makes a repeated key's last entry win.
  for (auto member : infoCache->members()) {
    std::string_view name = member.key;
    if (auto text = member.value.string("name")) name = *text;
    names.insert_or_assign(std::string(member.key), std::string(name));
  }
}

}  // namespace

const std::unordered_map<BookmarkSource, std::string>& browserRoots() {
  static const std::unordered_map<BookmarkSource, std::string> roots{
      {BookmarkSource::chrome, "Google/Chrome"},
      {BookmarkSource::brave, "BraveSoftware/Brave-Browser"},
      {BookmarkSource::edge, "Microsoft Edge"},
      {BookmarkSource::vivaldi, "Vivaldi"},
      {BookmarkSource::chromium, "Chromium"},
      {BookmarkSource::dia, "Dia/User Data"},
      {BookmarkSource::comet, "Comet"},
      {BookmarkSource::aside, "Aside"},
      {BookmarkSource::polar, "com.polar.browser.host"},
  };
  return roots;
}

std::vector<fs::path> bookmarkFiles(const fs::path& profileFolder) {
  std::vector<fs::path> files;
  // An allocation failure ends the search and returns the files found so far.
  try {
    // The fixed order puts "Bookmarks" first whenever it exists, and profiles relies on this when
    // it takes front().
    for (auto name : {bookmarksFileName, accountBookmarksFileName}) {
      auto file = profileFolder / name;
      if (FileSystem::exists(file)) files.push_back(std::move(file));
    }
  } catch (const std::bad_alloc&) {
  }
  return files;
}

std::vector<ChromiumProfile> profiles(const fs::path& browserRoot) {
  std::vector<ChromiumProfile> result;
  try {
    // Ordered by directory name, which is the order the profiles are returned in.
    std::map<std::string, std::string, std::less<>> names;
    // Local State is read first so that its display names win; the listing below uses try_emplace,
    // which adds only folders that Local State did not name.
    readLocalState(browserRoot, names);

    // A failed listing is ignored, and the profiles from Local State still count.
    if (auto entries = FileSystem::listDirectory(browserRoot)) {
      for (const auto& entry : *entries) {
        std::string name = entry.filename().string();
        // For example, an unlisted "Profile 2" maps to "Profile 2", while "Default", already named
        // "Person 1" by Local State, keeps "Person 1".
        if (name == "Default" || name.starts_with("Profile ")) names.try_emplace(name, name);
      }
    }

    for (auto& [directory, displayName] : names) {
      // Screening happens after merging, so names from Local State get the same checks as listed
      // folders.
      if (excludedDirectories().contains(directory) || !isFolderName(directory)) continue;
      auto files = bookmarkFiles(browserRoot / directory);
      if (files.empty()) continue;
      // displayName is moved out of the map, which is not read again.
      result.push_back(ChromiumProfile{directory, std::move(displayName), std::move(files.front())});
    }
  } catch (const std::bad_alloc&) {
    // On allocation failure no partial list is returned.
    result.clear();
  }
  return result;
}

}  // namespace ChromiumDiscovery

namespace ChromiumParser {
namespace {

constexpr std::string_view arrow = "\xE2\x86\x92";  // U+2192

// A text in double quotes as a printed list shows it: quotes, backslashes and control characters
// escaped.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// ["a", "b"]
std::string printedList(const std::vector<std::string_view>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    appendQuoted(out, keys[i]);
  }
  return out + "]";
}

// ["a": 1, "b": -1], and [:] when empty
std::string printedCounts(const std::vector<std::pair<std::string_view, std::int64_t>>& counts) {
  if (counts.empty()) return "[:]";
  std::string out = "[";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i) out += ", ";
    appendQuoted(out, counts[i].first);
    out += ": " + std::to_string(counts[i].second);
  }
  return out + "]";
}

// This is the shared start of each line parse logs; byteCount is the size of the data as given,
// byte-order mark included.
std::string linePrefix(const std::string& profile, std::size_t byteCount) {
  return "chromeParse[" + profile + "]: " + std::to_string(byteCount) + " bytes";
}

// An object's members by key, ascending, each key once with its last value (as in a dictionary
// built from the text).
std::vector<Json::Member> sortedMembers(const Json::Value& object) {
  std::vector<Json::Member> members;
  for (auto member : object.members()) members.push_back(member);
  // stable_sort keeps equal keys in document order, so the loop below, which overwrites on a
  // repeated key, ends with the last one; for example {b:1, a:2, b:3} yields a:2, b:3.
  std::stable_sort(members.begin(), members.end(),
                   [](const Json::Member& a, const Json::Member& b) { return a.key < b.key; });
  std::vector<Json::Member> unique;
  for (auto& member : members) {
    if (!unique.empty() && unique.back().key == member.key)
      unique.back() = member;
    else
      unique.push_back(member);
  }
  return unique;
}

std::vector<std::string_view> keysOf(const std::vector<Json::Member>& members) {
  std::vector<std::string_view> keys;
  keys.reserve(members.size());
  for (const auto& member : members) keys.push_back(member.key);
  return keys;
}

// The members a node is read for, found in one pass; a later duplicate replaces an earlier one.
struct NodeFields {
  std::optional<Json::Value> url, guid, id, name, dateAdded, dateLastUsed, children;
};

NodeFields fieldsOf(const Json::Value& node) {
  NodeFields f;
  for (auto member : node.members()) {
    // Keyed by length first: a node has some eight members, most of them not read.
    const auto& key = member.key;
    switch (key.size()) {
      case 2: if (key == "id") f.id = member.value; break;
      case 3: if (key == "url") f.url = member.value; break;
      case 4:
        if (key == "guid") f.guid = member.value;
        else if (key == "name") f.name = member.value;
        break;
      case 8: if (key == "children") f.children = member.value; break;
      case 10: if (key == "date_added") f.dateAdded = member.value; break;
      case 14: if (key == "date_last_used") f.dateLastUsed = member.value; break;
      // Members of any other length are passed over without a string comparison.
      default: break;
    }
  }
  return f;
}

// The result is absent both when the member is missing and when it is present but not a string.
std::optional<std::string_view> stringOf(const std::optional<Json::Value>& value) {
  return value ? value->asString() : std::nullopt;
}

// A node with a string url is a bookmark and ends the descent even if it has children. Otherwise a
// node with a children array is a folder whose name is pushed for its descendants. Each bookmark
// copies path as it stands, and path is restored before returning.
void walk(const Json::Value& node, std::vector<std::string>& path, bool isRoot, std::vector<ImportedBookmark>& out) {
  NodeFields f = fieldsOf(node);
  if (auto url = stringOf(f.url)) {
    auto guid = stringOf(f.guid);
    // The identifier falls back from guid to id, used only when it is a string, and then to the
    // url itself.
    if (!guid) guid = stringOf(f.id);
    auto& bookmark = out.emplace_back();
    bookmark.sourceGUID = guid.value_or(*url);
    bookmark.url = *url;
    // A missing or non-string name leaves title at its default.
    if (auto name = stringOf(f.name)) bookmark.title = *name;
    bookmark.dateAdded = chromeTimestamp(f.dateAdded);
    bookmark.dateLastUsed = chromeTimestamp(f.dateLastUsed);
    bookmark.folderPath = path;
    return;
  }
  if (!f.children || !f.children->isArray()) return;
  // The root is not pushed, because the caller seeds path with its display name; an unnamed folder
  // contributes an empty component.
  if (!isRoot) path.emplace_back(stringOf(f.name).value_or(""));
  for (auto child : f.children->elements())
    if (child.isObject()) walk(child, path, false, out);
  if (!isRoot) path.pop_back();
}

std::optional<double> wholeNumber(std::string_view text) {
  // Chromium writes its times as strings of up to 17 digits; those are read exactly as integers,
  // and the one rounding to a double gives what the general conversion below would.
  if (!text.empty() && text.size() <= 19) {
    std::uint64_t digits = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits = digits * 10 + static_cast<unsigned>(text[i++] - '0');
    if (i == text.size()) return static_cast<double>(digits);
  }
  // A leading plus sign is a number too; from_chars alone would refuse it.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "12abc" makes the whole value absent rather than 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> chromeTimestamp(std::optional<Json::Value> value) {
  if (!value) return std::nullopt;
  std::optional<double> micros;
  // JSON kinds other than string and number leave micros absent.
  if (auto text = value->asString())
    micros = wholeNumber(*text);
  else if (value->isNumber())
    micros = value->asDouble();
  // Infinity and NaN are not times (and could not be stored as JSON); 0 means "no time".
  if (!micros || !std::isfinite(*micros) || !(*micros > 0)) return std::nullopt;
  return Epoch::chromeMicrosToUnix(*micros);
}

// The loop runs until start passes the end so that the last word is taken, and empty pieces from
// doubled or edge underscores are dropped. For example, "account__reading_list_" becomes
// "_reading_list_", whose pieces "", "reading", "list", "" give "Reading List".
std::string prettifyRootKey(std::string_view key) {
  if (key.starts_with("account_")) key.remove_prefix(8);
  std::string result;
  std::size_t start = 0;
  while (start <= key.size()) {
    auto end = key.find('_', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) {
      if (!result.empty()) result += ' ';
      result += Text::capitalized(key.substr(start, end - start));
    }
    start = end + 1;
  }
  return result.empty() ? "Bookmarks" : result;
}

// Local roots and their account_ variants map to the same names, so both bookmark bars appear as
// "Bookmarks Bar".
std::string rootDisplayName(std::string_view key) {
  static const std::map<std::string, std::string, std::less<>> names{
      {"bookmark_bar", "Bookmarks Bar"},         {"other", "Other Bookmarks"},
      {"synced", "Mobile Bookmarks"},            {"account_bookmark_bar", "Bookmarks Bar"},
      {"account_other", "Other Bookmarks"},      {"account_synced", "Mobile Bookmarks"},
  };
  auto it = names.find(key);
  return it != names.end() ? it->second : prettifyRootKey(key);
}

std::expected<BookmarkSnapshot, ParseError> parse(const std::string& data, BookmarkSource source,
                                                  const std::string& profile) {
  try {
    // Bookmark files may carry a byte-order mark; the padding after the data's end stays the same.
    std::string_view text = Json::withoutByteOrderMark(data);
    // parsePadded is chosen only when the string's spare capacity reaches Json::padding; otherwise
    // the plain parse is used.
    auto document = data.capacity() - data.size() >= Json::padding ? Json::Document::parsePadded(text)
                                                                    : Json::Document::parse(text);
    if (!document || !document->root().isObject()) {
      Diag::log(linePrefix(profile, data.size()) + " " + std::string(arrow) + " INVALID JSON (empty/redacted read?)");
      return std::unexpected(ParseError::invalidJSON);
    }
    auto top = document->root();
    auto roots = top.object("roots");
    // When roots is missing, the sorted top-level keys are logged to show what the file held
    // instead.
    if (!roots) {
      Diag::log(linePrefix(profile, data.size()) + ", topKeys=" + printedList(keysOf(sortedMembers(top))) + " " +
                std::string(arrow) + " NO 'roots'");
      return std::unexpected(ParseError::missingRoots);
    }

    // Sorting fixes the order of roots regardless of the file, and a repeated root key is read
    // once, with its last value.
    auto members = sortedMembers(*roots);
    std::vector<ImportedBookmark> bookmarks;
    std::vector<std::pair<std::string_view, std::int64_t>> childCounts;
    std::vector<std::string> path;
    for (const auto& member : members) {
      // Root members that are not objects are left out of childCounts and the walk, though their
      // keys still appear in the logged roots list.
      if (!member.value.isObject()) continue;
      auto children = member.value.array("children");
      // -1 marks a root object that has no children array; walk also yields nothing for it.
      childCounts.emplace_back(member.key, children ? static_cast<std::int64_t>(children->size()) : -1);
      // path is reset for each root to just that root's display name.
      path.assign(1, rootDisplayName(member.key));
      walk(member.value, path, /*isRoot=*/true, bookmarks);
    }

    Diag::log(linePrefix(profile, data.size()) + ", roots=" + printedList(keysOf(members)) +
              ", childCounts=" + printedCounts(childCounts) + ", extractedURLs=" + std::to_string(bookmarks.size()));
    return BookmarkSnapshot{source, profile, std::move(bookmarks)};
  } catch (const std::bad_alloc&) {
    // An allocation failure anywhere above is reported as invalidJSON.
    return std::unexpected(ParseError::invalidJSON);
  }
}

}  // namespace ChromiumParser
