#include "Platform/URL.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <simdjson.h>

namespace Platform {
namespace {

namespace urls = boost::urls;

// text_ was validated when the URL was made, so parsing it again cannot fail.
urls::url_view view(const std::string& text) { return urls::parse_uri_reference(text).value(); }

std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto parsed = urls::parse_uri_reference(text);
  if (!parsed) return std::nullopt;
  return URL(std::string(text));
}

std::optional<std::string> URL::scheme() const {
  auto v = view(text_);
  if (!v.has_scheme()) return std::nullopt;
  return std::string(v.scheme());
}

std::optional<std::string> URL::user() const {
  auto v = view(text_);
  if (!v.has_userinfo()) return std::nullopt;
  return v.encoded_user().decode();
}

std::optional<std::string> URL::password() const {
  auto v = view(text_);
  if (!v.has_password()) return std::nullopt;
  return v.encoded_password().decode();
}

std::optional<std::string> URL::host() const {
  auto v = view(text_);
  if (!v.has_authority()) return std::nullopt;
  return nonEmpty(v.encoded_host().decode());
}

std::optional<std::string> URL::encodedHost() const {
  auto v = view(text_);
  if (!v.has_authority()) return std::nullopt;
  return nonEmpty(std::string(v.encoded_host()));
}

bool URL::hasPort() const { return view(text_).has_port(); }

std::optional<std::uint16_t> URL::port() const {
  auto v = view(text_);
  if (!v.has_port()) return std::nullopt;
  // Boost's port_number() wraps past 65535, so read the digits ourselves.
  auto digits = v.port();
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string URL::encodedPath() const { return std::string(view(text_).encoded_path()); }

std::string URL::path() const { return view(text_).encoded_path().decode(); }

std::optional<std::string> URL::encodedQuery() const {
  auto v = view(text_);
  if (!v.has_query()) return std::nullopt;
  return std::string(v.encoded_query());
}

std::optional<std::string> URL::encodedFragment() const {
  auto v = view(text_);
  if (!v.has_fragment()) return std::nullopt;
  return std::string(v.encoded_fragment());
}

std::optional<std::vector<URL::QueryItem>> URL::encodedQueryItems() const {
  auto query = encodedQuery();
  if (!query) return std::nullopt;
  std::vector<QueryItem> items;
  std::string_view rest = *query;
  while (true) {
    auto amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    auto eq = piece.find('=');
    if (eq == std::string_view::npos)
      items.push_back({std::string(piece), std::nullopt});
    else
      items.push_back({std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1))});
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return items;
}

std::optional<std::vector<URL::QueryItem>> URL::queryItems() const {
  auto items = encodedQueryItems();
  if (!items) return std::nullopt;
  for (auto& item : *items) {
    if (auto name = percentDecode(item.name)) item.name = std::move(*name);
    if (item.value)
      if (auto value = percentDecode(*item.value)) item.value = std::move(*value);
  }
  return items;
}

URL URL::withEncodedQueryItems(const std::optional<std::vector<QueryItem>>& items) const {
  if (!items) return withEncodedQuery(std::nullopt);
  std::string query;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const auto& item = (*items)[i];
    if (i > 0) query += '&';
    query += item.name;
    if (item.value) {
      query += '=';
      query += *item.value;
    }
  }
  return withEncodedQuery(query);
}

URL URL::withEncodedQuery(const std::optional<std::string>& query) const {
  urls::url u(view(text_));
  if (query)
    u.set_encoded_query(*query);  // characters not allowed in a query are escaped
  else
    u.remove_query();
  return URL(std::string(u.buffer()));
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (!simdjson::validate_utf8(out.data(), out.size())) return std::nullopt;
  return out;
}

std::optional<std::string> percentEncode(std::string_view text, bool (*allowed)(char32_t)) {
  if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (allowed(cp)) {
      out.append(text.substr(i, length));
    } else {
      for (std::size_t k = 0; k < length; ++k) {
        auto byte = static_cast<unsigned char>(text[i + k]);
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
      }
    }
    i += length;
  }
  return out;
}

}  // namespace Platform
