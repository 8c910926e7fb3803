#pragma once
// Small text helpers for saved posts: undoing the HTML entities the services leave in post texts,
// and recovering a stored post's author from its source, link and title. All pure and thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace HTMLEntities {

// Replaces "&lt;", "&gt;", "&quot;", "&#39;", "&apos;" and "&nbsp;" (as a plain space), then
// "&amp;", each decoded once: "&amp;lt;" gives "&lt;". Text without "&" comes back unchanged;
// other entities are left as they are.
std::string decode(std::string_view text);

}  // namespace HTMLEntities

namespace PostAuthor {

// For source "x": "@" + the first component of the link's path ("/alice/status/1" gives "@alice");
// nothing for any other source, a link that does not parse or a path without such a component.
std::optional<std::string> xHandle(std::string_view source, std::string_view url);

// For "x" the handle above; for "linkedin" the title when it is not empty (those items are titled
// with the author's name); nothing otherwise.
std::optional<std::string> name(std::string_view source, std::string_view url, std::string_view title);

}  // namespace PostAuthor
