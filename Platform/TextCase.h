#pragma once
// Case mapping for display.

#include <string>
#include <string_view>

namespace Text {

// The text with the first letter of each word in title case and every other letter in lower case,
// words being separated by white space and line breaks ("reading list" gives "Reading List").
// Invalid UTF-8 bytes are kept as they are. Thread-safe.
std::string capitalized(std::string_view text);

}  // namespace Text
