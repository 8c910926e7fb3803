#include "Platform/URL.h"

#include "Platform/ByteVectors.h"

#include <array>
#include <bit>
#include <cstring>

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
// hostChar is the authority without ":", so that a port or a password is found in the same pass.
enum : std::uint8_t { schemeChar = 1, hostChar = 2, userinfoChar = 4, pathChar = 8, queryChar = 16 };

constexpr std::array<std::uint8_t, 256> characterClasses = [] {
  std::array<std::uint8_t, 256> table{};
  auto add = [&](std::string_view chars, std::uint8_t bits) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
  };
  constexpr std::uint8_t fromHostOn = hostChar | userinfoChar | pathChar | queryChar;
  add("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", schemeChar | fromHostOn);
  add("+-.", schemeChar);
  add("-._~!$&'()*+,;=", fromHostOn);  // unreserved and sub-delims
  add(":", userinfoChar | pathChar | queryChar);
  add("@/", pathChar | queryChar);  // a path's "/" separates its segments
  add("?", queryChar);
  return table;
}();

constexpr bool inClass(char c, std::uint8_t bits) {
  return (characterClasses[static_cast<unsigned char>(c)] & bits) != 0;
}

constexpr bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

using namespace ByteVectors;

// 0xFF in each lane whose byte is not of the class: the same sets as characterClasses, written as
// the few bytes each class leaves out, paired where one bit tells two apart so that a single
// comparison finds both. "%" is marked too; whether an escape follows is for the caller to decide.
template <std::uint8_t bits>
[[gnu::always_inline]] inline Bytes outsideLanes(Bytes b) {
  static_assert(bits == hostChar || bits == userinfoChar || bits == pathChar || bits == queryChar);
  // Shifted by one and read as signed, the controls, the space, DEL and everything from 0x80 up
  // are the values below '"'.
  Bytes found = Bytes((Signed)(b + 1) < '"') | Bytes((b | 1) == '#') /* " # */ | Bytes(b == '%') |
                Bytes((b | 2) == '>') /* < > */ | Bytes(Bytes(b - '[') < 4) /* [ \ ] ^ */ | Bytes(b == '`') |
                Bytes(Bytes(b - '{') < 3) /* { | } */;
  if constexpr (bits == pathChar) found |= Bytes(b == '?');
  if constexpr (bits == hostChar || bits == userinfoChar)
    found |= Bytes((b | 0x10) == '?') /* / ? */ | Bytes(b == '@');
  if constexpr (bits == hostChar) found |= Bytes(b == ':');
  return found;
}

// The first byte at or after p that is not of the class (a "%" counts as not), or end. begin is
// where the whole text starts: a last piece shorter than a step is read as the step that ends at
// end, overlapping bytes before p that are ignored, so nothing past end is read.
template <std::uint8_t bits>
const char* firstOutside(const char* begin, const char* p, const char* end) {
  for (; end - p >= 16; p += 16)
    if (Bytes found = outsideLanes<bits>(load16(p)); anyLane(found)) return p + firstLane(found);
  if (p == end) return end;
  if (end - begin >= 16) {
    static constexpr Bytes laneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const char* last = end - 16;
    Bytes found = outsideLanes<bits>(load16(last)) & Bytes(laneIndex >= static_cast<std::uint8_t>(p - last));
    return anyLane(found) ? last + firstLane(found) : end;
  }
  while (p < end && inClass(*p, bits)) ++p;
  return p;
}

// The end of the run of characters of the class (or well-formed percent escapes) that starts at i.
template <std::uint8_t bits>
std::size_t endOfRun(std::string_view text, std::size_t i) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* p = begin + i;
  while (true) {
    p = firstOutside<bits>(begin, p, end);
    if (end - p >= 3 && p[0] == '%' && isHexDigit(p[1]) && isHexDigit(p[2])) {
      p += 3;
      continue;
    }
    return static_cast<std::size_t>(p - begin);
  }
}

}  // namespace

