#include "Platform/URL.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <simdjson.h>

namespace Platform {
namespace {

namespace urls = boost::urls;

// Percent-decoding that keeps what it cannot decode, for components that are shown, not checked.
std::string decodeLeniently(std::string_view text) {
  auto decoded = percentDecode(text);
  return decoded ? std::move(*decoded) : std::string(text);
}

std::optional<std::string> nonEmpty(std::optional<std::string_view> s) {
  if (!s || s->empty()) return std::nullopt;
  return std::string(*s);
}

}  // namespace

std::optional<URL> URL::make(std::string text) {
  if (text.empty() || text.size() > UINT32_MAX) return std::nullopt;
  auto parsed = urls::parse_uri_reference(text);
  if (!parsed) return std::nullopt;
  const urls::url_view& v = *parsed;
  const char* base = text.data();
  auto span = [base](bool present, std::string_view part) {
    Span s;
    s.present = present;
    if (present) {
      s.offset = static_cast<std::uint32_t>(part.data() - base);
      s.length = static_cast<std::uint32_t>(part.size());
    }
    return s;
  };
  Components c;
  c.scheme = span(v.has_scheme(), v.scheme());
  c.hasAuthority = v.has_authority();
  c.user = span(v.has_userinfo(), v.encoded_user());
  c.password = span(v.has_password(), v.encoded_password());
  c.host = span(v.has_authority(), v.encoded_host());
  c.port = span(v.has_port(), v.port());
  c.path = span(true, v.encoded_path());
  c.query = span(v.has_query(), v.encoded_query());
  c.fragment = span(v.has_fragment(), v.encoded_fragment());
  return URL(std::move(text), c);
}

std::optional<URL> URL::parse(std::string_view text) { return make(std::string(text)); }

std::optional<std::string_view> URL::slice(Span span) const {
  if (!span.present) return std::nullopt;
  return std::string_view(text_).substr(span.offset, span.length);
}

std::optional<std::string> URL::scheme() const { return nonEmpty(slice(components_.scheme)); }

std::optional<std::string> URL::user() const {
  auto user = slice(components_.user);
  if (!user) return std::nullopt;
  return decodeLeniently(*user);
}

std::optional<std::string> URL::password() const {
  auto password = slice(components_.password);
  if (!password) return std::nullopt;
  return decodeLeniently(*password);
}

std::optional<std::string> URL::host() const {
  auto host = slice(components_.host);
  if (!host || host->empty()) return std::nullopt;
  return decodeLeniently(*host);
}

std::optional<std::string> URL::encodedHost() const { return nonEmpty(slice(components_.host)); }

bool URL::hasPort() const { return components_.port.present; }

std::optional<std::uint16_t> URL::port() const {
  // Boost's port_number() wraps past 65535, so read the digits ourselves.
  auto digits = slice(components_.port);
  if (!digits || digits->empty() || digits->size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : *digits) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string URL::encodedPath() const { return std::string(*slice(components_.path)); }

std::string URL::path() const { return decodeLeniently(*slice(components_.path)); }

std::optional<std::string> URL::encodedQuery() const {
  auto query = slice(components_.query);
  if (!query) return std::nullopt;
  return std::string(*query);
}

std::optional<std::string> URL::encodedFragment() const {
  auto fragment = slice(components_.fragment);
  if (!fragment) return std::nullopt;
  return std::string(*fragment);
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
  urls::url u(urls::parse_uri_reference(text_).value());
  if (query)
    u.set_encoded_query(*query);  // characters not allowed in a query are escaped
  else
    u.remove_query();
  auto rebuilt = make(std::string(u.buffer()));
  return rebuilt ? std::move(*rebuilt) : *this;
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
