/*
 * Checks, one table of inputs and expected outputs per function, how post text has its HTML
 * entities decoded and how a post's author name or handle is worked out from its source, link and
 * title.
 */
#include "ImportKit/PostText.h"

#include <gtest/gtest.h>

namespace {

// Only lower-case named forms with their semicolon, &#39; and &nbsp; are decoded, and &amp; is
// handled after the rest, so "&amp;lt;" gives "&lt;" and not "<". Upper-case, other numeric, hex
// and unknown forms, and forms missing their semicolon, pass through unchanged.
TEST(HTMLEntities, DecodesTheTableThenAmpersandOnce) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  const Case cases[] = {
      {"no ampersand &lt here; <b>&gt", "no ampersand &lt here; <b>&gt"},
      {"a &lt;b&gt; &amp; c", "a <b> & c"},
      {"&quot;quoted&quot; &#39;single&#39; &apos;apos&apos;", "\"quoted\" 'single' 'apos'"},
      {"non&nbsp;breaking", "non breaking"},
      {"&amp;lt; stays encoded once", "&lt; stays encoded once"},
      {"&amp;amp;", "&amp;"},
      {"&AMP; &Lt; &#38; &#x3C; &eacute;", "&AMP; &Lt; &#38; &#x3C; &eacute;"},
      {"&&lt;;&", "&<;&"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HTMLEntities::decode(c.text), c.decoded);
  }
}

// The source must be exactly "x", and the host is not checked. The first non-empty path segment is
// percent-decoded (%5F becomes an underscore) and gets an "@" in front. A link with no scheme or
// no path gives no handle.
TEST(PostAuthor, XHandleComesFromTheFirstPathComponent) {
  struct Case {
    const char* source;
    const char* url;
    std::optional<std::string> handle;
  };
  const Case cases[] = {
      {"x", "https://x.com/miracast/status/1781020304050607081", "@miracast"},
      {"x", "https://example.org/theo_lq", "@theo_lq"},
      {"x", "https://x.com/theo%5Flq/status/1", "@theo_lq"},
      {"x", "https://x.com//miracast/", "@miracast"},
      {"x", "https://x.com/", std::nullopt},
      {"x", "https://x.com", std::nullopt},
      {"x", "not a link", std::nullopt},
      {"x", "miracast/status/1", std::nullopt},
      {"X", "https://x.com/miracast/status/1", std::nullopt},
      {"linkedin", "https://x.com/miracast/status/1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.url);
    EXPECT_EQ(PostAuthor::xHandle(c.source, c.url), c.handle);
  }
}

// For "x" the handle is used and the title is ignored. For "linkedin" the title is the name unless
// it is empty. Other sources give no name.
TEST(PostAuthor, NameBySource) {
  struct Case {
    const char* source;
    const char* url;
    const char* title;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"x", "https://x.com/junopark/status/1", "Year-end reading list", "@junopark"},
      {"x", "https://x.com/", "Title", std::nullopt},
      {"linkedin", "https://www.linkedin.com/feed/update/urn:li:activity:1/", "Amara Osei", "Amara Osei"},
      {"linkedin", "https://www.linkedin.com/feed/update/urn:li:activity:1/", "", std::nullopt},
      {"pinterest", "https://www.pinterest.com/pin/1/", "Moodboard", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(PostAuthor::name(c.source, c.url, c.title), c.name);
  }
}

}  // namespace
