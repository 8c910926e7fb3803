#include "ImportKit/XBookmark.h"

#include <cmath>
#include <initializer_list>
#include <unordered_set>
#include <utility>

#include "ImportKit/PostText.h"
#include "Platform/DateFormat.h"
#include "Platform/Text.h"

namespace {

using Json::Value;

constexpr std::string_view postDatePattern = "EEE MMM dd HH:mm:ss Z yyyy";
constexpr std::string_view largeJPEGSuffix = "?format=jpg&name=large";
constexpr std::string_view typenameKey = "__typename";

// The object at the end of a chain of object members.
std::optional<Value> objectAt(Value value, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    auto next = value.object(key);
    if (!next) return std::nullopt;
    value = *next;
  }
  return value;
}

std::string text(std::optional<std::string_view> value) { return value ? std::string(*value) : std::string(); }

// A post or quoted post may come wrapped (for example with visibility results) in "tweet".
Value unwrapped(Value result) { return result.object("tweet").value_or(result); }

struct Author {
  std::optional<std::string_view> screenName;
  std::string_view name;
  std::optional<std::string_view> avatarURL;
};

// Newer responses carry names in the user's "core", older ones only in its "legacy".
std::optional<Author> readAuthor(Value post) {
  auto user = objectAt(post, {"core", "user_results", "result"});
  if (!user) return std::nullopt;
  auto core = user->object("core");
  auto legacy = user->object("legacy");
  auto pick = [&](std::string_view key) -> std::optional<std::string_view> {
    if (auto value = core ? core->string(key) : std::nullopt) return value;
    return legacy ? legacy->string(key) : std::nullopt;
  };
  Author author{pick("screen_name"), pick("name").value_or(""), std::nullopt};
  if (auto avatar = user->object("avatar")) author.avatarURL = avatar->string("image_url");
  if (!author.avatarURL && legacy) author.avatarURL = legacy->string("profile_image_url_https");
  return author;
}

std::optional<Value> mediaCandidates(Value legacy) {
  if (auto extended = legacy.object("extended_entities"); extended && extended->array("media")) {
    return extended->array("media");
  }
  if (auto entities = legacy.object("entities")) return entities->array("media");
  return std::nullopt;
}

std::string largeImage(std::string_view link) { return std::string(link).append(largeJPEGSuffix); }

// The mp4 file of the highest bitrate; the first one wins a tie.
std::optional<std::string_view> bestVideoFile(Value variants) {
  std::optional<std::string_view> best;
  double bestBitrate = 0;
  for (Value variant : variants.elements()) {
    if (variant.string("content_type") != "video/mp4") continue;
    auto url = variant.string("url");
    if (!url) continue;
    // Compared as truncated doubles so that a fractional or huge bitrate cannot overflow an integer.
    double bitrate = std::trunc(variant.number("bitrate").value_or(0));
    if (!best || bitrate > bestBitrate) {
      best = url;
      bestBitrate = bitrate;
    }
  }
  return best;
}

std::vector<XBookmarkMedia> readMedia(Value legacy) {
  std::vector<XBookmarkMedia> media;
  auto candidates = mediaCandidates(legacy);
  if (!candidates) return media;
  for (Value element : candidates->elements()) {
    auto type = element.string("type");
    if (!type) continue;
    auto picture = element.string("media_url_https");
    if (*type == "photo") {
      if (picture) media.push_back({XBookmarkMedia::Kind::image, largeImage(*picture), std::nullopt});
    } else if (*type == "video" || *type == "animated_gif") {
      auto info = element.object("video_info");
      auto variants = info ? info->array("variants") : std::nullopt;
      auto file = variants ? bestVideoFile(*variants) : std::nullopt;
      if (file) {
        auto poster = picture ? std::optional<std::string>(*picture) : std::nullopt;
        media.push_back({XBookmarkMedia::Kind::video, std::string(*file), std::move(poster)});
      }
    }
  }
  return media;
}

