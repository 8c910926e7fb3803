#include "ImportKit/XBookmark.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "ImportKit/PostText.h"
#include "Platform/DateFormat.h"
#include "Platform/Text.h"

namespace {

using Json::Value;

constexpr std::string_view postDatePattern = "EEE MMM dd HH:mm:ss Z yyyy";
constexpr std::string_view largeJPEGSuffix = "?format=jpg&name=large";
constexpr std::string_view typenameKey = "__typename";
constexpr std::string_view bottomCursorType = "Bottom";

// The object at the end of a chain of object members.
std::optional<Value> objectAt(Value value, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    auto next = value.object(key);
    if (!next) return std::nullopt;
    value = *next;
  }
  return value;
}

std::optional<Value> asObject(std::optional<Value> value) { return value && value->isObject() ? value : std::nullopt; }

std::optional<std::string_view> asString(std::optional<Value> value) {
  return value ? value->asString() : std::nullopt;
}

std::string text(std::optional<std::string_view> value) { return value ? std::string(*value) : std::string(); }

// The members a post or quoted post is read from. Each object is read in one pass over its
// members (pick) rather than one look-up per key: a large page is mostly this.
struct PostParts {
  std::optional<Value> legacy;  // an object
  std::optional<Value> core;    // an object
  std::optional<Value> quoted;  // "quoted_status_result", of any kind
};

// A post may come wrapped (for example with visibility results) in "tweet".
PostParts postParts(Value result) {
  constexpr std::string_view keys[] = {"legacy", "core", "quoted_status_result", "tweet"};
  auto found = result.pick(keys);
  if (found[3] && found[3]->isObject()) found = found[3]->pick(keys);
  return {asObject(found[0]), asObject(found[1]), found[2]};
}

// What a post is read from in its legacy object.
struct Legacy {
  std::optional<std::string_view> id;
  std::optional<std::string_view> fullText;
  std::optional<std::string_view> createdAt;
  std::optional<Value> media;  // the candidate media list, an array
};

Legacy readLegacy(Value legacy) {
  auto [id, fullText, createdAt, extended, entities] =
      legacy.pick({"id_str", "full_text", "created_at", "extended_entities", "entities"});
  Legacy result{asString(id), asString(fullText), asString(createdAt), std::nullopt};
  if (extended && extended->isObject()) result.media = extended->array("media");
  if (!result.media && entities && entities->isObject()) result.media = entities->array("media");
  return result;
}

struct Author {
  std::optional<std::string_view> screenName;
  std::string_view name;
  std::optional<std::string_view> avatarURL;
};

// Newer responses carry names in the user's "core", older ones only in its "legacy".
std::optional<Author> readAuthor(std::optional<Value> core) {
  auto user = core ? objectAt(*core, {"user_results", "result"}) : std::nullopt;
  if (!user) return std::nullopt;
  auto [userCore, userLegacy, avatar] = user->pick({"core", "legacy", "avatar"});
  std::array<std::optional<Value>, 2> names;  // screen name, name
  std::array<std::optional<Value>, 3> legacyNames;  // screen name, name, picture
  if (userCore && userCore->isObject()) names = userCore->pick({"screen_name", "name"});
  if (userLegacy && userLegacy->isObject())
    legacyNames = userLegacy->pick({"screen_name", "name", "profile_image_url_https"});
  auto either = [](std::optional<Value> first, std::optional<Value> second) {
    if (auto value = asString(first)) return value;
    return asString(second);
  };
  Author author{either(names[0], legacyNames[0]), either(names[1], legacyNames[1]).value_or(""), std::nullopt};
  if (avatar && avatar->isObject()) author.avatarURL = avatar->string("image_url");
  if (!author.avatarURL) author.avatarURL = asString(legacyNames[2]);
  return author;
}

void appendLargeImage(std::vector<std::string>& out, std::string_view link) {
  std::string& url = out.emplace_back();
  url.reserve(link.size() + largeJPEGSuffix.size());
  url.append(link).append(largeJPEGSuffix);
}

std::string largeImage(std::string_view link) {
  std::string url;
  url.reserve(link.size() + largeJPEGSuffix.size());
  return url.append(link).append(largeJPEGSuffix);
}

