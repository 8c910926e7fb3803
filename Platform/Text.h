#pragma once
// Unicode text helpers over ICU. Text is UTF-8; "characters" are user-perceived characters
// (extended grapheme clusters), so an emoji family or a letter with combining marks is one.
// All functions are thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace Text {

bool isValidUTF8(std::string_view text);

// Number of user-perceived characters.
std::size_t characterCount(std::string_view text);

// The first `limit` user-perceived characters (the whole text when it has no more).
std::string_view prefix(std::string_view text, std::size_t limit);

// White space and line breaks: the Unicode separators (Zs, Zl, Zp), U+0009...U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

// Text without white space and line breaks at either end.
std::string_view trimmed(std::string_view text);

// Full Unicode lower-casing in the root locale (so "İ" becomes "i̇" and "K" (Kelvin) "k").
std::string lowercased(std::string_view text);

// Canonical decomposition (NFD); two texts are canonically equivalent when these are equal.
std::string decomposed(std::string_view text);
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// Decodes the code point starting at text[i] and advances i past it. Text must be valid UTF-8.
char32_t nextCodePoint(std::string_view text, std::size_t& i);

}  // namespace Text
