/*
 * Tests DateFormat, which turns texts into seconds since the epoch using fixed patterns, ISO 8601
 * and a time-zone name, and does the reverse. The web-date pattern is handled by a quick reader of
 * its own. Writing the zone field as "ZZ" sends the same text through ICU instead, so most tests
 * parse each text both ways and require identical results, including the cases where both refuse
 * it. A time-zone argument applies only when the text carries no offset, but an unknown zone name
 * makes the reading fail either way.
 */
#include "Platform/DateFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Pattern used for the web-date texts throughout. It is the one the quick reader takes.
constexpr const char* postPattern = "EEE MMM dd HH:mm:ss Z yyyy";
// "ZZ" reads like "Z" but keeps the text away from the quick reader, so the two readers can be compared.
constexpr const char* postPatternThroughICU = "EEE MMM dd HH:mm:ss ZZ yyyy";

// Each case gives its text, pattern and zone, and expects either the seconds or no value.
TEST(DateFormat, ParsesFixedPatternsWhole) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* timeZone;
    std::optional<double> seconds;
  };
  // Worked offset: "Thu Feb 29 00:00:00 -0130 2024" is 1709164800 at UTC midnight, plus 5400
  // seconds for the negative offset, giving 1709170200. The 2023 leap day, hour 24, trailing text,
  // a missing zone and empty text must all be refused.
  const Case cases[] = {
      {"Wed Oct 10 20:19:24 +0000 2018", postPattern, "UTC", 1539202764},
      {"Thu Oct 10 20:19:24 +0000 2018", postPattern, "UTC", 1539202764},  // the weekday is not checked
      {"wed oct 10 20:19:24 +0000 2018", postPattern, "UTC", 1539202764},
      {"Thu Feb 29 00:00:00 -0130 2024", postPattern, "UTC", 1709170200},
      {"Fri Feb 29 00:00:00 +0000 2023", postPattern, "UTC", std::nullopt},
      {"Wed Oct 10 24:00:00 +0000 2018", postPattern, "UTC", std::nullopt},
      {"Wed Oct 10 20:19:24 +0000 2018x", postPattern, "UTC", std::nullopt},
      {"Wed Oct 10 20:19:24 2018", postPattern, "UTC", std::nullopt},
      {"", postPattern, "UTC", std::nullopt},
      {"Tue, 07 May 2024 10:00:00 +0200", "EEE, dd MMM yyyy HH:mm:ss Z", "UTC", 1715068800},
      {"2024-05-07T10:00:00", "yyyy-MM-dd'T'HH:mm:ss", "UTC", 1715076000},
      {"2024-05-07T10:00:00", "yyyy-MM-dd'T'HH:mm:ss", "Europe/Paris", 1715068800},
      {"2024-05-07T10:00:00", "yyyy-MM-dd'T'HH:mm:ss", "Not/AZone", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateFormat::parse(c.text, c.pattern, c.timeZone), c.seconds);
  }
}

TEST(DateFormat, QuickReaderAgreesWithICU) {
  // Times from before 1907 to beyond 2223, stepped by a non-whole amount so that most times carry
  // a fraction. The zones add offsets that are not whole hours.
  for (double t = -2000000000; t < 8000000000; t += 7777777.7) {
    for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns"}) {
      auto text = DateFormat::format(t, postPattern, zone);
      ASSERT_TRUE(text.has_value());
      SCOPED_TRACE(*text);
      // The text carries the zone of the format call, so no zone argument is passed.
      EXPECT_EQ(DateFormat::parse(*text, postPattern), DateFormat::parse(*text, postPatternThroughICU));
      // Formatting drops the fraction, so the reading is expected to equal floor(t). For a
      // negative t this rounds down, not toward zero.
      EXPECT_EQ(DateFormat::parse(*text, postPattern), std::floor(t));
    }
  }
}