// The mp4 file of the highest bitrate; the first one wins a tie.
std::optional<std::string_view> bestVideoFile(Value variants) {
  std::optional<std::string_view> best;
  double bestBitrate = 0;
  for (Value variant : variants.elements()) {
    auto [type, url, bitrateValue] = variant.pick({"content_type", "url", "bitrate"});
    auto link = asString(url);
    if (asString(type) != "video/mp4" || !link) continue;
    // Compared as truncated doubles so that a fractional or huge bitrate cannot overflow an integer.
    double bitrate = std::trunc(bitrateValue ? bitrateValue->asDouble().value_or(0) : 0);
    if (!best || bitrate > bestBitrate) {
      best = link;
      bestBitrate = bitrate;
    }
  }
  return best;
}

std::vector<XBookmarkMedia> readMedia(std::optional<Value> candidates) {
  std::vector<XBookmarkMedia> media;
  if (!candidates) return media;
  media.reserve(candidates->size());
  for (Value element : candidates->elements()) {
    auto [typeValue, pictureValue, info] = element.pick({"type", "media_url_https", "video_info"});
    auto type = asString(typeValue);
    auto picture = asString(pictureValue);
    if (type == "photo") {
      if (picture) media.push_back({XBookmarkMedia::Kind::image, largeImage(*picture), std::nullopt});
    } else if (type == "video" || type == "animated_gif") {
      auto variants = info && info->isObject() ? info->array("variants") : std::nullopt;
      if (auto file = variants ? bestVideoFile(*variants) : std::nullopt) {
        auto poster = picture ? std::optional<std::string>(*picture) : std::nullopt;
        media.push_back({XBookmarkMedia::Kind::video, std::string(*file), std::move(poster)});
      }
    }
  }
  return media;
}

std::optional<XQuotedTweet> readQuoted(std::optional<Value> quotedResult) {
  auto result = quotedResult && quotedResult->isObject() ? quotedResult->object("result") : std::nullopt;
  if (!result) return std::nullopt;
  PostParts parts = postParts(*result);
  auto author = readAuthor(parts.core);
  if (!parts.legacy || !author) return std::nullopt;
  Legacy legacy = readLegacy(*parts.legacy);

  XQuotedTweet tweet;
  tweet.authorName = author->name;
  if (author->screenName && !author->screenName->empty()) tweet.authorHandle = "@" + std::string(*author->screenName);
  tweet.caption = text(legacy.fullText);
  if (legacy.media) {
    for (Value element : legacy.media->elements()) {
      auto [type, picture] = element.pick({"type", "media_url_https"});
      if (asString(type) == "photo" && asString(picture)) appendLargeImage(tweet.imageURLs, *asString(picture));
    }
  }
  return tweet;
}

// A timeline entry's "result" object, read far enough to know its post's ID.
struct Candidate {
  std::string_view id;
  PostParts parts;
  Legacy legacy;
};

std::optional<Candidate> candidate(Value result) {
  PostParts parts = postParts(result);
  if (!parts.legacy) return std::nullopt;
  Legacy legacy = readLegacy(*parts.legacy);
  if (!legacy.id) return std::nullopt;
  return Candidate{*legacy.id, parts, legacy};
}

// The post of a candidate; none when a required member is missing or of another type, or when
// the post has nothing to show.
std::optional<XBookmark> readPost(const Candidate& post) {
  auto author = readAuthor(post.parts.core);
  if (!author || !author->screenName) return std::nullopt;

  XBookmark bookmark;
  bookmark.caption = text(post.legacy.fullText);
  bookmark.media = readMedia(post.legacy.media);
  bookmark.quoted = readQuoted(post.parts.quoted);
  if (bookmark.media.empty() && !bookmark.quoted && Text::trimmed(bookmark.caption).empty()) return std::nullopt;

  std::string_view screenName = *author->screenName;
  bookmark.tweetID = post.id;
  constexpr std::string_view scheme = "https://", status = "/status/";
  bookmark.url.reserve(scheme.size() + XBookmarkParser::webDomain.size() + 1 + screenName.size() + status.size() +
                       post.id.size());
  bookmark.url.append(scheme).append(XBookmarkParser::webDomain).append("/").append(screenName).append(status).append(
      post.id);
  bookmark.authorName = author->name;
  bookmark.authorHandle.reserve(screenName.size() + 1);
  bookmark.authorHandle.append("@").append(screenName);
  if (author->avatarURL) bookmark.authorAvatarURL = std::string(*author->avatarURL);
  if (post.legacy.createdAt) bookmark.createdAt = DateFormat::parse(*post.legacy.createdAt, postDatePattern);
  return bookmark;
}