std::optional<XQuotedTweet> readQuoted(Value post) {
  auto result = objectAt(post, {"quoted_status_result", "result"});
  if (!result) return std::nullopt;
  Value quoted = unwrapped(*result);
  auto legacy = quoted.object("legacy");
  auto author = readAuthor(quoted);
  if (!legacy || !author) return std::nullopt;

  XQuotedTweet tweet;
  tweet.authorName = author->name;
  if (author->screenName && !author->screenName->empty()) tweet.authorHandle = "@" + std::string(*author->screenName);
  tweet.caption = text(legacy->string("full_text"));
  if (auto candidates = mediaCandidates(*legacy)) {
    for (Value element : candidates->elements()) {
      auto picture = element.string("media_url_https");
      if (element.string("type") == "photo" && picture) tweet.imageURLs.push_back(largeImage(*picture));
    }
  }
  return tweet;
}

// A timeline entry's "result" object as a post; none when a required member is missing or of
// another type, or when the post has nothing to show.
std::optional<XBookmark> readPost(Value result) {
  Value post = unwrapped(result);
  auto legacy = post.object("legacy");
  if (!legacy) return std::nullopt;
  auto id = legacy->string("id_str");
  auto author = readAuthor(post);
  if (!id || !author || !author->screenName) return std::nullopt;

  XBookmark bookmark;
  bookmark.caption = text(legacy->string("full_text"));
  bookmark.media = readMedia(*legacy);
  bookmark.quoted = readQuoted(post);
  if (bookmark.media.empty() && !bookmark.quoted && Text::trimmed(bookmark.caption).empty()) return std::nullopt;

  std::string screenName(*author->screenName);
  bookmark.tweetID = std::string(*id);
  bookmark.url = "https://" + std::string(XBookmarkParser::webDomain) + "/" + screenName + "/status/" + bookmark.tweetID;
  bookmark.authorName = author->name;
  bookmark.authorHandle = "@" + screenName;
  if (author->avatarURL) bookmark.authorAvatarURL = std::string(*author->avatarURL);
  if (auto created = legacy->string("created_at")) bookmark.createdAt = DateFormat::parse(*created, postDatePattern);
  return bookmark;
}

// A post entry: "entryId" beginning with "tweet-" and content.itemContent.tweet_results.result.
std::optional<XBookmark> entryPost(Value object) {
  auto entryID = object.string("entryId");
  if (!entryID || !entryID->starts_with("tweet-")) return std::nullopt;
  auto result = objectAt(object, {"content", "itemContent", "tweet_results", "result"});
  return result ? readPost(*result) : std::nullopt;
}

struct Collector {
  std::vector<XBookmark> tweets;
  std::unordered_set<std::string> taken;

  // Depth-first, pre-order; a taken post's subtree is not searched further.
  void visit(Value value) {
    Json::Type type = value.type();
    if (type == Json::Type::array) {
      for (Value element : value.elements()) visit(element);
      return;
    }
    if (type != Json::Type::object) return;
    if (auto post = entryPost(value); post && taken.insert(post->tweetID).second) {
      tweets.push_back(std::move(*post));
      return;
    }
    for (Json::Member member : value.members()) {
      if (member.key != typenameKey) visit(member.value);
    }
  }
};

std::optional<std::string_view> bottomCursor(Value value) {
  Json::Type type = value.type();
  if (type == Json::Type::array) {
    for (Value element : value.elements()) {
      if (auto found = bottomCursor(element)) return found;
    }
    return std::nullopt;
  }
  if (type != Json::Type::object) return std::nullopt;
  if (auto content = value.object("content");
      content && content->string("entryType") == "TimelineTimelineCursor" && content->string("cursorType") == "Bottom") {
    if (auto cursor = content->string("value"); cursor && !cursor->empty()) return cursor;
  }
  for (Json::Member member : value.members()) {
    if (member.key == typenameKey) continue;
    if (auto found = bottomCursor(member.value)) return found;
  }
  return std::nullopt;
}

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

std::expected<Page, ParseError> parsePage(std::string_view data) {
  auto document = Json::Document::parse(Json::withoutByteOrderMark(data));
  if (!document) return std::unexpected(ParseError::invalidJSON);
  Value root = document->root();
  if (!root.isObject() && !root.isArray()) return std::unexpected(ParseError::invalidJSON);

  Collector collector;
  collector.visit(root);
  Page page{std::move(collector.tweets), std::nullopt};
  if (auto cursor = bottomCursor(root)) page.bottomCursor = std::string(*cursor);
  return page;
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
