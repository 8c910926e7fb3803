/*
 * Tests the bookmark model: converting each source's time unit to Unix seconds, the raw string of
 * each BookmarkSource, equality of ImportedBookmark, and the JSON form of a bookmark and of a
 * BookmarkSnapshot. sample supplies one bookmark that each test copies and changes; decodeBookmark
 * parses JSON text and decodes its root, so encoding can be checked as a round trip. JSON output
 * lists keys alphabetically, which the exact string comparisons depend on.
 */
#include "ImportKit/ImportedBookmark.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ImportedBookmark sample() {
  return ImportedBookmark{
      .sourceGUID = "1781020304050607081",
      .url = "https://example.com/a",
      .title = "Pricing page",
      .dateAdded = 1713431700.25,
      .dateLastUsed = std::nullopt,
      .folderPath = {"Bookmarks", "Design"},
      .note = std::nullopt,
  };
}

std::string written(const Json::Node& node) { return Json::write(node).value(); }

// A parse failure is reported together with the JSON text.
std::expected<ImportedBookmark, DecodingError> decodeBookmark(std::string_view json) {
  auto document = Json::Document::parse(json);
  EXPECT_TRUE(document.has_value()) << json;
  return ImportedBookmark::fromJSON(document->root());
}

TEST(Epoch, ConvertsEachSourceUnit) {
  // Apple seconds gain 978307200: 0 gives 978307200 and -978307200.5 gives -0.5.
  EXPECT_EQ(Epoch::appleSecondsToUnix(0), 978307200.0);
  EXPECT_EQ(Epoch::appleSecondsToUnix(-978307200.5), -0.5);
  EXPECT_EQ(Epoch::chromeMicrosToUnix(11644473600.0 * 1000000), 0.0);
  // Chrome microseconds are divided by a million and 11644473600 subtracted: 13354473600123456
  // gives 1710000000.123456; EXPECT_DOUBLE_EQ allows for rounding in the division.
  EXPECT_DOUBLE_EQ(Epoch::chromeMicrosToUnix(13354473600123456.0), 1710000000.123456);
  // Mozilla microseconds are only divided by a million: 1500000 gives 1.5.
  EXPECT_EQ(Epoch::mozMicrosToUnix(1500000), 1.5);
}

TEST(BookmarkSource, RawValuesRoundTripInDeclarationOrder) {
  // allCases lists sources in declaration order, so a new source must be added to expected at its
  // position; the size check keeps indexing in range.
  constexpr auto cases = allCases<BookmarkSource>();
  const std::vector<std::string> expected{
      "chrome", "brave",     "edge",     "vivaldi",   "arc",      "firefox",  "safari", "netscapeHTML",
      "dia",    "comet",     "aside",    "polar",     "chromium", "x",        "pinterest", "linkedin",
      "instagram", "ondesign", "dribbble", "vimeo", "manual", "media", "clip", "eagle"};
  ASSERT_EQ(cases.size(), expected.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(rawValue(cases[i]), expected[i]);
    EXPECT_EQ(fromRawValue<BookmarkSource>(expected[i]), cases[i]);
  }
}

TEST(BookmarkSource, RawValueMatchesExactly) {
  // Matching is exact: no case folding, no trimming, and an empty string matches no source.
  for (std::string_view text : {"netscapehtml", "Chrome", "CHROME", "", " x", "x "}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(fromRawValue<BookmarkSource>(text), std::nullopt);
  }
}

// Title, folder names and note compare equal in composed and decomposed forms, such as "é" as one
// code point or "e" plus a combining accent.
TEST(ImportedBookmark, EqualityComparesTextsByCanonicalEquivalence) {
  ImportedBookmark composed = sample();
  composed.title = "Caf\u00e9";
  composed.folderPath = {"R\u00e9sum\u00e9"};
  composed.note = "na\u00efve";
  ImportedBookmark decomposed = composed;
  decomposed.title = "Cafe\u0301";
  decomposed.folderPath = {"Re\u0301sume\u0301"};
  decomposed.note = "nai\u0308ve";
  EXPECT_EQ(composed, decomposed);
}

