#include "ImportKit/XBookmarksRequest.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/CharacterSet.h"
#include "Platform/DateFormat.h"
#include "Platform/Json.h"
#include "Platform/URL.h"

namespace XBookmarksRequest {
namespace {

constexpr std::string_view variablesName = "variables";
constexpr std::string_view cursorKey = "cursor";

bool isUnreserved(char32_t c) {
  return c == '-' || c == '.' || c == '_' || c == '~' || CharacterSet::isAlphanumeric(c);
}

std::string encoded(std::string_view text) {
  return Platform::percentEncode(text, isUnreserved).value_or(std::string(text));
}

// Characters a query item's name can hold as they are: those of a query other than the "&" and
// "=" that delimit items.
bool standsInName(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$'()*+,;:@/?").find(c) != std::string_view::npos;
}

// Names are written as they are; one that could not stand in a query unescaped is encoded like
// the values, so that the address stays well formed.
std::string writtenName(std::string_view name) {
  return std::ranges::all_of(name, standsInName) ? std::string(name) : encoded(name);
}

// The "variables" JSON with its cursor replaced or removed, written compact with sorted keys.
std::optional<std::string> rewrittenVariables(std::string_view json, const std::optional<std::string>& cursor) {
  auto document = Json::Document::parse(json);
  if (!document || !document->root().isObject()) return std::nullopt;
  Json::Node node = Json::toNode(document->root());
  auto object = std::get<Json::Object>(node.storage());
  if (cursor)
    object.insert_or_assign(std::string(cursorKey), *cursor);
  else
    object.erase(std::string(cursorKey));
  auto text = Json::write(object);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::string> url(std::string_view base, const std::optional<std::string>& cursor) {
  auto address = Platform::URL::parse(base);
  if (!address) return std::nullopt;
  // Read as received and decoded here: text that does not decode to UTF-8 goes out as it came,
  // since encoding its still-encoded form again would change what the server reads ("%FF" would
  // arrive as the three characters "%FF").
  auto items = address->encodedQueryItems();
  if (!items || items->empty()) return std::nullopt;
  auto isVariables = [](const Platform::URL::QueryItem& item) {
    return Platform::percentDecode(item.name) == variablesName;
  };

  auto variables = std::ranges::find_if(*items, isVariables);
  if (variables == items->end() || !variables->value) return std::nullopt;
  auto variablesJSON = Platform::percentDecode(*variables->value);
  if (!variablesJSON) return std::nullopt;
  auto json = rewrittenVariables(*variablesJSON, cursor);
  if (!json) return std::nullopt;

  auto reencoded = [](std::string_view asReceived, auto encode) {
    auto decoded = Platform::percentDecode(asReceived);
    return decoded ? encode(*decoded) : std::string(asReceived);
  };
  std::string query;
  std::string_view separator;
  for (const auto& item : *items) {
    query += separator;
    separator = "&";
    query += reencoded(item.name, writtenName);
    query += '=';
    query += isVariables(item) ? encoded(*json) : reencoded(item.value.value_or(std::string()), encoded);
  }
  return address->withEncodedQuery(query).absoluteString();
}

}  // namespace XBookmarksRequest

bool XImportOptions::hasContentFilter() const {
  return (!kinds.isEmpty() && kinds != ContentKinds::all) || !dateRange.isOpen();
}

bool XImportOptions::matches(const XBookmark& bookmark) const {
  if (!kinds.isEmpty() && kinds != ContentKinds::all) {
    bool passes = false;
    if (bookmark.media.empty()) {
      passes = kinds.contains(ContentKinds::text);
    } else {
      auto has = [&](XBookmarkMedia::Kind kind) {
        return std::ranges::any_of(bookmark.media, [kind](const XBookmarkMedia& m) { return m.kind == kind; });
      };
      passes = (kinds.contains(ContentKinds::image) && has(XBookmarkMedia::Kind::image)) ||
               (kinds.contains(ContentKinds::video) && has(XBookmarkMedia::Kind::video));
    }
    if (!passes) return false;
  }
  if (dateRange.isOpen()) return true;
  if (!bookmark.createdAt) return false;
  auto year = DateFormat::currentCalendarYear(*bookmark.createdAt);
  if (!year) return false;
  return (!dateRange.fromYear || *year >= *dateRange.fromYear) && (!dateRange.toYear || *year <= *dateRange.toYear);
}
