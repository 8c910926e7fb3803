// What keeps the user's sign-in material out of the inbox, and the shape of a saved web address.

#include "ZerlBridgeKit/BridgeMessage.h"

#include "Platform/Text.h"

#include <algorithm>
#include <array>

namespace {

// Keys naming any of these are refused wherever they sit in a message.
constexpr std::array<std::string_view, 15> signInKeyWords{
    "header", "cookie", "auth",  "csrf",  "xsrf",  "session",    "sess",       "token",
    "bearer", "claim",  "li_at", "ct0",   "jsessionid", "password", "secret_key",
};

// Query items naming any of these are dropped from a captured page's request URL.
constexpr std::array<std::string_view, 7> signInQueryWords{
    "csrf", "xsrf", "auth", "session", "access_token", "oauth", "signature",
};

template <std::size_t N>
bool containsAnyWord(std::string_view name, const std::array<std::string_view, N>& words) {
  auto containsWord = [&](std::string_view lower) {
    return std::ranges::any_of(words, [&](std::string_view word) { return lower.find(word) != std::string_view::npos; });
  };
  // Most keys are short and ASCII: lower-case those on the stack.
  std::array<char, 64> buffer;
  if (name.size() <= buffer.size() && std::ranges::all_of(name, [](char c) { return (c & 0x80) == 0; })) {
    std::ranges::transform(name, buffer.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return containsWord(std::string_view(buffer.data(), name.size()));
  }
  // Anything else gets full Unicode lower-casing, so that a key spelled with look-alike capitals
  // (the Kelvin sign lower-cases to "k") is caught too.
  return containsWord(Text::lowercased(name));
}

}  // namespace

bool BridgeMessage::carriesSignIn(const Json::Value& value) {
  switch (value.type()) {
    case Json::Type::object:
      for (Json::Member member : value.members())
        if (containsAnyWord(member.key, signInKeyWords) || carriesSignIn(member.value)) return true;
      return false;
    case Json::Type::array:
      for (Json::Value element : value.elements())
        if (carriesSignIn(element)) return true;
      return false;
    default: return false;
  }
}

Platform::URL BridgeMessage::withoutSignInQuery(const Platform::URL& url) {
  auto encoded = url.encodedQueryItems();
  auto decoded = url.queryItems();
  if (!encoded || !decoded || encoded->size() != decoded->size()) return url;
  std::vector<Platform::URL::QueryItem> kept;
  kept.reserve(encoded->size());
  for (std::size_t i = 0; i < encoded->size(); ++i)
    if (!containsAnyWord((*decoded)[i].name, signInQueryWords)) kept.push_back(std::move((*encoded)[i]));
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
