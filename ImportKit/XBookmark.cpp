#include "ImportKit/XBookmark.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ImportKit/JSONDecoding.h"
#include "ImportKit/PostText.h"
#include "Platform/DateFormat.h"
#include "Platform/Text.h"

namespace {

using Json::Value;

constexpr std::string_view postDatePattern = "EEE MMM dd HH:mm:ss Z yyyy";
constexpr std::string_view largeJPEGSuffix = "?format=jpg&name=large";
constexpr std::string_view bottomCursorText = "Bottom";
constexpr std::string_view contentText = "content";

constexpr Json::Key typenameKey("__typename");
constexpr Json::Key entryIDKey("entryId");
constexpr Json::Key contentKey("content");
constexpr Json::Key photoType("photo");
constexpr Json::Key videoType("video");
constexpr Json::Key animatedGIFType("animated_gif");
constexpr Json::Key mp4Type("video/mp4");
constexpr Json::Key cursorEntryType("TimelineTimelineCursor");
constexpr Json::Key bottomCursorType("Bottom");

// Whether a member is text equal to `name`.
template <std::size_t N>
[[gnu::always_inline]] inline bool isText(const std::optional<Value>& value, const Json::Key<N>& name) {
  auto text = value ? value->asString() : std::nullopt;
  return text && name.matches(*text);
}

[[gnu::always_inline]] inline bool isObject(const std::optional<Value>& value) {
  return value && value->isObject();
}

[[gnu::always_inline]] inline std::optional<std::string_view> asString(const std::optional<Value>& value) {
  return value ? value->asString() : std::nullopt;
}

// The object at the end of a chain of object members.
template <Json::Key... path>
[[gnu::always_inline]] inline std::optional<Value> objectAt(Value value) {
  bool found = ([&] {
    auto [next] = value.pick<path>();
    if (!isObject(next)) return false;
    value = *next;
    return true;
  }() && ...);
  return found ? std::optional<Value>(value) : std::nullopt;
}

// The members a post or quoted post is read from, looking through a "tweet" wrapper (a post may
// come wrapped with visibility results).
struct PostParts {
  std::optional<Value> legacy;  // an object
  std::optional<Value> core;
  std::optional<Value> quoted;  // "quoted_status_result"
};

[[gnu::always_inline]] inline PostParts postParts(Value result) {
  auto parts = result.pick<"legacy", "core", "quoted_status_result", "tweet">();
  if (isObject(parts[3])) parts = parts[3]->pick<"legacy", "core", "quoted_status_result", "tweet">();
  return {isObject(parts[0]) ? parts[0] : std::nullopt, parts[1], parts[2]};
}

// What a post is read from in its legacy object.
struct Legacy {
  std::optional<std::string_view> id;
  std::optional<std::string_view> fullText;
  std::optional<std::string_view> createdAt;
  std::optional<Value> media;  // the candidate media list, an array
};

[[gnu::always_inline]] inline Legacy readLegacy(Value legacy) {
  auto [id, fullText, createdAt, extended, entities] =
      legacy.pick<"id_str", "full_text", "created_at", "extended_entities", "entities">();
  Legacy result{asString(id), asString(fullText), asString(createdAt), std::nullopt};
  auto mediaOf = [](const std::optional<Value>& holder) -> std::optional<Value> {
    if (!isObject(holder)) return std::nullopt;
    auto [media] = holder->pick<"media">();
    return media && media->isArray() ? media : std::nullopt;
  };
  result.media = mediaOf(extended);
  if (!result.media) result.media = mediaOf(entities);
  return result;
}

struct Author {
  std::optional<std::string_view> screenName;
  std::string_view name;
  std::optional<std::string_view> avatarURL;
};

// From T's "core"; none without a user object. Newer responses carry names in the user's "core",
// older ones only in its "legacy", which is read only for what "core" and "avatar" leave open: it
// is the user's largest object.
[[gnu::always_inline]] inline std::optional<Author> readAuthor(const std::optional<Value>& core) {
  auto user = isObject(core) ? objectAt<"user_results", "result">(*core) : std::nullopt;
  if (!user) return std::nullopt;
  auto [userCore, userLegacy, avatar] = user->pick<"core", "legacy", "avatar">();
  std::optional<std::string_view> screenName, name, avatarURL;
  if (isObject(userCore)) {
    auto [screenNameValue, nameValue] = userCore->pick<"screen_name", "name">();
    screenName = asString(screenNameValue);
    name = asString(nameValue);
  }
  if (isObject(avatar)) avatarURL = asString(avatar->pick<"image_url">()[0]);
  if ((!screenName || !name || !avatarURL) && isObject(userLegacy)) {
    auto [legacyScreenName, legacyName, picture] = userLegacy->pick<"screen_name", "name", "profile_image_url_https">();
    if (!screenName) screenName = asString(legacyScreenName);
    if (!name) name = asString(legacyName);
    if (!avatarURL) avatarURL = asString(picture);
  }
  return Author{screenName, name.value_or(""), avatarURL};
}

std::string largeImage(std::string_view link) {
  std::string url;
  url.reserve(link.size() + largeJPEGSuffix.size());
  return url.append(link).append(largeJPEGSuffix);
}

// The mp4 file of the highest bitrate; the first one wins a tie.
[[gnu::flatten]] std::optional<std::string_view> bestVideoFile(Value variants) {
  std::optional<std::string_view> best;
  double bestBitrate = 0;
  for (Value variant : variants.elements()) {
    auto [type, url, bitrateValue] = variant.pick<"content_type", "url", "bitrate">();
    auto link = asString(url);
    if (!isText(type, mp4Type) || !link) continue;
    // Compared as truncated doubles so that a fractional or huge bitrate cannot overflow an integer.
    double bitrate = std::trunc(bitrateValue ? bitrateValue->asDouble().value_or(0) : 0);
    if (!best || bitrate > bestBitrate) {
      best = link;
      bestBitrate = bitrate;
    }
  }
  return best;
}

[[gnu::flatten]] void readMedia(Value candidates, std::vector<XBookmarkMedia>& media) {
  media.reserve(candidates.size());
  for (Value element : candidates.elements()) {
    auto [typeValue, pictureValue, info] = element.pick<"type", "media_url_https", "video_info">();
    auto picture = asString(pictureValue);
    if (isText(typeValue, photoType)) {
      if (picture) media.emplace_back(XBookmarkMedia::Kind::image, largeImage(*picture), std::nullopt);
    } else if (isText(typeValue, videoType) || isText(typeValue, animatedGIFType)) {
      auto variants = isObject(info) ? info->pick<"variants">()[0] : std::nullopt;
      auto file = variants && variants->isArray() ? bestVideoFile(*variants) : std::nullopt;
      if (!file) continue;
      auto& video = media.emplace_back(XBookmarkMedia::Kind::video, std::string(*file), std::nullopt);
      if (picture) video.poster.emplace(*picture);
    }
  }
}

[[gnu::flatten]] void readQuoted(const std::optional<Value>& quotedResult, std::optional<XQuotedTweet>& quoted) {
  auto result = isObject(quotedResult) ? objectAt<"result">(*quotedResult) : std::nullopt;
  if (!result) return;
  PostParts parts = postParts(*result);
  if (!parts.legacy) return;
  auto author = readAuthor(parts.core);
  if (!author) return;
  Legacy legacy = readLegacy(*parts.legacy);

  XQuotedTweet& tweet = quoted.emplace();
  tweet.authorName = author->name;
  if (author->screenName && !author->screenName->empty()) {
    tweet.authorHandle.reserve(author->screenName->size() + 1);
    tweet.authorHandle.append("@").append(*author->screenName);
  }
  if (legacy.fullText) tweet.caption = *legacy.fullText;
  if (!legacy.media) return;
  for (Value element : legacy.media->elements()) {
    auto [type, picture] = element.pick<"type", "media_url_https">();
    auto link = asString(picture);
    if (isText(type, photoType) && link) tweet.imageURLs.push_back(largeImage(*link));
  }
}

// The "value" of a bottom cursor entry's content, from the content's members.
std::optional<std::string_view> bottomCursorValue(const std::optional<Value>& entryType,
                                                  const std::optional<Value>& cursorType,
                                                  const std::optional<Value>& value) {
  if (!isText(entryType, cursorEntryType) || !isText(cursorType, bottomCursorType)) return std::nullopt;
  auto cursor = asString(value);
  return cursor && !cursor->empty() ? cursor : std::nullopt;
}

// The first bottom cursor in a depth-first, pre-order search.
std::optional<std::string_view> bottomCursor(Value value) {
  if (value.isArray()) {
    for (Value element : value.elements()) {
      if (auto found = bottomCursor(element)) return found;
    }
    return std::nullopt;
  }
  if (!value.isObject()) return std::nullopt;
  if (auto [content] = value.pick<"content">(); isObject(content)) {
    auto [entryType, cursorType, cursor] = content->pick<"entryType", "cursorType", "value">();
    if (auto found = bottomCursorValue(entryType, cursorType, cursor)) return found;
  }
  for (Json::Member member : value.members()) {
    if (typenameKey.matches(member.key)) continue;
    if (auto found = bottomCursor(member.value)) return found;
  }
  return std::nullopt;
}

// The IDs already taken, as views into the document. Open addressing over eight-byte slots, each
// the upper half of the ID's hash and the ID's place in the list of IDs: a node-based set
// allocates for every post, and a table this small, sized to what was taken, stays in cache while
// the walk streams the document past it; the hash halves spare most comparisons of the IDs.
class IDSet {
 public:
  // Every byte counts (IDs that differ only in their middle digits must not collide), eight at a
  // time with the last eight overlapping, and the result is well mixed (sequential IDs must not
  // cluster); no call to a general hash.
  static std::size_t hash(std::string_view id) {
    auto mix = [](std::uint64_t h) { return (h ^ (h >> 32)) * 0xD6E8'FEB8'6659'FD93ull; };
    auto word = [&id](std::size_t at) {
      std::uint64_t w;
      std::memcpy(&w, id.data() + at, 8);
      return w;
    };
    std::uint64_t h = id.size() * 0x9E37'79B9'7F4A'7C15ull;
    if (id.size() < 8) {
      for (char c : id) h = (h << 8) | static_cast<unsigned char>(c);
      h = mix(h);
    } else {
      for (std::size_t i = 0; i + 8 < id.size(); i += 8) h = mix(h ^ word(i));
      h = mix(h ^ word(id.size() - 8));
    }
    return static_cast<std::size_t>(mix(h) ^ (h >> 29));
  }

  // Starts loading the slot of a hash, so that a look-up made a little later does not wait for it.
  void prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  // Room for `count` IDs, so that a page of the expected size is never rehashed or moved.
  void reserve(std::size_t count) {
    ids_.reserve(count);
    if (count * 2 > slots_.size()) slots_.assign(std::bit_ceil(count * 2), 0);
  }

  bool contains(std::string_view id, std::size_t hash) const { return slots_[slot(id, hash)] != 0; }

  void insert(std::string_view id, std::size_t hash) {
    if ((ids_.size() + 1) * 2 > slots_.size()) grow();
    std::uint64_t& found = slots_[slot(id, hash)];
    if (found) return;
    ids_.push_back(id);
    found = entry(hash, ids_.size() - 1);
  }

 private:
  static std::uint64_t entry(std::size_t hash, std::size_t index) {
    return (static_cast<std::uint64_t>(hash) >> 32 << 32) | (index + 1);
  }

  // The slot holding the ID, or the empty one where it belongs.
  std::size_t slot(std::string_view id, std::size_t hash) const {
    std::size_t mask = slots_.size() - 1;
    std::uint64_t tag = static_cast<std::uint64_t>(hash) >> 32;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      std::uint64_t found = slots_[i];
      if (!found || (found >> 32 == tag && ids_[(found & 0xFFFF'FFFF) - 1] == id)) return i;
    }
  }

  void grow() {
    slots_.assign(slots_.size() * 2, 0);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < ids_.size(); ++k) {
      std::size_t h = hash(ids_[k]);
      std::size_t i = h & mask;
      while (slots_[i]) i = (i + 1) & mask;
      slots_[i] = entry(h, k);
    }
  }

  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(1024);
  std::vector<std::string_view> ids_;
};

// One depth-first, pre-order walk that collects the posts and looks for the bottom cursor on the
// way. The cursor search does not stop at a taken post: its subtree is searched for the cursor alone.
struct Walk {
  std::vector<XBookmark> tweets;
  std::optional<std::string_view> cursor;
  IDSet taken;  // views into the document, which outlives the walk

  // Entries whose post was taken, in walk order, not yet searched for a bottom cursor. A post
  // rarely holds one, so they are searched together, first with one byte search over the text of
  // them all: in batches small enough that the text is still in cache from reading the posts, when
  // a cursor turns up elsewhere, and when the walk ends. A cursor in one of them still wins over
  // any found after it.
  static constexpr std::size_t searchBatch = 16;
  std::vector<Value> unsearched;

  void searchTaken() {
    if (unsearched.empty()) return;
    // An entry has keys, so neither run is empty.
    std::string_view first = unsearched.front().textRun(), last = unsearched.back().textRun();
    std::string_view text(first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data()));
    if (text.find(bottomCursorText) != std::string_view::npos) {
      for (Value candidate : unsearched) {
        if (cursor) break;
        if (!candidate.containsString(bottomCursorText)) continue;
        for (Json::Member member : candidate.members()) {
          if (cursor) break;
          if (!typenameKey.matches(member.key)) cursor = bottomCursor(member.value);
        }
      }
    }
    unsearched.clear();
  }

  // A bottom cursor found outside the taken posts, which wins unless one of those before it holds one.
  void foundCursor(std::optional<std::string_view> found) {
    if (!found) return;
    searchTaken();
    if (!cursor) cursor = found;
  }

  // Values still to visit, one stack for every level of the walk so that its frames stay small.
  std::vector<Value> pending;

  // `filtering`: whether the children of an entry that gave no post are searched only when they
  // hold the text "content". Most of those entries (advertised or deleted posts, cursors) hold no
  // further entry, and both an entry and a cursor need a "content" member, so such a child holds
  // neither; one linear test is much cheaper than walking it. Below a child that passes, nothing
  // is tested again, so no part of the document is scanned twice, however deep entries nest.
  void visit(Value value, bool filtering = true) {
    if (value.isArray()) {
      for (Value element : value.elements())
        if (element.isObject() || element.isArray()) visit(element, filtering);
      return;
    }
    // The entry members and the children to visit, found in one pass; strings, numbers and the
    // like end the walk, so only containers are kept.
    std::optional<Value> entryID, content;
    std::size_t first = pending.size();
    for (Json::Member member : value.members()) {
      if (entryIDKey.matches(member.key))
        entryID = member.value;
      else if (contentKey.matches(member.key))
        content = member.value;
      else if (typenameKey.matches(member.key))
        continue;
      if (member.value.isObject() || member.value.isArray()) pending.push_back(member.value);
    }
    std::size_t last = pending.size();
    bool entryShaped = isObject(content);
    if (entryShaped && entry(asString(entryID).value_or(""), *content)) {
      pending.resize(first);
      if (!cursor) {
        unsearched.push_back(value);
        if (unsearched.size() == searchBatch) searchTaken();
      }
      return;
    }
    for (std::size_t i = first; i < last; ++i) {
      if (!filtering || !entryShaped)
        visit(pending[i], filtering);
      else if (pending[i].containsString(contentText))
        visit(pending[i], false);
    }
    pending.resize(first);
  }

  // The content of an object that may be a timeline entry: notes a bottom cursor, and takes the
  // post of an entry whose ID begins with "tweet-". Whether it took a post. Out of line, as is
  // reading the post: inlined, they would enlarge every level of the recursive walk's stack
  // frame, and envelopes may nest deeply. Flattened, like the readers below: in functions this
  // long the compiler would otherwise leave the small member look-ups of Json::Value as calls.
  [[gnu::noinline, gnu::flatten]] bool entry(std::string_view entryID, Value content) {
    bool postEntry = entryID.starts_with("tweet-");
    if (cursor && !postEntry) return false;
    auto [entryType, cursorType, cursorValue, itemContent] =
        content.pick<"entryType", "cursorType", "value", "itemContent">();
    if (!cursor) foundCursor(bottomCursorValue(entryType, cursorType, cursorValue));
    if (!postEntry || !isObject(itemContent)) return false;
    auto result = objectAt<"tweet_results", "result">(*itemContent);
    return result && take(*result);
  }

  // A post entry's "result" object: whether it gave a post not taken before.
  [[gnu::noinline, gnu::flatten]] bool take(Value result) {
    PostParts parts = postParts(result);
    if (!parts.legacy) return false;
    Legacy legacy = readLegacy(*parts.legacy);
    if (!legacy.id) return false;
    std::size_t idHash = IDSet::hash(*legacy.id);
    taken.prefetch(idHash);
    auto author = readAuthor(parts.core);
    if (!author || !author->screenName || taken.contains(*legacy.id, idHash)) return false;

    std::vector<XBookmarkMedia> media;
    if (legacy.media) readMedia(*legacy.media, media);
    std::optional<XQuotedTweet> quoted;
    readQuoted(parts.quoted, quoted);
    std::string_view caption = legacy.fullText.value_or("");
    if (media.empty() && !quoted && Text::trimmed(caption).empty()) return false;

    std::string_view id = *legacy.id, screenName = *author->screenName;
    constexpr std::string_view scheme = "https://", status = "/status/";
    std::string url, handle;
    url.reserve(scheme.size() + XBookmarkParser::webDomain.size() + 1 + screenName.size() + status.size() + id.size());
    url.append(scheme).append(XBookmarkParser::webDomain).append("/").append(screenName).append(status).append(id);
    handle.reserve(screenName.size() + 1);
    handle.append("@").append(screenName);
    // Built in place, member by member, rather than cleared first and filled in.
    tweets.emplace_back(std::string(id), std::move(url), std::string(author->name), std::move(handle),
                        author->avatarURL ? std::optional<std::string>(*author->avatarURL) : std::nullopt,
                        std::string(caption), std::move(media), std::move(quoted),
                        legacy.createdAt ? DateFormat::parse(*legacy.createdAt, postDatePattern) : std::nullopt);
    taken.insert(id, idHash);
    return true;
  }
};

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The first line of the trimmed text (a trimmed text starts with no break, so the first piece is
// the first non-empty one).
std::string_view firstLine(std::string_view text) {
  text = Text::trimmed(text);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    if (isLineBreak(Text::nextCodePoint(text, i))) return text.substr(0, start);
  }
  return text;
}

}  // namespace

Json::Node XBookmarkMedia::toJSON() const {
  Json::Object object{{"kind", rawValue(kind)}, {"url", url}};
  if (poster) object.emplace("poster", *poster);
  return object;
}

Json::Node XQuotedTweet::toJSON() const {
  return Json::Object{
      {"authorName", authorName},
      {"authorHandle", authorHandle},
      {"caption", caption},
      {"imageURLs", Json::Array(imageURLs.begin(), imageURLs.end())},
  };
}

Json::Node XBookmark::toJSON() const {
  Json::Array mediaList;
  for (const auto& item : media) mediaList.push_back(item.toJSON());
  Json::Object object{
      {"tweetID", tweetID},
      {"url", url},
      {"authorName", authorName},
      {"authorHandle", authorHandle},
      {"caption", caption},
      {"media", std::move(mediaList)},
  };
  if (authorAvatarURL) object.emplace("authorAvatarURL", *authorAvatarURL);
  if (quoted) object.emplace("quoted", quoted->toJSON());
  if (createdAt) object.emplace("createdAt", *createdAt);
  return object;
}

std::expected<XBookmarkMedia, DecodingError> XBookmarkMedia::fromJSON(const Json::Value& value) {
  using namespace JSONDecoding;
  if (!value.isObject()) return failure("a media item is not a JSON object");
  auto kindText = requiredString(value, "kind");
  if (!kindText) return std::unexpected(kindText.error());
  auto kind = fromRawValue<Kind>(*kindText);
  if (!kind) return failure("unknown media kind \"" + *kindText + "\"");
  auto url = requiredString(value, "url");
  if (!url) return std::unexpected(url.error());
  auto poster = optionalString(value, "poster");
  if (!poster) return std::unexpected(poster.error());
  return XBookmarkMedia{*kind, std::move(*url), std::move(*poster)};
}

std::expected<XQuotedTweet, DecodingError> XQuotedTweet::fromJSON(const Json::Value& value) {
  using namespace JSONDecoding;
  if (!value.isObject()) return failure("a quoted post is not a JSON object");
  auto authorName = requiredString(value, "authorName");
  if (!authorName) return std::unexpected(authorName.error());
  auto authorHandle = requiredString(value, "authorHandle");
  if (!authorHandle) return std::unexpected(authorHandle.error());
  auto caption = requiredString(value, "caption");
  if (!caption) return std::unexpected(caption.error());
  auto imageURLs = requiredStrings(value, "imageURLs");
  if (!imageURLs) return std::unexpected(imageURLs.error());
  return XQuotedTweet{std::move(*authorName), std::move(*authorHandle), std::move(*caption), std::move(*imageURLs)};
}

std::expected<XBookmark, DecodingError> XBookmark::fromJSON(const Json::Value& value) {
  using namespace JSONDecoding;
  if (!value.isObject()) return failure("a post is not a JSON object");
  XBookmark bookmark;
  for (auto [key, field] : {std::pair{"tweetID", &XBookmark::tweetID}, std::pair{"url", &XBookmark::url},
                            std::pair{"authorName", &XBookmark::authorName},
                            std::pair{"authorHandle", &XBookmark::authorHandle},
                            std::pair{"caption", &XBookmark::caption}}) {
    auto text = requiredString(value, key);
    if (!text) return std::unexpected(text.error());
    bookmark.*field = std::move(*text);
  }
  auto avatar = optionalString(value, "authorAvatarURL");
  if (!avatar) return std::unexpected(avatar.error());
  bookmark.authorAvatarURL = std::move(*avatar);

  auto media = value.member("media");
  if (!media) return missingKey("media");
  if (!media->isArray()) return wrongType("media", "an array");
  for (Json::Value element : media->elements()) {
    auto item = XBookmarkMedia::fromJSON(element);
    if (!item) return failure("media " + std::to_string(bookmark.media.size()) + ": " + item.error().message);
    bookmark.media.push_back(std::move(*item));
  }

  if (auto quoted = value.member("quoted"); quoted && !quoted->isNull()) {
    auto tweet = XQuotedTweet::fromJSON(*quoted);
    if (!tweet) return failure("quoted: " + tweet.error().message);
    bookmark.quoted = std::move(*tweet);
  }
  auto createdAt = optionalNumber(value, "createdAt");
  if (!createdAt) return std::unexpected(createdAt.error());
  bookmark.createdAt = *createdAt;
  return bookmark;
}

ImportedBookmark XBookmark::toImportedBookmark() const {
  std::string decoded = HTMLEntities::decode(caption);
  std::string title(firstLine(decoded));
  if (title.empty()) title = authorHandle + " on X";
  return ImportedBookmark{
      .sourceGUID = tweetID,
      .url = url,
      .title = std::move(title),
      .dateAdded = createdAt,
      .dateLastUsed = std::nullopt,
      .folderPath = {"Bookmarks"},
      .note = std::nullopt,
  };
}

namespace XBookmarkParser {

namespace {

std::expected<Page, ParseError> pageOf(std::expected<Json::Document, Json::ParseError> document, std::size_t size) {
  if (!document) return std::unexpected(ParseError::invalidJSON);
  Value root = document->root();
  if (!root.isObject() && !root.isArray()) return std::unexpected(ParseError::invalidJSON);

  // Room for the densest page expected (a post takes a kilobyte or more of a response), so that
  // neither the list nor the taken IDs are moved as they grow; what a page of larger posts leaves
  // unused in the list is given back.
  Walk walk;
  walk.tweets.reserve(size / 1024);
  walk.taken.reserve(size / 1024);
  walk.visit(root);
  walk.searchTaken();
  if (walk.tweets.capacity() > 2 * walk.tweets.size()) walk.tweets.shrink_to_fit();
  Page page{std::move(walk.tweets), std::nullopt};
  if (walk.cursor) page.bottomCursor = std::string(*walk.cursor);
  return page;
}

}  // namespace

std::expected<Page, ParseError> parsePage(std::string_view data) {
  return pageOf(Json::Document::parse(Json::withoutByteOrderMark(data)), data.size());
}

std::expected<Page, ParseError> parsePage(const std::string& data) {
  if (data.capacity() - data.size() < Json::padding) return parsePage(std::string_view(data));
  // Dropping a leading byte-order mark keeps the same end, so the padding still follows.
  return pageOf(Json::Document::parsePadded(Json::withoutByteOrderMark(data)), data.size());
}

std::expected<std::vector<XBookmark>, ParseError> parse(std::string_view data) {
  auto page = parsePage(data);
  if (!page) return std::unexpected(page.error());
  return std::move(page->tweets);
}

std::expected<BookmarkSnapshot, ParseError> snapshot(std::string_view data, std::string_view profile) {
  auto tweets = parse(data);
  if (!tweets) return std::unexpected(tweets.error());
  BookmarkSnapshot result{BookmarkSource::x, std::string(profile), {}};
  result.bookmarks.reserve(tweets->size());
  for (const auto& tweet : *tweets) result.bookmarks.push_back(tweet.toImportedBookmark());
  return result;
}

}  // namespace XBookmarkParser
