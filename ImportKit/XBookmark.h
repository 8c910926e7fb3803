#pragma once
// Saved posts ("bookmarks") read from X's web bookmark-timeline responses, as captured by the
// browser extension. The parser walks the whole JSON tree and recognises entries by their shape, so
// it reads the same entries whatever envelope they are nested in. Everything here is a pure
// function of its input and may run on any thread.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ImportKit/ImportedBookmark.h"
#include "Platform/Json.h"
#include "Platform/RawValue.h"

// One attachment of a post.
struct XBookmarkMedia {
  enum class Kind { image, video };

  Kind kind;
  std::string url;                    // the picture, or the chosen video file
  std::optional<std::string> poster;  // a video's still picture; always absent for an image

  bool operator==(const XBookmarkMedia&) const = default;
  Json::Node toJSON() const;  // {"kind", "url", "poster"}
  // And back: absent optionals may be missing or null; a missing key, a value of the wrong kind or
  // an unknown media kind fails with an error that names it.
  static std::expected<XBookmarkMedia, DecodingError> fromJSON(const Json::Value& value);
};

template <>
struct RawValues<XBookmarkMedia::Kind> {
  static constexpr std::array table{
      RawCase{XBookmarkMedia::Kind::image, "image"},
      RawCase{XBookmarkMedia::Kind::video, "video"},
  };
};

// The post a saved post quotes. Only its pictures are kept, not its videos.
struct XQuotedTweet {
  std::string authorName;    // may be empty
  std::string authorHandle;  // "@" + screen name, or empty when none was found
  std::string caption;       // may be empty
  std::vector<std::string> imageURLs;

  bool operator==(const XQuotedTweet&) const = default;
  Json::Node toJSON() const;  // {"authorName", "authorHandle", "caption", "imageURLs"}
  static std::expected<XQuotedTweet, DecodingError> fromJSON(const Json::Value& value);
};

// One saved post.
struct XBookmark {
  std::string tweetID;  // decimal digits
  std::string url;      // https://<XBookmarkParser::webDomain>/<screen name>/status/<ID>
  std::string authorName;
  std::string authorHandle;  // "@" + screen name
  std::optional<std::string> authorAvatarURL;
  std::string caption;  // as received: HTML entities are not decoded
  std::vector<XBookmarkMedia> media;
  std::optional<XQuotedTweet> quoted;
  std::optional<double> createdAt;  // seconds since 1970

  bool operator==(const XBookmark&) const = default;
  // Keys are the field names; absent optionals are left out.
  Json::Node toJSON() const;
  static std::expected<XBookmark, DecodingError> fromJSON(const Json::Value& value);

  // sourceGUID = tweetID, folder "Bookmarks", dateAdded = createdAt. The title is the first line of
  // the entity-decoded caption, or "<handle> on X" when the caption has no text.
  ImportedBookmark toImportedBookmark() const;
};

namespace XBookmarkParser {

// The service's web domain, used in post links.
inline constexpr std::string_view webDomain = "x.com";

enum class ParseError { invalidJSON };

struct Page {
  std::vector<XBookmark> tweets;            // one per post ID, first occurrence in walk order
  std::optional<std::string> bottomCursor;  // asks for the next page; absent when none was found
};

// Reads one captured response. Fails only when the body is not JSON or its top level is neither an
// object nor an array; entries that cannot be read are skipped and the rest keep their order.
std::expected<Page, ParseError> parsePage(std::string_view data);
// The same, parsing in place (no copy of a large body) when the string's spare capacity holds
// Json::padding bytes, as a body read with that padding has.
std::expected<Page, ParseError> parsePage(const std::string& data);
inline std::expected<Page, ParseError> parsePage(const char* data) { return parsePage(std::string_view(data)); }

// parsePage without the cursor.
std::expected<std::vector<XBookmark>, ParseError> parse(std::string_view data);

// The posts of one response as a snapshot of source x, in the same order.
std::expected<BookmarkSnapshot, ParseError> snapshot(std::string_view data, std::string_view profile);

}  // namespace XBookmarkParser
