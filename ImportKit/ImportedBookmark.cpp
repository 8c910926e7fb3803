/*
 * Gives the shared bookmark records their timestamp conversions, equality and JSON form. Equality
 * compares texts by canonical Unicode equivalence and dates exactly. toJSON builds a Json::Object
 * that encoded() writes as text; decode() parses text and hands the root to fromJSON. Both
 * fromJSON readers use the JSONDecoding helpers and return at the first key that fails, and a
 * snapshot decodes its bookmarks in order through ImportedBookmark::fromJSON.
 */
#include "ImportKit/ImportedBookmark.h"

#include <algorithm>
#include <utility>

#include "ImportKit/JSONDecoding.h"
#include "Platform/Text.h"

namespace Epoch {

// Example: 0 seconds since 2001 gives 978307200.
double appleSecondsToUnix(double seconds) { return seconds + appleReferenceOffset; }

// Dividing first keeps the offset in whole seconds: 11644473600000000 microseconds gives
// 11644473600 − 11644473600 = 0, the start of 1970.
double chromeMicrosToUnix(double micros) { return micros / 1000000.0 - windowsEpochOffset; }

// Already counted from 1970, so only the unit changes: 1500000000000000 gives 1500000000.
double mozMicrosToUnix(double micros) { return micros / 1000000.0; }

}  // namespace Epoch

namespace {

bool sameText(const std::string& a, const std::string& b) { return Text::canonicallyEquivalent(a, b); }

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // One present and one absent is unequal; when both are absent they are equal without comparing
  // text.
  if (a.has_value() != b.has_value()) return false;
  return !a || sameText(*a, *b);
}

bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Unequal lengths are unequal, and elements compare pairwise, so folder order matters.
  return std::ranges::equal(a, b, sameText);
}

using namespace JSONDecoding;

}  // namespace

bool ImportedBookmark::operator==(const ImportedBookmark& other) const {
  // Dates use plain optional equality: both absent is equal, and present values must match exactly
  // as doubles.
  return sameText(sourceGUID, other.sourceGUID) && sameText(url, other.url) && sameText(title, other.title) &&
         dateAdded == other.dateAdded && dateLastUsed == other.dateLastUsed &&
         sameTexts(folderPath, other.folderPath) && sameOptionalText(note, other.note);
}

Json::Node ImportedBookmark::toJSON() const {
  Json::Array path(folderPath.begin(), folderPath.end());
  Json::Object object{
      {"sourceGUID", sourceGUID},
      {"url", url},
      {"title", title},
      {"folderPath", std::move(path)},
  };
  // Absent optionals are left out rather than written as null; fromJSON reads both a missing key
  // and null as absent, so a round trip keeps them absent.
  if (dateAdded) object.emplace("dateAdded", *dateAdded);
  if (dateLastUsed) object.emplace("dateLastUsed", *dateLastUsed);
  if (note) object.emplace("note", *note);
  return object;
}

std::expected<ImportedBookmark, DecodingError> ImportedBookmark::fromJSON(const Json::Value& value) {
  if (!value.isObject()) return failure("a bookmark is not a JSON object");
  auto sourceGUID = requiredString(value, "sourceGUID");
  if (!sourceGUID) return std::unexpected(sourceGUID.error());
  auto url = requiredString(value, "url");
  if (!url) return std::unexpected(url.error());
  auto title = requiredString(value, "title");
  if (!title) return std::unexpected(title.error());

  auto dateAdded = optionalNumber(value, "dateAdded");
  if (!dateAdded) return std::unexpected(dateAdded.error());
  auto dateLastUsed = optionalNumber(value, "dateLastUsed");
  if (!dateLastUsed) return std::unexpected(dateLastUsed.error());
  // The key must be present even for a bookmark outside any folder; an empty array is accepted.
  auto folderPath = requiredStrings(value, "folderPath");
  if (!folderPath) return std::unexpected(folderPath.error());
  auto note = optionalString(value, "note");
  if (!note) return std::unexpected(note.error());

  return ImportedBookmark{
      .sourceGUID = std::move(*sourceGUID),
      .url = std::move(*url),
      .title = std::move(*title),
      .dateAdded = *dateAdded,
      .dateLastUsed = *dateLastUsed,
      .folderPath = std::move(*folderPath),
      .note = std::move(*note),
  };
}

bool BookmarkSnapshot::operator==(const BookmarkSnapshot& other) const {
  // Vector equality applies ImportedBookmark's operator== pairwise, so bookmark order matters.
  return source == other.source && sameText(profile, other.profile) && bookmarks == other.bookmarks;
}

Json::Node BookmarkSnapshot::toJSON() const {
  Json::Array items;
  items.reserve(bookmarks.size());
  for (const auto& bookmark : bookmarks) items.push_back(bookmark.toJSON());
  return Json::Object{
      {"source", rawValue(source)},
      {"profile", profile},
      {"bookmarks", std::move(items)},
  };
}

std::expected<BookmarkSnapshot, DecodingError> BookmarkSnapshot::fromJSON(const Json::Value& value) {
  if (!value.isObject()) return failure("a snapshot is not a JSON object");
  auto sourceText = requiredString(value, "source");
  if (!sourceText) return std::unexpected(sourceText.error());
  auto source = fromRawValue<BookmarkSource>(*sourceText);
  // The error quotes the unrecognised text.
  if (!source) return failure("unknown bookmark source \"" + *sourceText + "\"");
  auto profile = requiredString(value, "profile");
  if (!profile) return std::unexpected(profile.error());

  auto list = value.member("bookmarks");
  if (!list) return missingKey("bookmarks");
  if (!list->isArray()) return wrongType("bookmarks", "an array");
  std::vector<ImportedBookmark> bookmarks;
  bookmarks.reserve(list->size());
  for (Json::Value element : list->elements()) {
    auto bookmark = ImportedBookmark::fromJSON(element);
    if (!bookmark) {
      // bookmarks.size() is the zero-based index of the failing element: a bad third element
      // reports "bookmark 2: " before its own message.
      return failure("bookmark " + std::to_string(bookmarks.size()) + ": " + bookmark.error().message);
    }
    bookmarks.push_back(std::move(*bookmark));
  }
  return BookmarkSnapshot{*source, std::move(*profile), std::move(bookmarks)};
}

std::expected<std::string, Json::WriteError> BookmarkSnapshot::encoded() const { return Json::write(toJSON()); }

std::expected<BookmarkSnapshot, DecodingError> BookmarkSnapshot::decode(std::string_view json) {
  auto document = Json::Document::parse(json);
  // Any parse failure gives this one message.
  if (!document) return failure("the snapshot is not valid JSON");
  return fromJSON(document->root());
}