// The web-date pattern has a reader of its own; whatever it accepts must come out as ICU reads it,
// and whatever it declines must still be decided by ICU.
TEST(DateFormat, WebDatesReadAsICUReadsThem) {
  // Edge cases for both readers: the largest and smallest offsets, the year range ends at 1600 and
  // 9999, leap days in 2000 and 2100, out-of-range fields, one-digit and non-digit fields, wrong
  // separators, surrounding spaces, and upper-case or unknown names.
  const char* const texts[] = {
      "Thu Apr 18 09:15:00 +0000 2024",
      "Sat Feb 29 23:59:59 +1400 2020",
      "Sat Feb 29 23:59:59 +1459 2020",
      "Sun Mar 01 00:00:00 -1459 2020",
      "Wed Apr 10 10:00:00 -0000 2024",
      "Mon Jan 01 00:00:00 +0000 1600",
      "Fri Dec 31 23:59:59 +0000 9999",
      "Sat Jan 01 00:00:00 +0000 1599",
      "Tue Feb 29 00:00:00 +0000 2000",
      "Mon Feb 29 00:00:00 +0000 2100",
      "Wed Apr 31 10:00:00 +0000 2024",
      "Wed Apr 00 10:00:00 +0000 2024",
      "Wed Apr 10 24:00:00 +0000 2024",
      "Wed Apr 10 23:60:00 +0000 2024",
      "Wed Apr 10 23:59:60 +0000 2024",
      "Wed Apr 10 10:00:00 +1500 2024",
      "Wed Apr 10 10:00:00 +0060 2024",
      "Wed Apr 10 10:00:00 0000 2024",
      "Wed Apr 10 10:00:00 +00:00 2024",
      "Wed Apr 10 10:00:00 +0000 24",
      "Wed Apr 1 10:00:00 +0000 2024",
      "Wed Apr 1a 10:00:00 +0000 2024",
      "Wed Apr 10 10-00-00 +0000 2024",
      "Wed Apr 10 10:00:00 +0000 2024 ",
      " Wed Apr 10 10:00:00 +0000 2024",
      "WED APR 10 10:00:00 +0000 2024",
      "Wed Foo 10 10:00:00 +0000 2024",
      "Xyz Apr 10 10:00:00 +0000 2024",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DateFormat::parse(text, postPattern), DateFormat::parse(text, postPatternThroughICU));
  }
  // Names of three zero bytes.
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes. A plain C string would end at the first one, and
  // the bytes after it would never reach the readers.
  for (const std::string& text : {"\0\0\0 Apr 10 10:00:00 +0000 2024"s, "Wed \0\0\0 10 10:00:00 +0000 2024"s}) {
    EXPECT_EQ(DateFormat::parse(text, postPattern), std::nullopt);
    EXPECT_EQ(DateFormat::parse(text, postPatternThroughICU), std::nullopt);
  }
  // The zone in the text wins, but an unknown zone name still fails the reading.
  const char* text = "Thu Apr 18 09:15:00 +0000 2024";
  // The text's +0000 is used, so the Paris argument changes nothing: 09:15 UTC on 2024-04-18 is
  // 1713431700.
  EXPECT_EQ(DateFormat::parse(text, postPattern, "Europe/Paris"), 1713431700);
  EXPECT_EQ(DateFormat::parse(text, postPattern, "Not/AZone"), std::nullopt);
}

// Every byte of well-formed dates replaced in turn by bytes that sit next to the ones the reader
// looks for, and by a few that are far off: whatever the result, it is ICU's.
TEST(DateFormat, WebDatesWithAnyOneByteChangedReadAsICUReadsThem) {
  // Each base is 30 bytes long. With 16 replacements, that gives 3 × 30 × 16 = 1440 altered texts,
  // each compared between the two readers.
  const std::string bases[] = {"Thu Apr 18 09:15:00 +0000 2024", "Sat Feb 29 23:59:59 -1400 2020",
                               "Sun Dec 31 00:00:00 +0530 1600"};
  const char replacements[] = {'/', '0', '1', '5', '9', ':', ' ', '+', '-', 'A', 'a', 'J', 'z', '\0', '\x7F', '\xC3'};
  for (const std::string& base : bases) {
    for (std::size_t at = 0; at < base.size(); ++at) {
      for (char c : replacements) {
        std::string text = base;
        text[at] = c;
        // The byte is printed as a number, because some replacements, such as zero, 0x7F and 0xC3,
        // would not show readably in the trace.
        SCOPED_TRACE(testing::Message() << "byte " << at << " of " << base << " as " << static_cast<int>(c));
        EXPECT_EQ(DateFormat::parse(text, postPattern), DateFormat::parse(text, postPatternThroughICU));
      }
    }
  }
}

// The default reading accepts only whole seconds, while the fractional reading accepts only a
// fraction, so "...00Z" gives a value in the first mode and none in the second.
TEST(DateFormat, ISO8601) {
  struct Case {
    const char* text;
    std::optional<double> whole, fractional;
  };
  const Case cases[] = {
      {"2024-05-01T12:30:00Z", 1714566600, std::nullopt},
      {"2024-05-01T14:30:00+02:00", 1714566600, std::nullopt},
      {"2024-05-01T12:30:00.5Z", std::nullopt, 1714566600.5},
      {"2024-05-01T12:30:00.250+00:00", std::nullopt, 1714566600.25},
      {"2024-05-01T12:30:00.123456Z", std::nullopt, std::nullopt},
      {"2024-05-01 12:30:00Z", std::nullopt, std::nullopt},
      {"2024-05-01T12:30:00", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateFormat::parseISO8601(c.text), c.whole);
    EXPECT_EQ(DateFormat::parseISO8601(c.text, true), c.fractional);
  }
  // Without the flag the fraction is dropped. With it, three digits are written, so .25 becomes
  // ".250".
  EXPECT_EQ(DateFormat::formatISO8601(1714566600.25), "2024-05-01T12:30:00Z");
  EXPECT_EQ(DateFormat::formatISO8601(1714566600.25, true), "2024-05-01T12:30:00.250Z");
  // Values that are not finite have no date, so formatting gives no value.
  EXPECT_EQ(DateFormat::formatISO8601(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(DateFormat, CurrentCalendarYear) {
  EXPECT_EQ(DateFormat::currentCalendarYear(1656676800), 2022);  // midsummer: the same year in every zone
  // NaN gives no year.
  EXPECT_EQ(DateFormat::currentCalendarYear(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

}  // namespace