// The components of an absolute URL with an authority whose host is a name or an IPv4 address,
// the shape nearly every web address has, found in one pass; false for anything else (IP literals,
// relative references, and text that is not a URI at all), which the general grammar then decides,
// and c may then be partly filled.
bool URL::splitCommonShape(std::string_view text, Components& c) {
  auto span = [](std::size_t begin, std::size_t end) {
    return Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin), true};
  };
  const std::size_t size = text.size();
  if (size == 0 || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return false;
  std::size_t colon = 1;
  while (colon < size && inClass(text[colon], schemeChar)) ++colon;
  if (colon + 2 >= size || text[colon] != ':' || text[colon + 1] != '/' || text[colon + 2] != '/') return false;
  c.scheme = span(0, colon);
  c.hasAuthority = true;

  // The authority runs to the first "/", "?" or "#". Its first ":" starts either a port or, when an
  // "@" follows, a password.
  auto endsAuthority = [&](std::size_t j) {
    return j == size || text[j] == '/' || text[j] == '?' || text[j] == '#';
  };
  const std::size_t authorityStart = colon + 3;
  std::size_t hostStart = authorityStart;
  std::size_t i = endOfRun<hostChar>(text, authorityStart);
  auto digitsFrom = [&](std::size_t j) {
    while (j < size && isDigit(text[j])) ++j;
    return j;
  };
  std::size_t firstColon = std::string_view::npos, digitsEnd = 0;
  if (i < size && text[i] == ':') {
    firstColon = i;
    digitsEnd = digitsFrom(i + 1);
    // Digits that end the authority are a port; anything else may still be a password.
    i = endsAuthority(digitsEnd) ? digitsEnd : endOfRun<userinfoChar>(text, digitsEnd);
  }
  if (i < size && text[i] == '@') {
    if (firstColon == std::string_view::npos) {
      c.user = span(authorityStart, i);
    } else {
      c.user = span(authorityStart, firstColon);
      c.password = span(firstColon + 1, i);
    }
    hostStart = i + 1;
    i = endOfRun<hostChar>(text, hostStart);
    firstColon = std::string_view::npos;
    if (i < size && text[i] == ':') {
      firstColon = i;
      i = digitsEnd = digitsFrom(i + 1);
    }
  }
  if (firstColon == std::string_view::npos) {
    c.host = span(hostStart, i);
  } else {
    if (i != digitsEnd || !endsAuthority(i)) return false;  // a port is digits only
    c.host = span(hostStart, firstColon);
    c.port = span(firstColon + 1, i);
  }

  std::size_t pathStart = i;
  if (i < size && text[i] == '/') i = endOfRun<pathChar>(text, i);
  c.path = span(pathStart, i);
  if (i < size && text[i] == '?') {
    std::size_t queryStart = ++i;
    i = endOfRun<queryChar>(text, i);
    c.query = span(queryStart, i);
  }
  if (i < size && text[i] == '#') {
    std::size_t fragmentStart = ++i;
    i = endOfRun<queryChar>(text, i);
    c.fragment = span(fragmentStart, i);
  }
  return i == size;
}

// Offsets are into text; the same offsets hold in any copy of it.
bool URL::split(std::string_view text, Components& c) {
  if (text.empty() || text.size() > UINT32_MAX) return false;
  if (splitCommonShape(text, c)) return true;
  c = Components();
  auto parsed = urls::parse_uri_reference(text);
  if (!parsed) return false;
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
  c.scheme = span(v.has_scheme(), v.scheme());
  c.hasAuthority = v.has_authority();
  c.user = span(v.has_userinfo(), v.encoded_user());
  c.password = span(v.has_password(), v.encoded_password());
  c.host = span(v.has_authority(), v.encoded_host());
  c.port = span(v.has_port(), v.port());
  c.path = span(true, v.encoded_path());
  c.query = span(v.has_query(), v.encoded_query());
  c.fragment = span(v.has_fragment(), v.encoded_fragment());
  return true;
}

// The text is split before it is copied, so a text that is not a URI costs no copy.
std::optional<URL> URL::parse(std::string_view text) {
  Components components;
  if (!split(text, components)) return std::nullopt;
  return URL(std::string(text), components);
}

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
  Components components;
  return split(u.buffer(), components) ? URL(std::string(u.buffer()), components) : *this;
}

std::optional<std::string> percentDecodeBytes(std::string_view text) {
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
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  auto out = percentDecodeBytes(text);
  if (!out || !simdjson::validate_utf8(out->data(), out->size())) return std::nullopt;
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
