#include "Platform/URL.h"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include <random>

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

// Web addresses take a one-pass route; everything must still come out as the full RFC 3986
// grammar (here, the library behind the general route) has it: the same verdict and the same
// components, for random texts built around the characters that change the split.
TEST(URL, OnePassSplitAgreesWithTheFullGrammar) {
  constexpr std::string_view starts[] = {"http://", "HTTPS://", "h+t-t.p://", "1http://", "http:/", "http:", "", "//",
                                         "https://user:pw@", "https://a.example"};
  constexpr std::string_view alphabet = "aZ09-._~!$&'()*+,;=:@/?#%[]41 \xc3\xa9";
  std::mt19937 random(20261212);
  auto text = [&](std::string_view start) {
    std::string out(start);
    std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) out += alphabet[random() % alphabet.size()];
    return out;
  };
  auto optionalText = [](bool present, std::string_view part) {
    return present ? std::optional<std::string>(part) : std::nullopt;
  };
  auto lenientlyDecoded = [](std::string_view part) {
    auto decoded = Platform::percentDecode(part);
    return decoded ? *decoded : std::string(part);
  };
  auto portNumber = [](std::string_view digits) -> std::optional<std::uint16_t> {
    if (digits.empty() || digits.size() > 5 || std::stoul(std::string(digits)) > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(std::stoul(std::string(digits)));
  };
  int accepted = 0;
  for (int round = 0; round < 200'000; ++round) {
    std::string candidate = text(starts[random() % std::size(starts)]);
    if (candidate.empty()) continue;  // refused on purpose: an empty text names nothing
    auto ours = URL::parse(candidate);
    auto theirs = boost::urls::parse_uri_reference(candidate);
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << candidate;
    if (!ours) continue;
    ++accepted;
    const auto& v = *theirs;
    SCOPED_TRACE(candidate);
    ASSERT_EQ(ours->scheme(), optionalText(v.has_scheme() && !v.scheme().empty(), v.scheme()));
    ASSERT_EQ(ours->encodedHost(), optionalText(!v.encoded_host().empty(), v.encoded_host()));
    ASSERT_EQ(ours->user(), optionalText(v.has_userinfo(), lenientlyDecoded(v.encoded_user())));
    ASSERT_EQ(ours->password(), optionalText(v.has_password(), lenientlyDecoded(v.encoded_password())));
    ASSERT_EQ(ours->hasPort(), v.has_port());
    ASSERT_EQ(ours->port(), portNumber(v.port()));
    ASSERT_EQ(ours->encodedPath(), v.encoded_path());
    ASSERT_EQ(ours->encodedQuery(), optionalText(v.has_query(), v.encoded_query()));
    ASSERT_EQ(ours->encodedFragment(), optionalText(v.has_fragment(), v.encoded_fragment()));
  }
  EXPECT_GT(accepted, 10'000);  // the random texts reach the accepting side often enough to mean something
}
