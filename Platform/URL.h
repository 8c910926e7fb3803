#pragma once
// A web address split into its RFC 3986 components, without resolving it against any base.
// Parsing keeps the text exactly as given; component accessors answer "absent" for a component
// the text does not have. Rebuilding (withQuery...) yields a new URL whose text differs only in
// the replaced component.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class URL {
 public:
  // One query item as written: name and value still percent-encoded, value absent when the
  // item has no "=".
  struct QueryItem {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const QueryItem&) const = default;
  };

  // Any RFC 3986 URI reference (absolute or relative); none when the text is not one
  // (for example when it holds a space or a bad percent escape).
  static std::optional<URL> parse(std::string_view text);

  const std::string& absoluteString() const { return text_; }

  // Views into absoluteString(), valid while this URL lives.
  std::optional<std::string_view> scheme() const;       // as written
  std::optional<std::string_view> encodedHost() const;  // as written; absent when empty

  std::optional<std::string> user() const;              // percent-decoded
  std::optional<std::string> password() const;          // percent-decoded
  std::optional<std::string> host() const;              // percent-decoded; absent when empty
  bool hasPort() const;                                 // an explicit port, even an empty one
  std::optional<std::uint16_t> port() const;            // absent when none or not 0...65535
  std::string encodedPath() const;
  std::string path() const;                             // percent-decoded
  std::optional<std::string> encodedQuery() const;      // without "?"; absent when there is no "?"
  std::optional<std::string> encodedFragment() const;   // without "#"

  // The query split at "&" (empty pieces kept as items with an empty name, as written); absent
  // when there is no query part.
  std::optional<std::vector<QueryItem>> encodedQueryItems() const;
  // The same items percent-decoded ("+" stays "+"); an item that does not decode keeps its text.
  std::optional<std::vector<QueryItem>> queryItems() const;

  // This URL with its query replaced: items are joined as name[=value] with "&" exactly as given
  // (already encoded); none removes the query and its "?".
  URL withEncodedQueryItems(const std::optional<std::vector<QueryItem>>& items) const;
  URL withEncodedQuery(const std::optional<std::string>& query) const;

  bool operator==(const URL& other) const { return text_ == other.text_; }

 private:
  // Where each component lies in text_ (found once, when the URL is made).
  struct Span {
    std::uint32_t offset = 0, length = 0;
    bool present = false;
  };
  struct Components {
    Span scheme, user, password, host, port, path, query, fragment;
    bool hasAuthority = false;
  };

  URL(std::string text, const Components& components) : text_(std::move(text)), components_(components) {}
  // Where the components of a URI reference lie in text; false when it is not one. Both fill
  // components in place (the record is large enough for copies to show).
  static bool split(std::string_view text, Components& components);
  static bool splitCommonShape(std::string_view text, Components& components);
  std::optional<std::string_view> slice(Span span) const;

  std::string text_;
  Components components_;
};

// Percent-decoding; none when an escape is malformed or the result is not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);
// The same without the UTF-8 check: every escape becomes its byte (for text that is searched
// rather than shown); none only when an escape is malformed.
std::optional<std::string> percentDecodeBytes(std::string_view text);

// Percent-encodes every UTF-8 byte of each code point for which `allowed` is false (upper-case
// hex digits). None when text is not valid UTF-8.
std::optional<std::string> percentEncode(std::string_view text, bool (*allowed)(char32_t));

}  // namespace Platform