// The "value" of a bottom cursor entry's content, when it has one.
std::optional<std::string_view> bottomCursorValue(std::optional<Value> content) {
  if (!content || !content->isObject()) return std::nullopt;
  auto [entryType, cursorType, value] = content->pick({"entryType", "cursorType", "value"});
  if (asString(entryType) != "TimelineTimelineCursor" || asString(cursorType) != bottomCursorType) return std::nullopt;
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
  if (auto found = bottomCursorValue(value.member("content"))) return found;
  for (Json::Member member : value.members()) {
    if (member.key == typenameKey) continue;
    if (auto found = bottomCursor(member.value)) return found;
  }
  return std::nullopt;
}

// The IDs already taken, as views into the document. Open addressing in one array: a node-based
// set allocates for every post, and a page holds thousands.
class IDSet {
 public:
  explicit IDSet(std::size_t expected) : slots_(std::bit_ceil(std::max<std::size_t>(expected * 2, 16))) {}

  bool contains(std::string_view id) const { return slots_[slot(slots_, id)].data() != nullptr; }

  void insert(std::string_view id) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::string_view& found = slots_[slot(slots_, id)];
    if (found.data()) return;
    found = id;
    ++count_;
  }

 private:
  // The ID's slot, or the empty one where it belongs. An ID's data is never null, an empty slot's is.
  static std::size_t slot(const std::vector<std::string_view>& slots, std::string_view id) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = std::hash<std::string_view>{}(id) & mask;
    while (slots[i].data() && slots[i] != id) i = (i + 1) & mask;
    return i;
  }

  void grow() {
    std::vector<std::string_view> larger(slots_.size() * 2);
    for (std::string_view id : slots_)
      if (id.data()) larger[slot(larger, id)] = id;
    slots_ = std::move(larger);
  }

  std::vector<std::string_view> slots_;
  std::size_t count_ = 0;
};

// One depth-first, pre-order walk that collects the posts and looks for the bottom cursor on the
// way. The cursor search does not stop at a taken post: its subtree is searched for the cursor alone.
struct Walk {
  std::vector<XBookmark> tweets;
  std::optional<std::string_view> cursor;
  IDSet taken;  // views into the document, which outlives the walk

  explicit Walk(std::size_t expectedPosts) : taken(expectedPosts) {}

  void visit(Value value) {
    if (value.isArray()) {
      for (Value element : value.elements()) visit(element);
      return;
    }
    if (!value.isObject()) return;
    auto [entryID, content] = value.pick({"entryId", "content"});
    if (!cursor) cursor = bottomCursorValue(content);
    if (take(asString(entryID), content)) {
      // A bottom cursor needs the text "Bottom" somewhere below; a post rarely holds it, and the
      // linear test is much cheaper than the search.
      if (cursor || !value.containsString(bottomCursorType)) return;
      for (Json::Member member : value.members()) {
        if (cursor) break;
        if (member.key != typenameKey) cursor = bottomCursor(member.value);
      }
      return;
    }
    for (Json::Member member : value.members()) {
      if (member.key != typenameKey) visit(member.value);
    }
  }

  // A post entry: "entryId" beginning with "tweet-" and content.itemContent.tweet_results.result.
  // Whether it gave a post not taken before. Kept out of line: inlined, reading a post would
  // enlarge every level of the recursive walk's stack frame, and envelopes may nest deeply.
  [[gnu::noinline]] bool take(std::optional<std::string_view> entryID, std::optional<Value> content) {
    if (!entryID || !entryID->starts_with("tweet-") || !content || !content->isObject()) return false;
    auto result = objectAt(*content, {"itemContent", "tweet_results", "result"});
    auto post = result ? candidate(*result) : std::nullopt;
    if (!post || taken.contains(post->id)) return false;
    auto bookmark = readPost(*post);
    if (!bookmark) return false;
    taken.insert(post->id);
    tweets.push_back(std::move(*bookmark));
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

  // A post takes well over a kilobyte of a response, so the set of taken IDs rarely grows.
  Walk walk(size / 1024);
  walk.visit(root);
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
