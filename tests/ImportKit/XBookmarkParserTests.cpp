/*
 * Tests how XBookmarkParser turns a bookmarks timeline body into posts and a bottom cursor, and
 * how XBookmark converts to an ImportedBookmark and to and from JSON. Most bodies are built by
 * joining strings: entry wraps result members in the entryId, content, itemContent, tweet_results
 * and result nesting, post puts the user and legacy objects around them, and parsed unwraps a
 * successful parse. Fixture files stand in for whole pages, while inline tables fix the walk
 * order, one post per ID, where a cursor is looked for, and the rules for author, date, media and
 * decoding.
 */
#include "ImportKit/XBookmark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TemporaryDirectory.h"

namespace {

using Kind = XBookmarkMedia::Kind;

// The default user result keeps its names and avatar only under legacy, so posts built with it
// test the fallback from the user's core object to legacy.
constexpr const char* theoUser =
    R"({"legacy":{"name":"Theo Lindqvist","screen_name":"theo_lq",)"
    R"("profile_image_url_https":"https://pbs.twimg.com/profile_images/2/theo_normal.jpg"}})";

// One timeline entry around a post's "result" members.
std::string entry(const std::string& resultMembers, const std::string& entryID = "tweet-1") {
  // entryID is inserted without escaping. The default starts with "tweet-", and in these tests IDs
  // such as promoted-tweet- or cursor- ones are not read as posts.
  return R"({"entryId":")" + entryID + R"(","content":{"itemContent":{"tweet_results":{"result":{)" + resultMembers +
         "}}}}}";
}

// The members of a post result: its user and its legacy object, plus anything extra.
std::string post(const std::string& legacyMembers, const std::string& user = theoUser, const std::string& extra = "") {
  // legacyMembers and extra are spliced in raw. extra follows the legacy object's closing brace,
  // so it must start with a comma. user is a whole JSON value, so "[]" gives a user result that is
  // not an object.
  return R"("core":{"user_results":{"result":)" + user + R"(}},"legacy":{)" + legacyMembers + "}" + extra;
}

// A failed parse is recorded as a test failure and an empty list is returned, so the size checks
// that follow fail instead of touching an error.
std::vector<XBookmark> parsed(const std::string& body) {
  auto result = XBookmarkParser::parse(body);
  EXPECT_TRUE(result.has_value()) << body;
  return result.value_or(std::vector<XBookmark>{});
}

// Gives a legacy object with id "1" and no text, so a post built from it is kept only when some
// media is chosen. The elements must be comma-separated JSON values.
std::string mediaList(const std::string& elements) { return R"("id_str":"1","extended_entities":{"media":[)" + elements + "]}"; }

// Every video shares the one poster URL that the ChoosesMedia expectations use, and only the
// variants differ.
std::string video(const std::string& variants) {
  return R"({"type":"video","media_url_https":"https://pbs.twimg.com/thumb.jpg","video_info":{"variants":[)" + variants +
         "]}}";
}

// The caption keeps its entities encoded, since only the title decodes them. Each photo URL has
// "?format=jpg&name=large" appended by the parser.
XBookmark expectedPhotoPost() {
  return XBookmark{
      .tweetID = "1781020304050607081",
      .url = "https://x.com/miracast/status/1781020304050607081",
      .authorName = "Mira Castellanos",
      .authorHandle = "@miracast",
      .authorAvatarURL = "https://pbs.twimg.com/profile_images/1700000000000000001/mira_normal.jpg",
      .caption = "Two layouts for the pricing page &amp; the &lt;Card&gt; component.\nWhich reads better? "
                 "https://t.co/Ph0t01111",
      .media = {{Kind::image, "https://pbs.twimg.com/media/GLp1aaaXkAA.jpg?format=jpg&name=large", std::nullopt},
                {Kind::image, "https://pbs.twimg.com/media/GLp1bbbXsAE.jpg?format=jpg&name=large", std::nullopt}},
      .quoted = std::nullopt,
      .createdAt = 1713431700,  // Thu Apr 18 09:15:00 +0000 2024
  };
}

TEST(XBookmarkParser, ReadsTheSmallTimelineFixture) {
  auto page = XBookmarkParser::parsePage(readFixture("x/timeline-small.json"));
  ASSERT_TRUE(page.has_value());
  // The cursor text is compared exactly as written, including its +, / and = characters.
  EXPECT_EQ(page->bottomCursor, "DAABCgABGF-bottom-cursor+/=");
  ASSERT_EQ(page->tweets.size(), 5u);

  EXPECT_EQ(page->tweets[0], expectedPhotoPost());

  // Wrapped in "tweet", names only in the user's legacy object, the best mp4 chosen from mixed variants.
  EXPECT_EQ(page->tweets[1],
            (XBookmark{
                .tweetID = "1779900112233445566",
                .url = "https://x.com/theo_lq/status/1779900112233445566",
                .authorName = "Theo Lindqvist",
                .authorHandle = "@theo_lq",
                .authorAvatarURL = "https://pbs.twimg.com/profile_images/1100000000000000002/theo_normal.jpg",
                .caption = "Prototype of the new scroll physics https://t.co/V1de0aaaa",
                .media = {{Kind::video,
                           "https://video.twimg.com/ext_tw_video/1779900100000000009/pu/vid/avc1/640x360/mid.mp4?tag=12",
                           "https://pbs.twimg.com/ext_tw_video_thumb/1779900100000000009/pu/img/thumb.jpg"}},
                .quoted = std::nullopt,
                .createdAt = 1713204164,
            }));

  // An animated GIF without text, its media under "entities".
  const XBookmark& gif = page->tweets[2];
  EXPECT_EQ(gif.tweetID, "1776655443322110099");
  EXPECT_EQ(gif.caption, "");
  EXPECT_EQ(gif.media, (std::vector<XBookmarkMedia>{{Kind::video, "https://video.twimg.com/tweet_video/GKgifAAWcAA.mp4",
                                                     "https://pbs.twimg.com/tweet_video_thumb/GKgifAAWcAA.jpg"}}));
  // With no caption, the title falls back to the author's handle followed by "on X".
  EXPECT_EQ(gif.toImportedBookmark().title, "@junopark on X");

  // Blank text, no media, but a quote (itself wrapped) whose video is not kept.
  const XBookmark& quote = page->tweets[3];
  EXPECT_EQ(quote.tweetID, "1775544332211009988");
  EXPECT_TRUE(quote.media.empty());
  EXPECT_EQ(quote.quoted, (XQuotedTweet{"Mira Castellanos", "@miracast", "Moodboard for the spring campaign",
                                        {"https://pbs.twimg.com/media/GJmoodAAbAA.jpg?format=jpg&name=large"}}));

  // From the second instruction, after the repeated first post was passed over.
  EXPECT_EQ(page->tweets[4].tweetID, "1769988776655443322");
  EXPECT_EQ(page->tweets[4].toImportedBookmark().title, "Year-end reading list");
}

// For the captured fixture pages, IDs come out in page order. The last page holds no posts but
// still carries a bottom cursor.
TEST(XBookmarkParser, ReadsCapturedPages) {
  auto page = XBookmarkParser::parsePage(readFixture("x/bookmarks-page1.json"));
  ASSERT_TRUE(page.has_value());
  std::vector<std::string> ids;
  for (const auto& tweet : page->tweets) ids.push_back(tweet.tweetID);
  EXPECT_EQ(ids, (std::vector<std::string>{"1895152181704920989", "1892892768862510826", "1886139650013040049",
                                           "1878564875403531494", "1863938737570397458", "1858425605979618656",
                                           "1842611980989409461"}));
  EXPECT_EQ(page->bottomCursor, "HBaxeezwbZi88AI+g8sf4uyOAAAA==");

  auto last = XBookmarkParser::parsePage(readFixture("x/bookmarks-last-page.json"));
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->tweets.empty());
  EXPECT_TRUE(last->bottomCursor.has_value());
}

