#pragma once
// The shared bookmark model: every importer, whether it reads a browser's store or a captured page
// of saved posts, hands back ImportedBookmark records gathered in a BookmarkSnapshot. Plain values,
// safe to copy and pass between threads.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.h"
#include "Platform/RawValue.h"

// Conversions of the sources' native timestamps to seconds since 1970-01-01 00:00:00 UTC.
// The division comes first and the offset after it, in floating point.
namespace Epoch {
inline constexpr double appleReferenceOffset = 978307200;  // 2001-01-01 in Unix seconds
inline constexpr double windowsEpochOffset = 11644473600;  // 1601-01-01 to 1970-01-01 in seconds

// Seconds since 2001-01-01 00:00:00 UTC.
double appleSecondsToUnix(double seconds);
// Microseconds since 1601-01-01 00:00:00 UTC.
double chromeMicrosToUnix(double micros);
// Microseconds since 1970-01-01 00:00:00 UTC.
double mozMicrosToUnix(double micros);
}  // namespace Epoch

// Where bookmarks come from. Declaration order is the order of allCases<BookmarkSource>().
enum class BookmarkSource {
  chrome, brave, edge, vivaldi, arc, firefox, safari, netscapeHTML, dia, comet, aside, polar, chromium,
  x, pinterest, linkedin, instagram, ondesign, dribbble, vimeo,
  manual, media, clip, eagle,
};

template <>
struct RawValues<BookmarkSource> {
  using S = BookmarkSource;
  static constexpr std::array table{
      RawCase{S::chrome, "chrome"},       RawCase{S::brave, "brave"},
      RawCase{S::edge, "edge"},           RawCase{S::vivaldi, "vivaldi"},
      RawCase{S::arc, "arc"},             RawCase{S::firefox, "firefox"},
      RawCase{S::safari, "safari"},       RawCase{S::netscapeHTML, "netscapeHTML"},
      RawCase{S::dia, "dia"},             RawCase{S::comet, "comet"},
      RawCase{S::aside, "aside"},         RawCase{S::polar, "polar"},
      RawCase{S::chromium, "chromium"},   RawCase{S::x, "x"},
      RawCase{S::pinterest, "pinterest"}, RawCase{S::linkedin, "linkedin"},
      RawCase{S::instagram, "instagram"}, RawCase{S::ondesign, "ondesign"},
      RawCase{S::dribbble, "dribbble"},   RawCase{S::vimeo, "vimeo"},
      RawCase{S::manual, "manual"},       RawCase{S::media, "media"},
      RawCase{S::clip, "clip"},           RawCase{S::eagle, "eagle"},
  };
};

// Why a stored bookmark or snapshot could not be read back; the message names the key or value.
struct DecodingError {
  std::string message;
  bool operator==(const DecodingError&) const = default;
};

// One bookmark or saved post. Times are seconds since 1970 (see Epoch); absent when unknown.
struct ImportedBookmark {
  std::string sourceGUID;               // the source's own identifier, else one the importer derives
  std::string url;                      // as text, not validated
  std::string title;                    // may be empty
  std::optional<double> dateAdded;
  std::optional<double> dateLastUsed;
  std::vector<std::string> folderPath;  // outermost folder first; empty outside any folder
  std::optional<std::string> note;

  // Texts compare by canonical Unicode equivalence; nothing else is normalised.
  bool operator==(const ImportedBookmark& other) const;

  // The JSON object form: keys are the field names; absent optionals are left out.
  Json::Node toJSON() const;
  // Reads the JSON object form. "sourceGUID", "url", "title" and "folderPath" are required; the
  // optional keys may be missing or null; other keys are ignored.
  static std::expected<ImportedBookmark, DecodingError> fromJSON(const Json::Value& value);
};

// What one source held at one time.
struct BookmarkSnapshot {
  BookmarkSource source;
  std::string profile;                      // profile, account or file of the source; may be empty
  std::vector<ImportedBookmark> bookmarks;  // in the order the importer produced them

  bool operator==(const BookmarkSnapshot& other) const;

  // {"source": raw value, "profile": text, "bookmarks": [...]}
  Json::Node toJSON() const;
  // All three keys are required; one bad bookmark fails the whole snapshot.
  static std::expected<BookmarkSnapshot, DecodingError> fromJSON(const Json::Value& value);

  // The snapshot as compact JSON text with sorted keys (fails only on text that is not UTF-8 or a
  // date that is not finite), and back.
  std::expected<std::string, Json::WriteError> encoded() const;
  static std::expected<BookmarkSnapshot, DecodingError> decode(std::string_view json);
};
