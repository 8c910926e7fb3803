#include "ImportKit/PostText.h"

#include <array>
#include <utility>

#include "ImportKit/ImportedBookmark.h"
#include "Platform/URL.h"

namespace HTMLEntities {
namespace {

struct Entity {
  std::string_view entity;
  std::string_view replacement;
};

// "&amp;" is not here: it is replaced after these, so an encoded ampersand is decoded only once.
constexpr std::array named{
    Entity{"&lt;", "<"},   Entity{"&gt;", ">"},   Entity{"&quot;", "\""},
    Entity{"&#39;", "'"},  Entity{"&apos;", "'"}, Entity{"&nbsp;", " "},
};

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string::size_type at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::string::size_type start = 0;
  for (; at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  out.append(text, start);
  text = std::move(out);
}

}  // namespace

std::string decode(std::string_view text) {
  std::string result(text);
  if (text.find('&') == std::string_view::npos) return result;
  for (const auto& [entity, replacement] : named) replaceAll(result, entity, replacement);
  replaceAll(result, "&amp;", "&");
  return result;
}

}  // namespace HTMLEntities

namespace PostAuthor {

std::optional<std::string> xHandle(std::string_view source, std::string_view url) {
  if (source != rawValue(BookmarkSource::x)) return std::nullopt;
  auto parsed = Platform::URL::parse(url);
  if (!parsed) return std::nullopt;
  // Path components as the platform splits them: a leading "/" is its own component and empty
  // pieces between slashes do not count, so the first named piece follows the root.
  std::string path = parsed->encodedPath();
  if (!path.starts_with('/')) return std::nullopt;
  auto first = path.find_first_not_of('/');
  if (first == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(path).substr(first);
  std::string_view component = rest.substr(0, rest.find('/'));
  auto decoded = Platform::percentDecode(component);
  if (!decoded || decoded->empty()) return std::nullopt;
  return "@" + *decoded;
}

std::optional<std::string> name(std::string_view source, std::string_view url, std::string_view title) {
  if (source == rawValue(BookmarkSource::x)) return xHandle(source, url);
  if (source == rawValue(BookmarkSource::linkedin) && !title.empty()) return std::string(title);
  return std::nullopt;
}

}  // namespace PostAuthor