// Each case changes one field of a fresh copy: the url is compared as written, an empty note
// differs from no note, and folder order and count both matter.
TEST(ImportedBookmark, EqualityTellsFieldsApart) {
  struct Case {
    const char* name;
    void (*change)(ImportedBookmark&);
  };
  const Case cases[] = {
      {"folder order", [](ImportedBookmark& b) { b.folderPath = {"Design", "Bookmarks"}; }},
      {"absent vs empty note", [](ImportedBookmark& b) { b.note = ""; }},
      {"absent vs present date", [](ImportedBookmark& b) { b.dateLastUsed = 0; }},
      {"date value", [](ImportedBookmark& b) { b.dateAdded = 1713431700.0; }},
      {"url is not normalised", [](ImportedBookmark& b) { b.url = "https://example.com/a/"; }},
      {"folder path length", [](ImportedBookmark& b) { b.folderPath.push_back(""); }},
      {"guid", [](ImportedBookmark& b) { b.sourceGUID = "other"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedBookmark changed = sample();
    c.change(changed);
    EXPECT_NE(sample(), changed);
  }
}

TEST(ImportedBookmark, EncodesAbsentOptionalsByLeavingThemOut) {
  ImportedBookmark bare = sample();
  bare.dateAdded = std::nullopt;
  // The absent dateAdded, dateLastUsed and note are left out entirely.
  EXPECT_EQ(written(bare.toJSON()),
            R"({"folderPath":["Bookmarks","Design"],"sourceGUID":"1781020304050607081","title":"Pricing page",)"
            R"("url":"https://example.com/a"})");
  EXPECT_EQ(decodeBookmark(written(bare.toJSON())), bare);

  ImportedBookmark full = sample();
  full.dateLastUsed = -12.5;
  full.note = "";
  full.folderPath = {};
  // Present optionals are written even when empty or negative, and an empty folderPath still
  // appears as [].
  EXPECT_EQ(written(full.toJSON()),
            R"({"dateAdded":1713431700.25,"dateLastUsed":-12.5,"folderPath":[],"note":"",)"
            R"("sourceGUID":"1781020304050607081","title":"Pricing page","url":"https://example.com/a"})");
  EXPECT_EQ(decodeBookmark(written(full.toJSON())), full);
}

TEST(ImportedBookmark, DecodingReadsNullAsAbsentAndIgnoresOtherKeys) {
  // null reads as absent, the integer 7 as 7.0, and the unknown "favicon" key is skipped.
  auto bookmark = decodeBookmark(
      R"({"sourceGUID":"g","url":"u","title":"t","folderPath":["a"],"dateAdded":null,"dateLastUsed":7,)"
      R"("note":null,"favicon":"ignored"})");
  ASSERT_TRUE(bookmark.has_value()) << bookmark.error().message;
  EXPECT_EQ(bookmark->dateAdded, std::nullopt);
  EXPECT_EQ(bookmark->dateLastUsed, 7.0);
  EXPECT_EQ(bookmark->note, std::nullopt);
}

TEST(ImportedBookmark, DecodingErrorsNameTheKey) {
  struct Case {
    const char* json;
    const char* key;
  };
  // A missing required key, a null folderPath, a wrong type or a non-string element in folderPath
  // each fails with the quoted key in its message.
  const Case cases[] = {
      {R"({"url":"u","title":"t","folderPath":[]})", "\"sourceGUID\""},
      {R"({"sourceGUID":"g","title":"t","folderPath":[]})", "\"url\""},
      {R"({"sourceGUID":"g","url":"u","folderPath":[]})", "\"title\""},
      {R"({"sourceGUID":"g","url":"u","title":"t"})", "\"folderPath\""},
      {R"({"sourceGUID":"g","url":"u","title":"t","folderPath":null})", "\"folderPath\""},
      {R"({"sourceGUID":1,"url":"u","title":"t","folderPath":[]})", "\"sourceGUID\""},
      {R"({"sourceGUID":"g","url":"u","title":"t","folderPath":"a"})", "\"folderPath\""},
      {R"({"sourceGUID":"g","url":"u","title":"t","folderPath":["a",2]})", "\"folderPath\""},
      {R"({"sourceGUID":"g","url":"u","title":"t","folderPath":[],"dateAdded":"1700000000"})", "\"dateAdded\""},
      {R"({"sourceGUID":"g","url":"u","title":"t","folderPath":[],"dateLastUsed":true})", "\"dateLastUsed\""},
      {R"({"sourceGUID":"g","url":"u","title":"t","folderPath":[],"note":5})", "\"note\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto result = decodeBookmark(c.json);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find(c.key), std::string::npos) << result.error().message;
  }
}

TEST(BookmarkSnapshot, RoundTripsThroughJSON) {
  ImportedBookmark second = sample();
  second.sourceGUID = "2";
  second.note = "kept";
  BookmarkSnapshot snapshot{BookmarkSource::netscapeHTML, "Default", {sample(), second}};
  auto text = snapshot.encoded();
  ASSERT_TRUE(text.has_value());
  // Bookmarks are written first and source last, following key order.
  EXPECT_TRUE(text->starts_with(R"({"bookmarks":[{"dateAdded":1713431700.25,)")) << *text;
  EXPECT_NE(text->find(R"("profile":"Default","source":"netscapeHTML"})"), std::string::npos) << *text;
  EXPECT_EQ(BookmarkSnapshot::decode(*text), snapshot);

  BookmarkSnapshot reordered{BookmarkSource::netscapeHTML, "Default", {second, sample()}};
  // The order of bookmarks is part of snapshot equality.
  EXPECT_NE(snapshot, reordered);
}

TEST(BookmarkSnapshot, DecodingFailsWholeWithAClearMessage) {
  struct Case {
    const char* json;
    const char* mentions;
  };
  // An unknown source is named in the message; an error inside a bookmark is prefixed with its
  // index counted from 0, so the second element is "bookmark 1", and the whole decode fails.
  const Case cases[] = {
      {R"({"source":"Chrome","profile":"","bookmarks":[]})", "\"Chrome\""},
      {R"({"source":"","profile":"","bookmarks":[]})", "unknown bookmark source"},
      {R"({"source":7,"profile":"","bookmarks":[]})", "\"source\""},
      {R"({"profile":"","bookmarks":[]})", "\"source\""},
      {R"({"source":"x","bookmarks":[]})", "\"profile\""},
      {R"({"source":"x","profile":""})", "\"bookmarks\""},
      {R"({"source":"x","profile":"","bookmarks":{}})", "\"bookmarks\""},
      {R"({"source":"x","profile":"","bookmarks":[{"sourceGUID":"g","url":"u","title":"t","folderPath":[]},)"
       R"({"sourceGUID":"h","url":"u","folderPath":[]}]})",
       "bookmark 1: missing key \"title\""},
      {R"(["x"])", "not a JSON object"},
      {R"({"source":"x",)", "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto result = BookmarkSnapshot::decode(c.json);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find(c.mentions), std::string::npos) << result.error().message;
  }
}

}  // namespace