// snapshot tags the posts with the x source and the given profile. Each bookmark uses the tweet ID
// as sourceGUID, createdAt as dateAdded and the fixed folder "Bookmarks". The fourth post, whose
// text is blank, falls back to the handle for its title.
TEST(XBookmarkParser, SnapshotConvertsEveryPostInOrder) {
  auto snapshot = XBookmarkParser::snapshot(readFixture("x/timeline-small.json"), "miracast");
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->source, BookmarkSource::x);
  EXPECT_EQ(snapshot->profile, "miracast");
  ASSERT_EQ(snapshot->bookmarks.size(), 5u);
  EXPECT_EQ(snapshot->bookmarks[0],
            (ImportedBookmark{
                .sourceGUID = "1781020304050607081",
                .url = "https://x.com/miracast/status/1781020304050607081",
                .title = "Two layouts for the pricing page & the <Card> component.",
                .dateAdded = 1713431700,
                .dateLastUsed = std::nullopt,
                .folderPath = {"Bookmarks"},
                .note = std::nullopt,
            }));
  EXPECT_EQ(snapshot->bookmarks[3].title, "@theo_lq on X");
}

// All three entry points fail together, and only when the text is not JSON or its root is not an
// array or object. Any container parses, even one whose elements hold no post. A leading UTF-8
// byte order mark is skipped. Nine hundred levels of nesting around a post still parse, while five
// thousand empty levels fail.
TEST(XBookmarkParser, FailsOnlyWhenTheBodyIsNotAJSONContainer) {
  struct Case {
    std::string body;
    bool fails;
    std::size_t posts;
  };
  const std::string one = "[" + entry(post(R"("id_str":"1","full_text":"hi")")) + "]";
  std::string deepButReadable = std::string(900, '[') + entry(post(R"("id_str":"1","full_text":"hi")")) + std::string(900, ']');
  const Case cases[] = {
      {"not json", true, 0},
      {"", true, 0},
      {"\"a string\"", true, 0},
      {"42", true, 0},
      {"null", true, 0},
      {"[1,", true, 0},
      {R"({"id_str": 18446744073709551616})", true, 0},  // a number out of range fails the whole body
      {std::string(5000, '[') + std::string(5000, ']'), true, 0},
      {"[]", false, 0},
      {"{}", false, 0},
      {"[1, \"two\", null, true, {\"entryId\": 3}]", false, 0},
      {"\xEF\xBB\xBF" + one, false, 1},
      {one, false, 1},
      {deepButReadable, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    auto page = XBookmarkParser::parsePage(c.body);
    auto tweets = XBookmarkParser::parse(c.body);
    auto snapshot = XBookmarkParser::snapshot(c.body, "p");
    if (c.fails) {
      EXPECT_EQ(page, std::unexpected(XBookmarkParser::ParseError::invalidJSON));
      EXPECT_EQ(tweets, std::unexpected(XBookmarkParser::ParseError::invalidJSON));
      EXPECT_EQ(snapshot, std::unexpected(XBookmarkParser::ParseError::invalidJSON));
      continue;
    }
    // Successful cases must agree: parse returns exactly parsePage's posts, and snapshot has one
    // bookmark per post.
    ASSERT_TRUE(page.has_value() && tweets.has_value() && snapshot.has_value());
    EXPECT_EQ(page->tweets.size(), c.posts);
    EXPECT_EQ(*tweets, page->tweets);
    EXPECT_EQ(snapshot->bookmarks.size(), c.posts);
  }
}

// Each unreadable entry sits between two readable ones and is dropped on its own, leaving both
// neighbours in order. A post needs a legacy object with a text id_str, a user result object with
// a text screen_name, an entry ID of the shape shown and something to show. "nothing to show" has
// only whitespace, including a paragraph separator, and no media or quote.
TEST(XBookmarkParser, SkipsEntriesItCannotReadAndKeepsTheRestInOrder) {
  struct Case {
    const char* name;
    std::string entry;
  };
  const std::string text = R"("full_text":"hello")";
  const Case unreadable[] = {
      {"no legacy", entry(R"("core":{"user_results":{"result":)" + std::string(theoUser) + "}}")},
      {"legacy not an object", entry(post("") + R"(,"legacy":"x")")},
      {"no id_str", entry(post(text))},
      {"numeric id_str", entry(post(R"("id_str":17,)" + text))},
      {"no user", entry(R"("legacy":{"id_str":"9",)" + text + "}")},
      {"user result not an object", entry(post(R"("id_str":"9",)" + text, "[]"))},
      {"no screen name", entry(post(R"("id_str":"9",)" + text, R"({"core":{"name":"N"},"legacy":{}})"))},
      {"numeric screen name", entry(post(R"("id_str":"9",)" + text, R"({"legacy":{"screen_name":5}})"))},
      {"nothing to show", entry(post(R"("id_str":"9","full_text":" \n\u2029 ")"))},
      {"not a post entry id", entry(post(R"("id_str":"9",)" + text), "promoted-tweet-9")},
      {"entry id not text", R"({"entryId":7,"content":{"itemContent":{"tweet_results":{"result":{)" +
                                post(R"("id_str":"9",)" + text) + "}}}}}"},
      {"result not an object", R"({"entryId":"tweet-9","content":{"itemContent":{"tweet_results":{"result":[]}}}})"},
  };
  const std::string first = entry(post(R"("id_str":"100","full_text":"first")"));
  const std::string last = entry(post(R"("id_str":"200","full_text":"last")"));
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.name);
    // The entries sit in an array under an object member rather than at the root, and the walk
    // still finds them.
    auto tweets = parsed(R"({"entries":[)" + first + "," + c.entry + "," + last + "]}");
    ASSERT_EQ(tweets.size(), 2u);
    EXPECT_EQ(tweets[0].tweetID, "100");
    EXPECT_EQ(tweets[1].tweetID, "200");
  }
}

