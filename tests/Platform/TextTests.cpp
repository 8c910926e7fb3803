#include "Platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, CountsAndCutsUserPerceivedCharacters) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
  const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                                           // 🇩🇪
  const std::string combining = "e\xCC\x81";                                                             // é as e + ◌́
  struct Case {
    std::string text;
    std::size_t count;
    std::size_t limit;
    std::string prefix;
  };
  const Case cases[] = {
      {"", 0, 3, ""},
      {"abc", 3, 2, "ab"},
      {"abc", 3, 5, "abc"},
      {family + "x", 2, 1, family},
      {flag + flag, 2, 1, flag},
      {combining + "z", 2, 1, combining},
      {"a\r\nb", 3, 2, "a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::characterCount(c.text), c.count);
    EXPECT_EQ(Text::prefix(c.text, c.limit), c.prefix);
  }
}

TEST(Text, TrimsWhiteSpaceAndLineBreaksOnly) {
  struct Case {
    std::string text, trimmed;
  };
  const Case cases[] = {
      {"  a b \n", "a b"},
      {"\t\r\n\v\f", ""},
      {"\xC2\xA0x\xE2\x80\xA8", "x"},          // no-break space, line separator
      {"\xE3\x80\x80y\xC2\x85", "y"},          // ideographic space, next line
      {"\xE2\x80\x8Bz", "\xE2\x80\x8Bz"},      // zero-width space is not white space
      {"é", "é"},
      {" \xC2\xA0\t\xE3\x80\x80 b c\xE3\x80\x80 \xC2\x85\n", "b c"},  // ASCII and other spaces taking turns
      {" \xC2\xA0 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::trimmed(c.text), c.trimmed);
  }
}

TEST(Text, LowercasingIsFullUnicode) {
  EXPECT_EQ(Text::lowercased("X-CSRF-Token"), "x-csrf-token");
  EXPECT_EQ(Text::lowercased("ÉCOLE"), "école");
  EXPECT_EQ(Text::lowercased("CO\xE2\x84\xAAIE"), "cokie");  // Kelvin sign
  EXPECT_EQ(Text::lowercased("\xC4\xB0"), "i\xCC\x87");      // İ
}

TEST(Text, CanonicalEquivalence) {
  EXPECT_TRUE(Text::canonicallyEquivalent("caf\xC3\xA9", "cafe\xCC\x81"));
  EXPECT_FALSE(Text::canonicallyEquivalent("cafe", "caf\xC3\xA9"));
  EXPECT_FALSE(Text::canonicallyEquivalent("\xEF\xAC\x81", "fi"));  // compatibility only
}
