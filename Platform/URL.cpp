#include "Platform/URL.h"

#include <algorithm>
#include <array>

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

std::optional<std::string_view> nonEmpty(std::optional<std::string_view> s) {
  if (!s || s->empty()) return std::nullopt;
  return s;
}

// RFC 3986 character classes, one bit each, for the common "scheme://authority..." shape.
enum : std::uint8_t { schemeChar = 1, userinfoChar = 2, pathChar = 4, queryChar = 8 };

constexpr std::array<std::uint8_t, 256> characterClasses = [] {
  std::array<std::uint8_t, 256> table{};
  auto add = [&](std::string_view chars, std::uint8_t bits) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
  };
  constexpr std::uint8_t fromHostOn = userinfoChar | pathChar | queryChar;
  add("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", schemeChar | fromHostOn);
  add("+-.", schemeChar);
  add("-._~!$&'()*+,;=", fromHostOn);  // unreserved and sub-delims
  add(":", userinfoChar | pathChar | queryChar);
  add("@/", pathChar | queryChar);  // a path's "/" separates its segments
  add("?", queryChar);
  return table;
}();

constexpr bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end of the run of characters of the class (or well-formed percent escapes) that starts at i.
std::size_t endOfRun(std::string_view text, std::size_t i, std::uint8_t bits) {
  const char* p = text.data() + i;
  const char* end = text.data() + text.size();
  auto inClass = [&](char c) { return (characterClasses[static_cast<unsigned char>(c)] & bits) != 0; };
  while (true) {
    while (end - p >= 4 && inClass(p[0]) && inClass(p[1]) && inClass(p[2]) && inClass(p[3])) p += 4;
    while (p < end && inClass(*p)) ++p;
    if (end - p >= 3 && p[0] == '%' && isHexDigit(p[1]) && isHexDigit(p[2])) {
      p += 3;
      continue;
    }
    return static_cast<std::size_t>(p - text.data());
  }
}

}  // namespace

// The components of an absolute URL with an authority whose host is a name or an IPv4 address,
// the shape nearly every web address has, found in one pass; none for anything else (IP literals,
// relative references, and text that is not a URI at all), which the general grammar then decides.
std::optional<URL::Components> URL::splitCommonShape(std::string_view text) {
  Components c;
  auto span = [&](std::size_t begin, std::size_t end) {
    return Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin), true};
  };
  std::size_t colon = 0;
  while (colon < text.size() && (characterClasses[static_cast<unsigned char>(text[colon])] & schemeChar)) ++colon;
  if (colon == 0 || colon + 2 >= text.size() || text[colon] != ':' || text[colon + 1] != '/' ||
      text[colon + 2] != '/')
    return std::nullopt;
  if (!((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return std::nullopt;
  c.scheme = span(0, colon);
  c.hasAuthority = true;

  // The authority runs to the first "/", "?" or "#"; an "@" may end the user information first.
  std::size_t authorityStart = colon + 3;
  std::size_t hostStart = authorityStart;
  std::size_t i = endOfRun(text, authorityStart, userinfoChar);
  if (i < text.size() && text[i] == '@') {
    std::string_view userinfo = text.substr(authorityStart, i - authorityStart);
    if (auto passwordColon = userinfo.find(':'); passwordColon == std::string_view::npos) {
      c.user = span(authorityStart, i);
    } else {
      c.user = span(authorityStart, authorityStart + passwordColon);
      c.password = span(authorityStart + passwordColon + 1, i);
    }
    hostStart = ++i;
    i = endOfRun(text, hostStart, userinfoChar);
  }
  std::string_view hostAndPort = text.substr(hostStart, i - hostStart);
  std::size_t portColon = hostAndPort.find(':');
  c.host = span(hostStart, hostStart + std::min(portColon, hostAndPort.size()));
  if (portColon != std::string_view::npos) {
    std::string_view port = hostAndPort.substr(portColon + 1);
    if (!std::ranges::all_of(port, [](char d) { return d >= '0' && d <= '9'; })) return std::nullopt;
    c.port = span(hostStart + portColon + 1, i);
  }

  std::size_t pathStart = i;
  if (i < text.size() && text[i] == '/') i = endOfRun(text, i, pathChar);
  c.path = span(pathStart, i);
  if (i < text.size() && text[i] == '?') {
    std::size_t queryStart = ++i;
    i = endOfRun(text, i, queryChar);
    c.query = span(queryStart, i);
  }
  if (i < text.size() && text[i] == '#') {
    std::size_t fragmentStart = ++i;
    i = endOfRun(text, i, queryChar);
    c.fragment = span(fragmentStart, i);
  }
  if (i != text.size()) return std::nullopt;
  return c;
}

std::optional<URL> URL::make(std::string text) {
  if (text.empty() || text.size() > UINT32_MAX) return std::nullopt;
  if (auto components = splitCommonShape(text)) return URL(std::move(text), *components);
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

std::optional<std::string_view> URL::scheme() const { return nonEmpty(slice(components_.scheme)); }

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

std::optional<std::string_view> URL::encodedHost() const { return nonEmpty(slice(components_.host)); }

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
