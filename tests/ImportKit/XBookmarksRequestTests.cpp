/*
 * Tests that XBookmarksRequest::url rewrites only the cursor inside the JSON of the first
 * "variables" query item of a captured bookmarks address. It writes that JSON back as sorted,
 * compact text, re-encodes the other items, and gives nullopt when no usable variables object
 * exists. The XImportOptions tests check that ContentKinds acts as a bit set and that CountCap
 * compares by its limit. They also check that matches filters a bookmark first by media kind and
 * then by inclusive calendar year. Helpers read a fixture address, decode its query items through
 * Platform::URL, and build bookmarks with chosen media and creation times.
 */
#include "ImportKit/XBookmarksRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/URL.h"
#include "Support/TemporaryDirectory.h"

namespace {

using Kinds = XImportOptions::ContentKinds;
using Kind = XBookmarkMedia::Kind;

std::string capturedAddress() {
  std::string text = readFixture("x/bookmarks-request-url.txt");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<Platform::URL::QueryItem> decodedItems(const std::string& address) {
  auto url = Platform::URL::parse(address);
  EXPECT_TRUE(url.has_value()) << address;
  // A parse failure is recorded without stopping the test, and an empty list comes back, so the
  // caller's size assertion reports the problem instead of reading past the end.
  return url ? url->queryItems().value_or(std::vector<Platform::URL::QueryItem>{}) : std::vector<Platform::URL::QueryItem>{};
}

TEST(XBookmarksRequest, RewritesOnlyTheCursorOfTheCapturedAddress) {
  const std::string base = capturedAddress();
  auto before = decodedItems(base);
  ASSERT_EQ(before.size(), 2u);

  auto next = XBookmarksRequest::url(base, "DAABCgABGF-next+/=");
  ASSERT_TRUE(next.has_value());
  // Checks the raw text, not the decoded text: JSON braces, quotes, colons and commas come out
  // percent-encoded, and "count" sorts first.
  EXPECT_TRUE(next->starts_with("https://x.com/i/api/graphql/Y0rxtOh-FzTXzEeW86cLFh/Bookmarks?variables=%7B%22count%22%3A20%2C"))
      << *next;
  auto after = decodedItems(*next);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, "variables");
  // The keys sort as count, cursor, includePromotedContent, and the cursor sits verbatim in the
  // decoded JSON. Its + / = only change in the encoded form.
  EXPECT_EQ(after[0].value, R"({"count":20,"cursor":"DAABCgABGF-next+/=","includePromotedContent":true})");
  // Compares decoded name and value, so the second item may be escaped differently on output as
  // long as its content is unchanged.
  EXPECT_EQ(after[1], before[1]) << "other items carry the same decoded content";

  auto first = XBookmarksRequest::url(base, std::nullopt);
  ASSERT_TRUE(first.has_value());
  after = decodedItems(*first);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].value, R"({"count":20,"includePromotedContent":true})");
}

