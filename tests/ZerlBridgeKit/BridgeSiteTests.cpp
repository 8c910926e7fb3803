/*
 * Tests the site catalogue and the message model: each site's raw name, its domains, and the rule
 * for when a URL belongs to a site, plus how each message kind reports its id and site. Raw names
 * are parsed strictly, and URL ownership is decided on a parsed Platform::URL, so any text that
 * fails to parse is never owned.
 */
#include "ZerlBridgeKit/BridgeMessage.h"

#include <gtest/gtest.h>

namespace {

// Text that does not parse counts as not owned, so callers never see a parse failure separately.
bool owns(BridgeSite site, std::string_view text) {
  auto url = Platform::URL::parse(text);
  return url && BridgeSites::owns(site, *url);
}

}  // namespace

TEST(BridgeSite, RawValuesAreExactAndInDeclarationOrder) {
  std::vector<std::string_view> raw;
  for (BridgeSite site : allCases<BridgeSite>()) raw.push_back(rawValue(site));
  EXPECT_EQ(raw, (std::vector<std::string_view>{"x", "linkedin", "pinterest", "instagram", "ondesign", "dribbble",
                                                "vimeo"}));
  // Matching is exact: no change of case, no trimming, and no aliases.
  for (std::string_view text : {"X", "LinkedIn", "", " x", "twitter", "x "}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(fromRawValue<BridgeSite>(text));
  }
  EXPECT_EQ(fromRawValue<BridgeSite>("vimeo"), BridgeSite::vimeo);
  EXPECT_EQ(fromRawValue<BridgeFolder::Kind>("bookmarkFolder"), BridgeFolder::Kind::bookmarkFolder);
  EXPECT_FALSE(fromRawValue<BridgeFolder::Kind>("Board"));
}

TEST(BridgeSite, DomainsAreBareAndLowerCase) {
  std::size_t total = 0;
  for (BridgeSite site : allCases<BridgeSite>()) {
    auto domains = BridgeSites::domains(site);
    EXPECT_EQ(domains.size(), site == BridgeSite::x ? 2u : 1u);
    for (std::string_view d : domains) {
      SCOPED_TRACE(d);
      ++total;
      EXPECT_FALSE(d.starts_with("www.") || d.ends_with(".") || d.find("://") != std::string_view::npos);
      EXPECT_NE(d.find('.'), std::string_view::npos);
      for (char c : d) EXPECT_FALSE(c >= 'A' && c <= 'Z');
    }
  }
  EXPECT_EQ(total, 8u);
}

// Only `https` is accepted, and the scheme and host match regardless of case. The URL may have no
// port, not even `:443` or an empty one, and no user or password. The host must equal a domain or
// end in `.` plus that domain, which accepts `api.x.com` and `mobile.twitter.com` but rejects
// `evillinkedin.com`, `linkedin.com.evil.example` and a trailing dot. A missing host is rejected.
TEST(BridgeSite, OwnsOnlyPlainHTTPSURLsOnItsDomains) {
  struct Case {
    BridgeSite site;
    std::string_view url;
    bool owned;
  };
  const Case cases[] = {
      {BridgeSite::linkedin, "https://www.linkedin.com/my-items/saved-posts/", true},
      {BridgeSite::linkedin, "https://linkedin.com", true},
      {BridgeSite::linkedin, "HTTPS://WWW.LINKEDIN.COM/feed", true},
      {BridgeSite::linkedin, "http://www.linkedin.com/feed", false},
      {BridgeSite::linkedin, "https://www.linkedin.com:443/feed", false},
      {BridgeSite::linkedin, "https://www.linkedin.com:/feed", false},
      {BridgeSite::linkedin, "https://me@www.linkedin.com/feed", false},
      {BridgeSite::linkedin, "https://me:pw@www.linkedin.com/feed", false},
      {BridgeSite::linkedin, "https://evillinkedin.com/feed", false},
      {BridgeSite::linkedin, "https://linkedin.com.evil.example/feed", false},
      {BridgeSite::linkedin, "https://www.pinterest.com/", false},
      {BridgeSite::linkedin, "https:///feed", false},
      {BridgeSite::linkedin, "https:feed", false},
      {BridgeSite::linkedin, "/feed", false},
      {BridgeSite::x, "https://x.com/i/bookmarks", true},
      {BridgeSite::x, "https://twitter.com/i/bookmarks", true},
      {BridgeSite::x, "https://mobile.twitter.com/i/bookmarks", true},
      {BridgeSite::x, "https://api.x.com/graphql", true},
      {BridgeSite::x, "https://xx.com/", false},
      {BridgeSite::vimeo, "https://vimeo.com./", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(owns(c.site, c.url), c.owned);
  }
}

// These inputs break the parse in different ways: a space, a bad percent escape, a space in the
// scheme, an unclosed IPv6 bracket, and a port above 65535.
TEST(BridgeSite, UnparsableURLsAreNeverOwned) {
  for (std::string_view text : {"", "https://www.linkedin.com/a b", "https://www.linkedin.com/%zz", "ht tp://x.com",
                                "https://[::1/", "https://x.com:99999/"}) {
    SCOPED_TRACE(text);
    for (BridgeSite site : allCases<BridgeSite>()) EXPECT_FALSE(owns(site, text));
  }
}

// Hello and save carry no site. Page and capture take theirs from the embedded page, and the other
// kinds from their own field.
TEST(BridgeMessage, IdAndSiteOfEveryKind) {
  auto url = *Platform::URL::parse("https://www.pinterest.com/me/");
  BridgePage page{BridgeSite::pinterest, "pins", url, 200, "{}"};
  struct Case {
    BridgeMessage message;
    std::optional<BridgeSite> site;
  };
  const Case cases[] = {
      {{BridgeMessage::Hello{"h", 1, "1.0"}}, std::nullopt},
      {{BridgeMessage::Save{"s", BridgeSave{url}}}, std::nullopt},
      {{BridgeMessage::Folders{"f", BridgeSite::x, {}}}, BridgeSite::x},
      {{BridgeMessage::Page{"p", page}}, BridgeSite::pinterest},
      {{BridgeMessage::Capture{"c", page, ""}}, BridgeSite::pinterest},
      {{BridgeMessage::Membership{"m", BridgeSite::vimeo, "b1", {"a"}}}, BridgeSite::vimeo},
      {{BridgeMessage::Status{"t", BridgeSite::instagram, "done", std::nullopt}}, BridgeSite::instagram},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.id());
    EXPECT_EQ(c.message.site(), c.site);
    EXPECT_EQ(c.message.id().size(), 1u);
  }
  BridgeSave save{url};
  // A save built from a URL alone has every optional field empty.
  EXPECT_FALSE(save.pageURL || save.title || save.mediaURL || save.text);
}
