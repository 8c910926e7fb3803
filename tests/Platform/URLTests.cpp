#include "Platform/URL.h"

#include <gtest/gtest.h>

using Platform::URL;

TEST(URL, ParseAcceptsURIReferencesAndRejectsTheRest) {
  for (std::string_view good : {"https://a.example/p?q#f", "mailto:x@y.z", "/relative/path", "a.example",
                                "https://a.example:99999/", "HTTPS://A.EXAMPLE"}) {
    SCOPED_TRACE(good);
    ASSERT_TRUE(URL::parse(good));
    EXPECT_EQ(URL::parse(good)->absoluteString(), good);
  }
  for (std::string_view bad : {"", "https://a b.example/", "https://a.example/%zz", "https://a.example/é",
                               "https://[::1/", "ht tp://a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(URL::parse(bad));
  }
}

TEST(URL, Components) {
  auto url = *URL::parse("HTTPS://us%65r:p%40ss@Www.Example.COM:8443/a%20b/c?x=1&y#frag");
  EXPECT_EQ(url.scheme(), "HTTPS");
  EXPECT_EQ(url.user(), "user");
  EXPECT_EQ(url.password(), "p@ss");
  EXPECT_EQ(url.host(), "Www.Example.COM");
  EXPECT_TRUE(url.hasPort());
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.encodedPath(), "/a%20b/c");
  EXPECT_EQ(url.path(), "/a b/c");
  EXPECT_EQ(url.encodedQuery(), "x=1&y");
  EXPECT_EQ(url.encodedFragment(), "frag");

  auto bare = *URL::parse("https://example.com");
  EXPECT_FALSE(bare.user() || bare.password() || bare.hasPort() || bare.encodedQuery() || bare.encodedFragment());
  EXPECT_FALSE(URL::parse("https:///path")->host());
  EXPECT_FALSE(URL::parse("https://a.example:99999/")->port());  // not wrapped around
  EXPECT_TRUE(URL::parse("https://a.example:/")->hasPort());
}

TEST(URL, QueryItemsDecodeButRebuildKeepsTheirEncoding) {
  auto url = *URL::parse("https://a.example/p?a=1%2B1&b=x+y&flag&=v&c=%E2%9C%93#f");
  auto items = url.queryItems();
  ASSERT_TRUE(items);
  EXPECT_EQ(*items, (std::vector<URL::QueryItem>{
                        {"a", "1+1"}, {"b", "x+y"}, {"flag", std::nullopt}, {"", "v"}, {"c", "✓"}}));
  auto encoded = *url.encodedQueryItems();
  EXPECT_EQ(encoded[0], (URL::QueryItem{"a", "1%2B1"}));

  std::vector<URL::QueryItem> kept{encoded[0], encoded[4]};
  EXPECT_EQ(url.withEncodedQueryItems(kept).absoluteString(), "https://a.example/p?a=1%2B1&c=%E2%9C%93#f");
  EXPECT_EQ(url.withEncodedQueryItems(std::nullopt).absoluteString(), "https://a.example/p#f");
  EXPECT_FALSE(URL::parse("https://a.example/")->queryItems());
}

TEST(URL, PercentCoding) {
  auto unreserved = [](char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  };
  EXPECT_EQ(Platform::percentEncode("a b/é~", unreserved), "a%20b%2F%C3%A9~");
  EXPECT_FALSE(Platform::percentEncode("\xFF", unreserved));
  EXPECT_EQ(Platform::percentDecode("a%20b%2f%C3%A9+"), "a b/é+");
  for (std::string_view bad : {"%", "%2", "%zz", "%FF"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Platform::percentDecode(bad));
  }
}