TEST(XBookmarksRequest, BuildsTheWholeQueryWithItsEncoding) {
  struct Case {
    const char* name;
    const char* base;
    std::optional<std::string> cursor;
    const char* expected;
  };
  // Points to trace: "z" sorts after count and cursor, and "C+/=" becomes C%2B%2F%3D. Every
  // variables item receives the JSON built from the first one. A literal + in a value stays a plus
  // and goes out as %2B, while ~-._ stay bare. A bare name such as flag gets "=". Brackets and &
  // in names stay escaped, but : and , are written raw. Numbers above the int64 range, such as
  // 18446744073709551615, keep all their digits.
  const Case cases[] = {
      {"sorted compact JSON, punctuation encoded, fragment kept",
       "https://x.com/i/api/graphql/Q/Bookmarks?variables=%7B%22z%22%3A1%2C%22count%22%3A20%7D#top", "C+/=",
       "https://x.com/i/api/graphql/Q/Bookmarks?variables=%7B%22count%22%3A20%2C%22cursor%22%3A%22C%2B%2F%3D%22%2C%22z%22%3A1%7D#top"},
      {"the first variables item is used and both get the new JSON",
       "https://x.com/b?variables=%7B%22a%22%3A1%7D&x=1&variables=%7B%22b%22%3A2%7D", "c",
       "https://x.com/b?variables=%7B%22a%22%3A1%2C%22cursor%22%3A%22c%22%7D&x=1&variables=%7B%22a%22%3A1%2C%22cursor%22%3A%22c%22%7D"},
      {"a cursor is replaced", "https://x.com/b?variables=%7B%22cursor%22%3A%22old%22%7D", "new",
       "https://x.com/b?variables=%7B%22cursor%22%3A%22new%22%7D"},
      {"other values re-encoded, an item without value gets an empty one",
       "https://x.com/b?flag&variables=%7B%7D&q=a+b%20c~-._&e=", std::nullopt,
       "https://x.com/b?flag=&variables=%7B%7D&q=a%2Bb%20c~-._&e="},
      {"names written as they are unless they would break the query",
       "https://x.com/b?variables=%7B%7D&a%3Ab%2Cc=1&c%5B%5D=2&x%26y=3&%C3%A9=4", std::nullopt,
       "https://x.com/b?variables=%7B%7D&a:b,c=1&c%5B%5D=2&x%26y=3&%C3%A9=4"},
      {"whole numbers beyond the int64 range keep their value",
       "https://x.com/b?variables=%7B%22id%22%3A12345678901234567890%2C%22max%22%3A18446744073709551615%7D", "c",
       "https://x.com/b?variables=%7B%22cursor%22%3A%22c%22%2C%22id%22%3A12345678901234567890%2C%22max%22%3A18446744073709551615%7D"},
      {"names and values that do not decode to UTF-8 go out as they came",
       "https://x.com/b?variables=%7B%7D&fieldToggles=%FF&%FFname=a%20b&ok=%C3%28", std::nullopt,
       "https://x.com/b?variables=%7B%7D&fieldToggles=%FF&%FFname=a%20b&ok=%C3%28"},
      // Letters and marks of other scripts pass the encoding rule, but an address must stay ASCII,
      // so they still go out as escaped UTF-8.
      {"text beyond ASCII", "https://x.com/b?variables=%7B%7D", "caf\u00e9\u0301 \u0663",
       "https://x.com/b?variables=%7B%22cursor%22%3A%22caf%C3%A9%CC%81%20%D9%A3%22%7D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected char pointer is compared against the optional string, so a nullopt result also
    // counts as a failure here.
    EXPECT_EQ(XBookmarksRequest::url(c.base, c.cursor), c.expected);
  }
}

TEST(XBookmarksRequest, GivesNothingForAnAddressItCannotUse) {
  // Each address must give nullopt even though a cursor is supplied. The list covers no query, an
  // empty query, no variables item, and a name that differs only in case. It also covers a
  // valueless or empty value, an array, a string, broken JSON, bytes that are not UTF-8, and text
  // that does not parse as an address.
  const char* bases[] = {
      "https://x.com/i/api/graphql/Q/Bookmarks",
      "https://x.com/b?",
      "https://x.com/b?features=%7B%7D",
      "https://x.com/b?Variables=%7B%7D",
      "https://x.com/b?variables",
      "https://x.com/b?variables=%5B1%2C2%5D",
      "https://x.com/b?variables=%22text%22",
      "https://x.com/b?variables=%7Bbroken",
      "https://x.com/b?variables=",
      "https://x.com/b?variables=%FF",
      "not an address at all",
      "",
  };
  for (const char* base : bases) {
    SCOPED_TRACE(base);
    EXPECT_EQ(XBookmarksRequest::url(base, "c"), std::nullopt);
  }
}

TEST(XImportOptions, ContentKindsAreABitSet) {
  constexpr Kinds imageAndText{Kinds::image, Kinds::text};
  static_assert(imageAndText.rawValue == 5);
  static_assert(Kinds{}.isEmpty() && Kinds(std::initializer_list<Kinds>{}).isEmpty());
  EXPECT_EQ(Kinds::all, (Kinds{Kinds::image, Kinds::video, Kinds::text}));
  // Bit 16 lies outside all three kinds, yet construction keeps it rather than masking it away.
  EXPECT_EQ(Kinds(16).rawValue, 16) << "unknown bits are kept";
  EXPECT_EQ((Kinds::image | Kinds::video).rawValue, 3);
  EXPECT_EQ(imageAndText & Kinds::all, imageAndText);
  // XOR with all clears the image and text bits, leaving only video at 2.
  EXPECT_EQ(imageAndText ^ Kinds::all, Kinds::video);
  EXPECT_EQ(Kinds::all.subtracting(Kinds::video), imageAndText);
  EXPECT_TRUE(imageAndText.contains(Kinds::text));
  EXPECT_FALSE(imageAndText.contains(Kinds::video));
  // contains needs every bit of its argument, so 5 does not contain 7.
  EXPECT_FALSE(imageAndText.contains(Kinds::all));
  EXPECT_TRUE(imageAndText.isSubset(Kinds::all));
  EXPECT_FALSE(Kinds::all.isSubset(imageAndText));
  EXPECT_TRUE(Kinds::all.isSuperset(imageAndText));
  EXPECT_TRUE(Kinds{}.isSubset(Kinds{}));
}

TEST(XImportOptions, CountCap) {
  EXPECT_EQ(XImportOptions::CountCap::limited(50).limit(), 50);
  EXPECT_EQ(XImportOptions::CountCap::all().limit(), std::nullopt);
  EXPECT_EQ(XImportOptions::CountCap::limited(50), XImportOptions::CountCap::limited(50));
  EXPECT_NE(XImportOptions::CountCap::limited(50), XImportOptions::CountCap::limited(51));
  // A limit of zero is a real cap and stays distinct from having no cap.
  EXPECT_NE(XImportOptions::CountCap::limited(0), XImportOptions::CountCap::all());
}

TEST(XImportOptions, HasContentFilterOnlyForKindsOrYears) {
  struct Case {
    const char* name;
    XImportOptions options;
    bool filters;
  };
  using Cap = XImportOptions::CountCap;
  using Range = XImportOptions::DateRange;
  const Case cases[] = {
      {"unfiltered", XImportOptions::unfiltered, false},
      {"count only", {Cap::limited(50), Kinds::all, {}}, false},
      {"empty kinds", {Cap::all(), Kinds{}, {}}, false},
      {"some kinds", {Cap::all(), Kinds::image, {}}, true},
      {"from year", {Cap::all(), Kinds::all, Range{2020, std::nullopt}}, true},
      {"to year", {Cap::all(), Kinds::all, Range{std::nullopt, 2020}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.options.hasContentFilter(), c.filters);
  }
  EXPECT_TRUE(XImportOptions::unfiltered.dateRange.isOpen());
  EXPECT_EQ(XImportOptions::unfiltered.count, Cap::all());
  EXPECT_NE(XImportOptions::unfiltered, (XImportOptions{Cap::limited(50), Kinds::all, {}}));
}

// Builds a bookmark with fixed id, address and caption. It adds one medium per requested kind,
// each with the same placeholder address, and an optional creation time.
XBookmark postWith(std::vector<Kind> kinds, std::optional<double> createdAt = std::nullopt) {
  XBookmark bookmark{"1", "https://x.com/a/status/1", "", "@a", std::nullopt, "caption", {}, std::nullopt, createdAt};
  for (Kind kind : kinds) bookmark.media.push_back({kind, "https://m", std::nullopt});
  return bookmark;
}

TEST(XImportOptions, MatchesByKind) {
  struct Case {
    const char* name;
    Kinds kinds;
    std::vector<Kind> media;
    bool passes;
  };
  // A post with media passes when any medium's kind is selected. A post with no media counts as
  // text, and text never admits a post that has media. A set holding only unknown bits, such as 8,
  // admits nothing.
  const Case cases[] = {
      {"image: text-only fails", Kinds::image, {}, false},
      {"image: picture passes", Kinds::image, {Kind::image}, true},
      {"image: only video fails", Kinds::image, {Kind::video}, false},
      {"text+video: picture and video pass", {Kinds::text, Kinds::video}, {Kind::image, Kind::video}, true},
      {"text+video: pictures only fail", {Kinds::text, Kinds::video}, {Kind::image, Kind::image}, false},
      {"text+video: text-only passes", {Kinds::text, Kinds::video}, {}, true},
      {"text: media never passes through text", Kinds::text, {Kind::image}, false},
      {"empty is all", Kinds{}, {Kind::video}, true},
      {"all", Kinds::all, {}, true},
      {"unknown bits only", Kinds(8), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XImportOptions options{XImportOptions::CountCap::all(), c.kinds, {}};
    // The creation time is only there so the post is dated; the empty date range does not restrict
    // it.
    EXPECT_EQ(options.matches(postWith(c.media, 1700000000)), c.passes);
  }
}

TEST(XImportOptions, MatchesByYearInclusively) {
  // Midsummer noon UTC lies in the same calendar year in every time zone.
  constexpr double mid2022 = 1656676800;  // 2022-07-01 12:00:00 UTC
  struct Case {
    std::optional<int> from, to;
    std::optional<double> createdAt;
    bool passes;
  };
  // Bounds are inclusive at both ends, and from 2023 to 2021 matches nothing. An undated post
  // fails whenever either bound is set and passes only when both are open.
  const Case cases[] = {
      {2022, 2022, mid2022, true},   {2023, std::nullopt, mid2022, false}, {std::nullopt, 2021, mid2022, false},
      {2020, std::nullopt, mid2022, true}, {std::nullopt, 2022, mid2022, true}, {2023, 2021, mid2022, false},
      {2022, std::nullopt, std::nullopt, false}, {std::nullopt, 2030, std::nullopt, false},
      {std::nullopt, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    // A missing bound shows as -1 in the trace label.
    SCOPED_TRACE(testing::Message() << c.from.value_or(-1) << "..." << c.to.value_or(-1) << " dated "
                                    << c.createdAt.has_value());
    // A count cap of one is set here to show that the cap plays no part in matches.
    XImportOptions options{XImportOptions::CountCap::limited(1), Kinds::all, {c.from, c.to}};
    EXPECT_EQ(options.matches(postWith({}, c.createdAt)), c.passes);
  }
  // The year test applies only to posts that passed the kind test.
  XImportOptions imagesOf2022{XImportOptions::CountCap::all(), Kinds::image, {2022, 2022}};
  EXPECT_TRUE(imagesOf2022.matches(postWith({Kind::image}, mid2022)));
  // A video-only post fails even though its year lies in range.
  EXPECT_FALSE(imagesOf2022.matches(postWith({Kind::video}, mid2022)));
}

}  // namespace
