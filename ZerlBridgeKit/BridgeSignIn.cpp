// What keeps the user's sign-in material out of the inbox, and the shape of a saved web address.

#include "ZerlBridgeKit/BridgeMessage.h"

#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

namespace {

// Words looked for inside lower-cased names. Tables of which words have each byte as their first
// and as their second letter (in either case) let a name be read once, with a full comparison only
// where both match.
template <std::size_t N>
class WordSet {
  static_assert(N <= 16);

 public:
  constexpr explicit WordSet(std::array<std::string_view, N> words) : words_(words) {
    auto both = [](std::array<std::uint16_t, 256>& table, char c, std::uint16_t bit) {
      table[static_cast<unsigned char>(c)] |= bit;
      if (c >= 'a' && c <= 'z') table[static_cast<unsigned char>(c - 'a' + 'A')] |= bit;
    };
    for (std::size_t i = 0; i < N; ++i) {
      both(firstLetter_, words[i][0], static_cast<std::uint16_t>(1u << i));
      both(secondLetter_, words[i][1], static_cast<std::uint16_t>(1u << i));
    }
  }

  // Whether name, lower-cased, contains one of the words.
  bool inName(std::string_view name) const {
    // Nearly every name is ASCII and is read once as it is. Any other gets full Unicode
    // lower-casing, so that a name spelled with look-alike capitals (the Kelvin sign lower-cases to
    // "k") is caught too.
    if (auto found = scan(name, /*lowerCased=*/false)) return *found;
    return scan(Text::lowercased(name), /*lowerCased=*/true).value_or(false);
  }

 private:
  // Whether text holds one of the words in any ASCII letter case. Until it is lower-cased, none
  // when a byte is not ASCII (a word found before that byte still counts: lower-casing the rest
  // cannot remove it).
  std::optional<bool> scan(std::string_view text, bool lowerCased) const {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (byte(at) >= 0x80 && !lowerCased) return std::nullopt;
      if (at + 1 == text.size()) break;
      unsigned mask = firstLetter_[byte(at)] & secondLetter_[byte(at + 1)];
      for (; mask != 0; mask &= mask - 1) {
        std::string_view word = words_[static_cast<std::size_t>(std::countr_zero(mask))];
        if (word.size() <= text.size() - at &&
            std::equal(word.begin() + 2, word.end(), text.begin() + static_cast<std::ptrdiff_t>(at + 2),
                       [](char w, char c) { return w == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c); }))
          return true;
      }
    }
    return false;
  }

  std::array<std::string_view, N> words_;
  std::array<std::uint16_t, 256> firstLetter_{}, secondLetter_{};
};

// Keys naming any of these are refused wherever they sit in a message.
constexpr WordSet signInKeyWords(std::array<std::string_view, 15>{
    "header", "cookie", "auth",  "csrf",  "xsrf",  "session",    "sess",       "token",
    "bearer", "claim",  "li_at", "ct0",   "jsessionid", "password", "secret_key",
});

// Query items naming any of these are dropped from a captured page's request URL.
constexpr WordSet signInQueryWords(std::array<std::string_view, 7>{
    "csrf", "xsrf", "auth", "session", "access_token", "oauth", "signature",
});

}  // namespace

bool BridgeMessage::carriesSignIn(const Json::Value& value) {
  return value.anyKey([](std::string_view key) { return signInKeyWords.inName(key); });
}

Platform::URL BridgeMessage::withoutSignInQuery(const Platform::URL& url) {
  auto encoded = url.encodedQueryItems();
  if (!encoded) return url;
  std::vector<Platform::URL::QueryItem> kept;
  kept.reserve(encoded->size());
  for (Platform::URL::QueryItem& item : *encoded) {
    // Names are read with every escape decoded to its byte, valid UTF-8 or not, so that a stray
    // escape (as in "%FFsess%69on") cannot hide a word.
    auto name = Platform::percentDecodeBytes(item.name);
    if (!signInQueryWords.inName(name ? *name : item.name)) kept.push_back(std::move(item));
  }
  if (kept.size() == encoded->size()) return url;
  if (kept.empty()) return url.withEncodedQueryItems(std::nullopt);
  return url.withEncodedQueryItems(kept);
}

namespace {

// Whether text starts with "http:" or "https:" in any letter case. For text that parses as a URL
// this is exactly "its scheme, lower-cased, is http or https", without parsing it again.
bool hasWebScheme(std::string_view text) {
  auto startsWithCaseless = [&](std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
  };
  return startsWithCaseless("http:") || startsWithCaseless("https:");
}

}  // namespace

std::optional<Platform::URL> BridgeSave::webURL(const std::optional<Json::Value>& value) {
  if (!value) return std::nullopt;
  auto text = value->asString();
  if (!text) return std::nullopt;
  // A character is at least one byte, so only a longer text needs counting, and only up to the limit.
  if (text->size() > maxURLLength && Text::prefix(*text, maxURLLength).size() != text->size()) return std::nullopt;
  if (!hasWebScheme(*text)) return std::nullopt;
  auto url = Platform::URL::parse(*text);
  if (!url) return std::nullopt;
  auto host = url->encodedHost();
  if (!host || host->find('.') == std::string::npos) return std::nullopt;
  return url;
}