TEST(XBookmarkParser, WalkFindsEntriesByShapeOncePerID) {
  // The first occurrence in walk order wins; an unreadable entry is still searched inside, and a
  // taken post's subtree is not.
  const std::string inner = entry(post(R"("id_str":"2","full_text":"nested in a skipped entry")"), "tweet-inner");
  const std::string hidden = entry(post(R"("id_str":"3","full_text":"inside a taken post")"), "tweet-hidden");
  // Expected walk: post 1 is taken from its first copy, and post 2 is found inside the promoted
  // entry's wrapper. The second copy of 1 is passed over. Post 4 is taken, while post 3 in its
  // extra member is not reached. Post 6, under a "__typename" key, is never reached.
  const std::string body = "[" + entry(post(R"("id_str":"1","full_text":"first copy")")) + "," +
                           R"({"entryId":"promoted-tweet-5","wrapper":[)" + inner + "]}," +
                           entry(post(R"("id_str":"1","full_text":"second copy")")) + "," +
                           entry(post(R"("id_str":"4","full_text":"carrier")", theoUser, R"(,"extra":[)" + hidden + "]")) +
                           R"(,{"__typename":[)" + entry(post(R"("id_str":"6","full_text":"under typename")")) + "]}]";
  auto tweets = parsed(body);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& t : tweets) got.emplace_back(t.tweetID, t.caption);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"1", "first copy"}, {"2", "nested in a skipped entry"}, {"4", "carrier"}}));
}

TEST(XBookmarkParser, SearchesInsideEntriesThatGaveNoPost) {
  // Entries that give no post are searched inside as any other value is, whatever they hold, and
  // however deep such entries nest.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> ids;
    std::optional<std::string> cursor;
  };
  const std::string inner = entry(post(R"("id_str":"2","full_text":"inner")"), "tweet-inner");
  const std::string bottom =
      R"({"entryId":"cursor-bottom","content":{"entryType":"TimelineTimelineCursor","cursorType":"Bottom","value":"b"}})";
  const std::string deleted = R"("__typename":"TweetTombstone","tombstone":{"text":{"text":"deleted"}})";
  std::string chain = inner;
  // Builds 200 nested promoted entries, each wrapping the one before in its content, with the
  // readable post at the bottom. The walk must still reach it at that depth.
  for (int level = 0; level < 200; ++level)
    chain = R"({"entryId":"promoted-tweet-)" + std::to_string(level) + R"(","content":{"wrapper":[)" + chain + "]}}";
  // The last case finds nothing: "content" appears only as a string value and as the key of a
  // nested non-entry object, and the one post-shaped entry there has a promoted ID.
  const Case cases[] = {
      {"post in an advertised entry's content",
       R"([{"entryId":"promoted-tweet-5","content":{"itemContent":{},"wrapper":[)" + inner + "]}}]", {"2"}, std::nullopt},
      {"post beside a deleted entry's content",
       R"([{"entryId":"tweet-7","extra":[)" + inner + R"(],"content":{"itemContent":{"tweet_results":{"result":{)" +
           deleted + "}}}}}]",
       {"2"}, std::nullopt},
      {"post under two hundred advertised entries", "[" + chain + "]", {"2"}, std::nullopt},
      {"cursor in a deleted entry's content",
       R"([{"entryId":"tweet-7","content":{"itemContent":{"tweet_results":{"result":{)" + deleted + "}}},\"more\":[" +
           bottom + "]}}]",
       {}, "b"},
      {"\"content\" only as a value there",
       R"([{"entryId":"promoted-tweet-5","content":{"kind":"content","x":{"content":1},"y":[)" +
           entry(post(R"("id_str":"3","full_text":"t")"), "promoted-tweet-3") + "]}}]",
       {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = XBookmarkParser::parsePage(c.body);
    ASSERT_TRUE(page.has_value());
    std::vector<std::string> ids;
    for (const auto& t : page->tweets) ids.push_back(t.tweetID);
    EXPECT_EQ(ids, c.ids);
    // The cursor is looked for in the same walk, so a cursor inside a deleted entry's content is
    // still found.
    EXPECT_EQ(page->bottomCursor, c.cursor);
  }
}

TEST(XBookmarkParser, KeepsTheFirstReadablePostOfEachIDOnALargePage) {
  // Far more IDs than a small body's first guess holds, each seen twice, some first in a form
  // that cannot be read (no user), which does not claim the ID.
  std::string body = "[";
  std::vector<std::string> expected;
  for (int n = 0; n < 300; ++n) {
    std::string id = std::to_string(1000 + n);
    std::string legacy = R"("id_str":")" + id + R"(","full_text":")";
    // Every third ID first appears with a legacy object but no user. That copy is dropped without
    // claiming the ID, so the readable "first" copy right after it is kept.
    if (n % 3 == 0) body += entry(R"("legacy":{)" + legacy + R"(unreadable"})", "tweet-" + id) + ",";
    body += entry(post(legacy + R"(first")"), "tweet-" + id) + ",";
    expected.push_back(id);
  }
  // The second pass repeats all 300 IDs in reverse order with the caption "again". None of these
  // copies may replace a kept post or change the order.
  for (int n = 299; n >= 0; --n) body += entry(post(R"("id_str":")" + std::to_string(1000 + n) + R"(","full_text":"again")")) + ",";
  // Turns the trailing comma into the array's closing bracket.
  body.back() = ']';

  auto tweets = parsed(body);
  std::vector<std::string> ids;
  for (const auto& t : tweets) {
    ids.push_back(t.tweetID);
    EXPECT_EQ(t.caption, "first") << t.tweetID;
  }
  EXPECT_EQ(ids, expected);
}

TEST(XBookmarkParser, TellsApartIDsThatDifferOnlyInTheMiddle) {
  // Enough IDs for the set of taken IDs to grow more than once, most of them alike in their first
  // and last eight digits, some shorter than eight; each seen twice, the first copy winning.
  std::vector<std::string> ids;
  for (int n = 0; n < 1200; ++n) {
    std::string middle = std::to_string(n);
    // Pads n to four digits between the fixed eight-digit ends, so n = 7 gives
    // "12345678000787654321". All 1200 IDs are 20 digits long and differ only in the middle four.
    ids.push_back("12345678" + std::string(4 - middle.size(), '0') + middle + "87654321");
  }
  // Short IDs, one equal to the shared prefix and one a digit longer, must not clash with the long
  // ones or with each other.
  for (const char* shortID : {"7", "42", "1234567", "12345678", "123456789"}) ids.push_back(shortID);
  std::string body = "[";
  for (const char* copy : {"first", "second"}) {
    for (const auto& id : ids) body += entry(post(R"("id_str":")" + id + R"(","full_text":")" + copy + "\"")) + ",";
  }
  body.back() = ']';

  auto tweets = parsed(body);
  ASSERT_EQ(tweets.size(), ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(tweets[k].tweetID, ids[k]);
    EXPECT_EQ(tweets[k].caption, "first") << ids[k];
  }
}

