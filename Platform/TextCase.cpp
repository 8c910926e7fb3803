/*
 * Title-cases UTF-8 text one code point at a time with ICU: the first code point of the text and
 * each one after white space get u_totitle, and all others get u_tolower.
 */
#include "Platform/TextCase.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "Platform/Text.h"

namespace Text {

std::string capitalized(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  bool wordStart = true;
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative c for a malformed sequence after moving i past it, so the bytes
    // from start to i are copied unchanged.
    if (c < 0) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      wordStart = false;
      continue;
    }
    UChar32 mapped = wordStart ? u_totitle(c) : u_tolower(c);
    wordStart = isWhitespaceOrNewline(static_cast<char32_t>(c));
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, mapped);  // a case mapping of a valid code point is valid
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace Text