// Inside one JSON object, a key written twice counts as its last value. A later empty content
// hides a readable one, and a later cursor- entry ID stops the entry from being a post. The later
// id_str, full_text and screen_name values are the ones read.
TEST(XBookmarkParser, ReadsARepeatedMemberAsItsLastOccurrence) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> posts;  // ID, caption
  };
  const std::string readable = R"({"itemContent":{"tweet_results":{"result":{)" + post(R"("id_str":"1","full_text":"a")") + "}}}}";
  const Case cases[] = {
      {"entry content, the readable one last", R"([{"entryId":"tweet-1","content":{},"content":)" + readable + "}]",
       {{"1", "a"}}},
      {"entry content, the readable one first", R"([{"entryId":"tweet-1","content":)" + readable + R"(,"content":{}}])",
       {}},
      {"entry ID", R"([{"entryId":"tweet-1","entryId":"cursor-1","content":)" + readable + "}]", {}},
      {"legacy members", "[" + entry(post(R"("id_str":"1","full_text":"a","id_str":"2","full_text":"b")")) + "]",
       {{"2", "b"}}},
      {"user names",
       "[" + entry(post(R"("id_str":"1","full_text":"a")", R"({"core":{"screen_name":"x","screen_name":"y"}})")) + "]",
       {{"1", "a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& t : parsed(c.body)) got.emplace_back(t.tweetID, t.caption);
    EXPECT_EQ(got, c.posts);
  }
  // The handle comes from the second of the two screen_name values.
  auto tweets = parsed("[" + entry(post(R"("id_str":"1","full_text":"a")", R"({"core":{"screen_name":"x","screen_name":"y"}})")) + "]");
  ASSERT_EQ(tweets.size(), 1u);
  EXPECT_EQ(tweets[0].authorHandle, "@y");
}

// The body must parse the same whether it is passed as a string_view or a std::string, with or
// without a byte order mark, and whether or not the string has at least Json::padding spare bytes
// of capacity.
TEST(XBookmarkParser, ReadsAStringWithOrWithoutSpareCapacityAlike) {
  // The cursor entry has no entryId, so a cursor is recognised by its content alone.
  const std::string body = "[" + entry(post(R"("id_str":"7","full_text":"hello")")) + "," +
                           R"({"content":{"entryType":"TimelineTimelineCursor","cursorType":"Bottom","value":"next"}}])";
  auto expected = XBookmarkParser::parsePage(std::string_view(body));
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(expected->tweets.size(), 1u);
  EXPECT_EQ(expected->bottomCursor, "next");

  for (std::string prefix : {"", "\xEF\xBB\xBF"}) {
    std::string exact = prefix + body;
    // shrink_to_fit is only a request, so exact may still keep spare room. padded gets its room
    // from reserve before the assignment, and the assertion below confirms it.
    exact.shrink_to_fit();
    std::string padded;
    padded.reserve(exact.size() + Json::padding);
    padded = exact;
    ASSERT_GE(padded.capacity() - padded.size(), Json::padding);
    for (const std::string* text : {&exact, &padded}) {
      SCOPED_TRACE(prefix.size() + text->capacity());
      auto page = XBookmarkParser::parsePage(*text);
      ASSERT_TRUE(page.has_value());
      EXPECT_EQ(page->tweets, expected->tweets);
      EXPECT_EQ(page->bottomCursor, expected->bottomCursor);
    }
  }
  // Dropping the final bracket leaves invalid JSON. Even with spare capacity reserved after the
  // end, the parse must still fail.
  std::string broken = body.substr(0, body.size() - 1);
  broken.reserve(broken.size() + Json::padding);
  EXPECT_EQ(XBookmarkParser::parsePage(broken), std::unexpected(XBookmarkParser::ParseError::invalidJSON));
}

// Each author field comes from the user's core object when it holds a string there, and otherwise
// from legacy, field by field. The avatar prefers avatar.image_url over legacy's
// profile_image_url_https. A name found nowhere is empty. A present but empty core screen_name
// gives "@" without falling back. The order of the members does not matter.
TEST(XBookmarkParser, ReadsAuthorFromCoreThenLegacy) {
  struct Case {
    const char* user;
    const char* name;
    const char* handle;
    std::optional<std::string> avatar;
  };
  const Case cases[] = {
      {R"({"core":{"name":"Core Name","screen_name":"core_sn"},"legacy":{"name":"Old","screen_name":"old_sn"},)"
       R"("avatar":{"image_url":"https://a/new.jpg"}})",
       "Core Name", "@core_sn", "https://a/new.jpg"},
      {R"({"core":{},"legacy":{"name":"Old","screen_name":"old_sn","profile_image_url_https":"https://a/old.jpg"}})",
       "Old", "@old_sn", "https://a/old.jpg"},
      {R"({"core":{"screen_name":"sn"},"avatar":{},"legacy":{"profile_image_url_https":"https://a/old.jpg"}})", "",
       "@sn", "https://a/old.jpg"},
      {R"({"core":"not an object","legacy":{"screen_name":"sn","name":7}})", "", "@sn", std::nullopt},
      {R"({"core":{"screen_name":""},"legacy":{"screen_name":"ignored"}})", "", "@", std::nullopt},
      {R"({"core":{"name":"Core Name"},"avatar":{"image_url":7},)"
       R"("legacy":{"screen_name":"old_sn","name":"Old","profile_image_url_https":"https://a/old.jpg"}})",
       "Core Name", "@old_sn", "https://a/old.jpg"},
      {R"({"legacy":{"screen_name":"old_sn"},"core":{"screen_name":"core_sn","name":"Core Name"},)"
       R"("avatar":{"image_url":"https://a/new.jpg"}})",
       "Core Name", "@core_sn", "https://a/new.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    auto tweets = parsed("[" + entry(post(R"("id_str":"5","full_text":"t")", c.user)) + "]");
    ASSERT_EQ(tweets.size(), 1u);
    EXPECT_EQ(tweets[0].authorName, c.name);
    EXPECT_EQ(tweets[0].authorHandle, c.handle);
    EXPECT_EQ(tweets[0].authorAvatarURL, c.avatar);
    // The post URL is built from the id_str and the handle without its "@", which c.handle + 1
    // skips.
    EXPECT_EQ(tweets[0].url, std::string("https://x.com/") + (c.handle + 1) + "/status/5");
  }
}

// created_at is read only in the exact layout of weekday, month, day, time, numeric offset and
// year, with English names. The offset is applied, negative ones too, so the same instant written
// two hours ahead at +0200 gives the same seconds as at +0000. Trailing text, other layouts, a
// missing offset, other languages, an out-of-range day, an empty string or a number give no date,
// and the post is still kept.
TEST(XBookmarkParser, ReadsThePostDateOnlyInItsOwnFormat) {
  struct Case {
    const char* createdAt;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {R"("Wed Oct 10 20:19:24 +0000 2018")", 1539202764},
      {R"("Wed Oct 10 22:19:24 +0200 2018")", 1539202764},
      {R"("Sun Dec 31 23:59:59 -0800 2023")", 1704095999},
      {R"("Wed Oct 10 20:19:24 +0000 2018 and more")", std::nullopt},
      {R"("2018-10-10T20:19:24Z")", std::nullopt},
      {R"("Wed, 10 Oct 2018 20:19:24 +0000")", std::nullopt},
      {R"("Wed Oct 10 20:19:24 2018")", std::nullopt},
      {R"("Mit Okt 10 20:19:24 +0000 2018")", std::nullopt},
      {R"("Wed Oct 32 20:19:24 +0000 2018")", std::nullopt},
      {R"("")", std::nullopt},
      {"1539202764", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.createdAt);
    auto tweets = parsed("[" + entry(post(std::string(R"("id_str":"5","full_text":"t","created_at":)") + c.createdAt)) + "]");
    ASSERT_EQ(tweets.size(), 1u);
    EXPECT_EQ(tweets[0].createdAt, c.seconds);
  }
}

// Media come from extended_entities.media, or from entities.media when the former is not an array.
// A video keeps the mp4 variant with a text url and the highest bitrate, taking the first on a
// tie. The content type must match exactly, in lower case. A bitrate is truncated to a whole
// number and counts as zero when missing or not a number, and a video with no usable variant is
// dropped. A photo needs a text media_url_https, which gets "?format=jpg&name=large" appended even
// after an existing query.
TEST(XBookmarkParser, ChoosesMedia) {
  struct Case {
    const char* name;
    std::string legacy;
    std::vector<XBookmarkMedia> media;
  };
  const std::string poster = "https://pbs.twimg.com/thumb.jpg";
  auto videoAt = [&](const char* url) { return XBookmarkMedia{Kind::video, url, poster}; };
  // In the first case, bitrates 100, 300 and 300 pick "b", the first of the tie, and the stream
  // that is not mp4 is ignored. In the second, 300.9 truncates to 300 and ties with "b", so "a",
  // listed first, wins.
  const Case cases[] = {
      {"highest bitrate, first of a tie",
       mediaList(video(R"({"content_type":"video/mp4","bitrate":100,"url":"a"},)"
                       R"({"content_type":"video/mp4","bitrate":300,"url":"b"},)"
                       R"({"content_type":"video/mp4","bitrate":300,"url":"c"},)"
                       R"({"content_type":"application/x-mpegURL","url":"m"})")),
       {videoAt("b")}},
      {"fractions truncate before comparing",
       mediaList(video(R"({"content_type":"video/mp4","bitrate":300.9,"url":"a"},)"
                       R"({"content_type":"video/mp4","bitrate":300,"url":"b"},)"
                       R"({"content_type":"video/mp4","bitrate":299.5,"url":"c"})")),
       {videoAt("a")}},
      {"text and missing bitrates count as zero",
       mediaList(video(R"({"content_type":"video/mp4","bitrate":"900","url":"a"},)"
                       R"({"content_type":"video/mp4","url":"b"},)"
                       R"({"content_type":"video/mp4","bitrate":1,"url":"c"})")),
       {videoAt("c")}},
      {"huge and negative bitrates",
       mediaList(video(R"({"content_type":"video/mp4","bitrate":-5,"url":"a"},)"
                       R"({"content_type":"video/mp4","bitrate":1e300,"url":"b"},)"
                       R"({"content_type":"video/mp4","bitrate":18446744073709551615,"url":"c"})")),
       {videoAt("b")}},
      {"mp4 variants need a text url",
       mediaList(video(R"({"content_type":"video/mp4","bitrate":900},{"content_type":"video/mp4","bitrate":900,"url":7},)"
                       R"("junk",{"content_type":"video/mp4","bitrate":1,"url":"d"})")),
       {videoAt("d")}},
      {"no mp4 variant, no media",
       mediaList(video(R"({"content_type":"application/x-mpegURL","url":"m"},{"content_type":"VIDEO/MP4","url":"u"})")) +
           R"(,"full_text":"t")",
       {}},
      {"video without variants",
       mediaList(R"({"type":"animated_gif","media_url_https":"p","video_info":{}},{"type":"video","media_url_https":"p"})") +
           R"(,"full_text":"t")",
       {}},
      {"video without poster",
       mediaList(R"({"type":"animated_gif","video_info":{"variants":[{"content_type":"video/mp4","url":"g"}]}})"),
       {{Kind::video, "g", std::nullopt}}},
      {"photos keep order; a query is appended to as is",
       mediaList(R"({"type":"photo","media_url_https":"https://p/1.png?x=1"},{"type":"photo"},{"type":"photo","media_url_https":5},)"
                 R"({"type":"model","media_url_https":"m"},{"media_url_https":"n"},3,)"
                 R"({"type":"photo","media_url_https":"https://p/2.jpg"})"),
       {{Kind::image, "https://p/1.png?x=1?format=jpg&name=large", std::nullopt},
        {Kind::image, "https://p/2.jpg?format=jpg&name=large", std::nullopt}}},
      {"entities when extended media is not a list",
       R"("id_str":"1","extended_entities":{"media":{}},"entities":{"media":[{"type":"photo","media_url_https":"e"}]})",
       {{Kind::image, "e?format=jpg&name=large", std::nullopt}}},
      {"extended media wins over entities",
       R"("id_str":"1","extended_entities":{"media":[{"type":"photo","media_url_https":"x"}]},)"
       R"("entities":{"media":[{"type":"photo","media_url_https":"e"}]})",
       {{Kind::image, "x?format=jpg&name=large", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // When no media is chosen, the cases that add full_text "t" keep their post, so an empty media
    // list can be compared.
    auto tweets = parsed("[" + entry(post(c.legacy)) + "]");
    ASSERT_EQ(tweets.size(), 1u);
    EXPECT_EQ(tweets[0].media, c.media);
  }
}

// The quoted post is read from quoted_status_result.result, which may be wrapped in "tweet". Its
// author fields are read like the main author's, and only its text and photo URLs are kept; videos
// are left out. Unlike the main author, an empty core screen_name gives an empty handle, not "@".
// A tombstone, a missing user or a result that is not an object gives no quote.
TEST(XBookmarkParser, ReadsTheQuotedPost) {
  struct Case {
    const char* name;
    std::string quoted;  // members of T after its legacy object
    std::optional<XQuotedTweet> expected;
  };
  // The member starts with a comma because post() places it right after the legacy object.
  auto quote = [](const std::string& result) { return R"(,"quoted_status_result":{"result":)" + result + "}"; };
  const std::string user = R"({"core":{"name":"Q Name","screen_name":"q_sn"}})";
  const Case cases[] = {
      {"photos only",
       quote(R"({"core":{"user_results":{"result":)" + user +
             R"(}},"legacy":{"full_text":"quoted text","extended_entities":{"media":[)"
             R"({"type":"video","media_url_https":"v","video_info":{"variants":[{"content_type":"video/mp4","url":"f"}]}},)"
             R"({"type":"photo","media_url_https":"p"}]}}})"),
       XQuotedTweet{"Q Name", "@q_sn", "quoted text", {"p?format=jpg&name=large"}}},
      {"wrapped, names in legacy, no text",
       quote(R"({"tweet":{"core":{"user_results":{"result":{"legacy":{"screen_name":"old","name":"Old"}}}},"legacy":{}}})"),
       XQuotedTweet{"Old", "@old", "", {}}},
      {"no screen name keeps an empty handle",
       quote(R"({"core":{"user_results":{"result":{"core":{"screen_name":""}}}},"legacy":{"full_text":"q"}})"),
       XQuotedTweet{"", "", "q", {}}},
      {"tombstone", quote(R"({"__typename":"TweetTombstone","tombstone":{}})"), std::nullopt},
      {"no user", quote(R"({"legacy":{"full_text":"q"}})"), std::nullopt},
      {"result not an object", quote("[]"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The outer post has empty text and no media, so it survives only through its quote.
    auto tweets = parsed("[" + entry(post(R"("id_str":"8","full_text":"")", theoUser, c.quoted)) + "]");
    if (!c.expected) {
      EXPECT_TRUE(tweets.empty()) << "a post with no text, media or quote is dropped";
      continue;
    }
    ASSERT_EQ(tweets.size(), 1u);
    EXPECT_EQ(tweets[0].quoted, c.expected);
  }
}

// A bottom cursor is a content object with entryType TimelineTimelineCursor, cursorType Bottom and
// a non-empty text value, and the first one in walk order wins. Unlike posts, cursors are also
// looked for inside taken and repeated posts, and one found there beats any later cursor. Nothing
// under a __typename key is searched, and a post whose text merely contains "Bottom" does not
// count.
TEST(XBookmarkParser, FindsTheBottomCursor) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> cursor;
  };
  // value is inserted raw, so callers pass a JSON literal: a quoted string, or a bare 5 for the
  // case that is not text.
  auto cursor = [](const char* type, const char* value) {
    return std::string(R"({"entryId":"cursor","content":{"entryType":"TimelineTimelineCursor","cursorType":")") + type +
           R"(","value":)" + value + "}}";
  };
  const Case cases[] = {
      {"other types before it are passed over",
       "[" + cursor("Top", R"("top")") + "," + cursor("ShowMore", R"("more")") + R"(,{"deep":[)" +
           cursor("Bottom", R"("bottom")") + "]}]",
       "bottom"},
      {"first bottom in walk order", "[" + cursor("Bottom", R"("one")") + "," + cursor("Bottom", R"("two")") + "]", "one"},
      {"empty or non-text values do not count",
       "[" + cursor("Bottom", R"("")") + "," + cursor("Bottom", "5") + "," + cursor("Bottom", R"("real")") + "]", "real"},
      {"only top", "[" + cursor("Top", R"("top")") + "]", std::nullopt},
      {"wrong entry type",
       R"([{"content":{"entryType":"TimelineTimelineItem","cursorType":"Bottom","value":"v"}}])", std::nullopt},
      {"not under __typename", R"({"__typename":[)" + cursor("Bottom", R"("hidden")") + "]}", std::nullopt},
      {"inside a taken post, before a later entry",
       "[" + entry(post(R"("id_str":"1","full_text":"t")", theoUser, R"(,"extra":[)" + cursor("Bottom", R"("in post")") + "]")) +
           "," + cursor("Bottom", R"("after")") + "]",
       "in post"},
      {"inside a taken post, but under __typename",
       "[" + entry(post(R"("id_str":"1","full_text":"t")", theoUser, R"(,"__typename":[)" + cursor("Bottom", R"("no")") + "]")) +
           "," + cursor("Bottom", R"("after")") + "]",
       "after"},
      {"inside a repeated post, which is still walked",
       "[" + entry(post(R"("id_str":"1","full_text":"t")")) + "," +
           entry(post(R"("id_str":"1","full_text":"t")", theoUser, R"(,"extra":[)" + cursor("Bottom", R"("in copy")") + "]")) +
           "," + cursor("Bottom", R"("after")") + "]",
       "in copy"},
      {"inside a taken post, with none after it",
       "[" + entry(post(R"("id_str":"1","full_text":"t")", theoUser, R"(,"extra":[)" + cursor("Bottom", R"("only")") + "]")) +
           "]",
       "only"},
      {"inside the second of two taken posts, the first naming it in its text",
       "[" + entry(post(R"("id_str":"1","full_text":"Bottom of the page")")) + "," +
           entry(post(R"("id_str":"2","full_text":"t")", theoUser, R"(,"extra":[)" + cursor("Bottom", R"("second")") + "]"),
                 "tweet-2") +
           "," + cursor("Bottom", R"("after")") + "]",
       "second"},
      {"a taken post naming it in its text only",
       "[" + entry(post(R"("id_str":"1","full_text":"Bottom")")) + "," + cursor("Bottom", R"("after")") + "]", "after"},
      {"before a taken post that holds one",
       "[" + cursor("Bottom", R"("before")") + "," +
           entry(post(R"("id_str":"1","full_text":"t")", theoUser, R"(,"extra":[)" + cursor("Bottom", R"("in post")") + "]")) +
           "]",
       "before"},
      {"empty array", "[]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = XBookmarkParser::parsePage(c.body);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->bottomCursor, c.cursor);
  }
  // Taken posts are searched for a cursor some at a time: whichever post of a long page holds the
  // first one, that one wins over the cursors after it, and the posts before it, which only name
  // it in their text, do not stand in its way.
  for (int holder : {0, 1, 15, 16, 17, 31, 32, 33, 59}) {
    SCOPED_TRACE(holder);
    // Sixty posts, every third with "Bottom" in its text. The post at index holder carries the
    // cursor "held" in an extra member, a "between" cursor follows the next post, and "after" ends
    // the page. The holders sit at both ends of the page and at and beside 16 and 32.
    std::string body = "[";
    for (int k = 0; k < 60; ++k) {
      std::string id = std::to_string(k + 1);
      std::string extra = k == holder ? R"(,"extra":[)" + cursor("Bottom", R"("held")") + "]" : "";
      std::string text = k % 3 == 0 ? "Bottom line " + id : "post " + id;
      body += entry(post(R"("id_str":")" + id + R"(","full_text":")" + text + R"(")", theoUser, extra), "tweet-" + id);
      // For holder 59 there is no later post, so no "between" cursor is written and only "after"
      // follows.
      body += k == holder + 1 ? "," + cursor("Bottom", R"("between")") + "," : ",";
    }
    body += cursor("Bottom", R"("after")") + "]";
    auto page = XBookmarkParser::parsePage(body);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->tweets.size(), 60u);
    EXPECT_EQ(page->bottomCursor, "held");
  }
}

// The title is the first line of the caption after its entities are decoded, with leading blank
// lines skipped. Line feed, carriage return, vertical tab, form feed and the Unicode next-line,
// line and paragraph separators end a line, while a tab or a no-break space does not. A caption
// that is empty or blank once decoded, such as a lone &nbsp;, gives the handle followed by "on X".
TEST(XBookmark, TitleIsTheFirstLineOfTheDecodedCaption) {
  struct Case {
    const char* caption;
    const char* title;
  };
  const Case cases[] = {
      {"a &lt;b&gt; &amp; c", "a <b> & c"},
      {"&amp;lt;tag&amp;gt;", "&lt;tag&gt;"},
      {"&quot;Hi&quot; &#39;there&apos;", "\"Hi\" 'there'"},
      {"no entities &lt here", "no entities &lt here"},
      {"\n\nFirst line\nSecond line", "First line"},
      {"  padded  \r\nnext", "padded  "},  // only the whole caption is trimmed
      {"tab\tkept\x0bvertical tab", "tab\tkept"},
      {"form\x0c" "feed", "form"},
      {"next\xC2\x85line", "next"},
      {"line\xE2\x80\xA8separator", "line"},
      {"para\xE2\x80\xA9separator", "para"},
      {"no\u00a0break space stays", "no\u00a0break space stays"},
      {"", "@theo_lq on X"},
      {" \n\r\n ", "@theo_lq on X"},
      {"&nbsp;", "@theo_lq on X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The positional fields are tweetID, url, authorName, authorHandle, authorAvatarURL, caption,
    // media, quoted and createdAt.
    XBookmark bookmark{"42", "https://x.com/theo_lq/status/42", "Theo", "@theo_lq", std::nullopt, c.caption, {},
                       std::nullopt, std::nullopt};
    EXPECT_EQ(bookmark.toImportedBookmark().title, c.title);
  }
}

// The converted title decodes the caption's first line. Here the last-used date and the note are
// absent, and the folder is "Bookmarks".
TEST(XBookmark, ConvertsToAnImportedBookmark) {
  EXPECT_EQ(expectedPhotoPost().toImportedBookmark(),
            (ImportedBookmark{"1781020304050607081", "https://x.com/miracast/status/1781020304050607081",
                              "Two layouts for the pricing page & the <Card> component.", 1713431700, std::nullopt,
                              {"Bookmarks"}, std::nullopt}));
}

// In the written text, keys appear in alphabetical order, inside media elements too. Absent
// optionals such as authorAvatarURL, createdAt, quoted and an image's poster are left out, while
// an empty media list is still written as [].
TEST(XBookmark, EncodesToJSONLeavingOutAbsentOptionals) {
  XBookmark bookmark{"7", "https://x.com/q/status/7", "", "@q", std::nullopt, "cap",
                     {{Kind::video, "https://v/f.mp4", "https://p/t.jpg"}, {Kind::image, "https://p/i.jpg", std::nullopt}},
                     XQuotedTweet{"N", "@n", "", {"https://p/q.jpg"}}, std::nullopt};
  EXPECT_EQ(Json::write(bookmark.toJSON()).value(),
            R"({"authorHandle":"@q","authorName":"","caption":"cap","media":[)"
            R"({"kind":"video","poster":"https://p/t.jpg","url":"https://v/f.mp4"},{"kind":"image","url":"https://p/i.jpg"}],)"
            R"("quoted":{"authorHandle":"@n","authorName":"N","caption":"","imageURLs":["https://p/q.jpg"]},)"
            R"("tweetID":"7","url":"https://x.com/q/status/7"})");

  bookmark.quoted.reset();
  bookmark.media.clear();
  bookmark.authorAvatarURL = "https://a/p.jpg";
  // createdAt is a number of seconds and may carry a fraction, which is written as is.
  bookmark.createdAt = 1.5;
  EXPECT_EQ(Json::write(bookmark.toJSON()).value(),
            R"({"authorAvatarURL":"https://a/p.jpg","authorHandle":"@q","authorName":"","caption":"cap",)"
            R"("createdAt":1.5,"media":[],"tweetID":"7","url":"https://x.com/q/status/7"})");
}

// Every post of the fixture, written to JSON and read back, is the same post; so are the shapes
// the fixture lacks (absent optionals written as null, an empty media list).
TEST(XBookmark, DecodesWhatItEncodes) {
  auto page = XBookmarkParser::parsePage(readFixture("x/timeline-small.json"));
  ASSERT_TRUE(page);
  std::vector<XBookmark> posts = page->tweets;
  posts.push_back(XBookmark{"9", "https://x.com/q/status/9", "", "@q", std::nullopt, "", {}, std::nullopt, std::nullopt});
  for (const XBookmark& post : posts) {
    SCOPED_TRACE(post.tweetID);
    auto text = Json::write(post.toJSON());
    ASSERT_TRUE(text);
    auto document = Json::Document::parse(*text);
    ASSERT_TRUE(document);
    EXPECT_EQ(XBookmark::fromJSON(document->root()), post);
  }
  auto withNulls = Json::Document::parse(
      R"({"tweetID":"9","url":"u","authorName":"","authorHandle":"@q","caption":"","media":[{"kind":"image","url":"i","poster":null}],)"
      R"("authorAvatarURL":null,"quoted":null,"createdAt":null})");
  ASSERT_TRUE(withNulls);
  EXPECT_EQ(XBookmark::fromJSON(withNulls->root()),
            (XBookmark{"9", "u", "", "@q", std::nullopt, "", {{Kind::image, "i", std::nullopt}}, std::nullopt, std::nullopt}));
}

// fromJSON's message names what is wrong and where: a missing key or a key of the wrong type, with
// the key quoted. A bad media element is prefixed with "media" and its index, and a bad quote with
// "quoted:". Optional keys, which good lacks, are checked only when present.
TEST(XBookmark, DecodingNamesWhatIsWrong) {
  const std::string good =
      R"("tweetID":"9","url":"u","authorName":"A","authorHandle":"@a","caption":"c")";
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {"[]", "a post is not a JSON object"},
      {R"({"url":"u","authorName":"A","authorHandle":"@a","caption":"c","media":[]})", R"(missing key "tweetID")"},
      {R"({"tweetID":9,"url":"u","authorName":"A","authorHandle":"@a","caption":"c","media":[]})",
       R"(key "tweetID" is not a string)"},
      {"{" + good + "}", R"(missing key "media")"},
      {"{" + good + R"(,"media":{}})", R"(key "media" is not an array)"},
      {"{" + good + R"(,"media":[{"kind":"gif","url":"g"}]})", R"(media 0: unknown media kind "gif")"},
      {"{" + good + R"(,"media":[{"kind":"image","url":"i"},{"kind":"video"}]})", R"(media 1: missing key "url")"},
      {"{" + good + R"(,"media":[{"kind":"video","url":"v","poster":1}]})", R"(media 0: key "poster" is not a string)"},
      {"{" + good + R"(,"media":[],"authorAvatarURL":true})", R"(key "authorAvatarURL" is not a string)"},
      {"{" + good + R"(,"media":[],"createdAt":"2024"})", R"(key "createdAt" is not a number)"},
      {"{" + good + R"(,"media":[],"quoted":[]})", "quoted: a quoted post is not a JSON object"},
      {"{" + good + R"(,"media":[],"quoted":{"authorName":"N","authorHandle":"@n","caption":""}})",
       R"(quoted: missing key "imageURLs")"},
      {"{" + good + R"(,"media":[],"quoted":{"authorName":"N","authorHandle":"@n","caption":"","imageURLs":[1]}})",
       R"(quoted: key "imageURLs" is not an array of strings)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto document = Json::Document::parse(c.json);
    ASSERT_TRUE(document);
    auto decoded = XBookmark::fromJSON(document->root());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, c.error);
  }
}

}  // namespace
