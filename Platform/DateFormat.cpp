#include "Platform/DateFormat.h"

#include "Platform/ByteVectors.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace DateFormat {
namespace {

constexpr double millisecondsPerSecond = 1000.0;

std::unique_ptr<icu::TimeZone> makeTimeZone(std::string_view name) {
  if (name.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  // ICU answers an unknown name with the "Etc/Unknown" zone rather than failing.
  if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
  return zone;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern, std::string_view timeZone) {
  auto zone = makeTimeZone(timeZone);
  if (!zone) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale posix("en_US_POSIX");
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  auto formatter = std::make_unique<icu::SimpleDateFormat>(text, posix, status);
  if (U_FAILURE(status)) return nullptr;
  auto* calendar = new icu::GregorianCalendar(zone.release(), posix, status);
  if (U_FAILURE(status)) {
    delete calendar;
    return nullptr;
  }
  formatter->adoptCalendar(calendar);
  formatter->setLenient(false);
  return formatter;
}

// A quick reader for the plain numeric and English-abbreviation fields that pages of saved posts
// use. ICU takes several microseconds per date, which dominates reading a large page. The quick
// reader accepts only text that is exactly in the pattern's canonical form (so ICU would read it
// the same way) and declines everything else, which then goes to ICU: results never differ.
namespace quick {

enum class Field { literal, weekday, monthName, month, day, hour, minute, second, zone, year };

struct Token {
  Field field;
  char literal = 0;
};

constexpr std::string_view weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<std::vector<Token>> compile(std::string_view pattern) {
  struct Known {
    std::string_view letters;
    Field field;
  };
  constexpr Known known[] = {{"EEE", Field::weekday}, {"MMM", Field::monthName}, {"MM", Field::month},
                             {"dd", Field::day},      {"HH", Field::hour},       {"mm", Field::minute},
                             {"ss", Field::second},   {"Z", Field::zone},        {"yyyy", Field::year}};
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == '\'') {
      // A quoted single character such as 'T'.
      if (i + 2 >= pattern.size() || pattern[i + 2] != '\'' || pattern[i + 1] == '\'') return std::nullopt;
      tokens.push_back({Field::literal, pattern[i + 1]});
      i += 3;
    } else if (!letter) {
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
      tokens.push_back({Field::literal, c});
      ++i;
    } else {
      std::size_t end = pattern.find_first_not_of(c, i);
      std::string_view run = pattern.substr(i, end == std::string_view::npos ? pattern.npos : end - i);
      auto match = std::ranges::find(known, run, &Known::letters);
      if (match == std::end(known)) return std::nullopt;
      tokens.push_back({match->field});
      i += run.size();
    }
  }
  return tokens;
}

bool digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    char c = text[at + k];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

template <std::size_t N>
bool name(std::string_view text, std::size_t& at, const std::string_view (&names)[N], int& index) {
  for (std::size_t k = 0; k < N; ++k) {
    // The first letter rules out most names without a full comparison.
    if (at < text.size() && text[at] == names[k][0] && text.substr(at, names[k].size()) == names[k]) {
      index = static_cast<int>(k);
      at += names[k].size();
      return true;
    }
  }
  return false;
}

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's days_from_civil).
inline std::int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

inline int daysInMonth(int y, int m) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// `utcZone`: the reader's zone is UTC, so a pattern without a zone field can be read here too.
std::optional<double> parse(std::string_view text, const std::vector<Token>& tokens, bool utcZone) {
  int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0, offset = 0, ignored = 0;
  bool zoned = false;
  std::size_t at = 0;
  for (const Token& token : tokens) {
    bool ok = true;
    switch (token.field) {
      case Field::literal: ok = at < text.size() && text[at++] == token.literal; break;
      case Field::weekday: ok = name(text, at, weekdays, ignored); break;
      case Field::monthName: ok = name(text, at, months, month) && (++month, true); break;
      case Field::month: ok = digits(text, at, 2, month); break;
      case Field::day: ok = digits(text, at, 2, day); break;
      case Field::hour: ok = digits(text, at, 2, hour) && hour <= 23; break;
      case Field::minute: ok = digits(text, at, 2, minute) && minute <= 59; break;
      case Field::second: ok = digits(text, at, 2, second) && second <= 59; break;
      case Field::year: ok = digits(text, at, 4, year) && year >= 1600; break;
      case Field::zone: {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
        int sign = text[at++] == '-' ? -1 : 1, hh = 0, mm = 0;
        ok = digits(text, at, 2, hh) && digits(text, at, 2, mm) && hh <= 14 && mm <= 59;
        offset = sign * (hh * 3600 + mm * 60);
        zoned = true;
        break;
      }
    }
    if (!ok) return std::nullopt;
  }
  if (at != text.size() || (!zoned && !utcZone)) return std::nullopt;
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return static_cast<double>(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset);
}

// The web date "Wed Oct 10 20:19:24 +0000 2018" (pattern "EEE MMM dd HH:mm:ss Z yyyy") read in
// straight-line code: it is read once per post of a large page, where even the token loop above
// shows. Accepts exactly what the token loop accepts for that pattern and declines the rest.
constexpr std::string_view webDatePattern = "EEE MMM dd HH:mm:ss Z yyyy";

// Three letters as one number, so that a name is found with integer compares.
constexpr std::uint32_t packed(const char* letters) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(letters[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[2])) << 16;
}

// Day or month names by a multiplicative hash into sixteen slots, each holding at most one name:
// a name is found with one multiply and one compare instead of a search that mispredicts.
struct NameTable {
  // An empty slot holds a number no three bytes pack to, so that not even "\0\0\0" is found there.
  static constexpr std::uint32_t empty = 0xFFFF'FFFF;

  std::uint32_t multiplier;
  std::array<std::uint32_t, 16> names;  // packed
  std::array<std::int8_t, 16> indexes{};

  template <std::size_t N>
  consteval NameTable(const std::string_view (&list)[N], std::uint32_t multiplier) : multiplier(multiplier) {
    names.fill(empty);
    for (std::size_t k = 0; k < N; ++k) {
      std::uint32_t name = packed(list[k].data());
      std::size_t at = slot(name);
      if (names[at] != empty) throw "two names share a slot: choose another multiplier";
      names[at] = name;
      indexes[at] = static_cast<std::int8_t>(k);
    }
  }
  constexpr std::size_t slot(std::uint32_t name) const { return (name * multiplier) >> 28; }
  // The name's index in the list, or -1.
  int find(std::uint32_t name) const {
    std::size_t at = slot(name);
    return names[at] == name ? indexes[at] : -1;
  }
};

std::optional<double> webDate(std::string_view text) {
  static constexpr NameTable weekdayNames(weekdays, 1261), monthNames(months, 26596);
  // Wed Oct 10 20:19:24 +0000 2018
  // 0   4   8  11 14 17 20    26
  if (text.size() != 30) return std::nullopt;
  const char* p = text.data();
  // Bytes 8 to 29, as two overlapping runs of sixteen, against the form: a digit wherever the form
  // has '0', the form's own character elsewhere, and either sign at 20 (checked below).
  using ByteVectors::Bytes;
  static constexpr char form[] = "Wed Oct 00 00:00:00 +0000 0000";
  auto matches = [p](std::size_t at) {
    Bytes bytes = ByteVectors::load16(p + at), expected = ByteVectors::load16(form + at);
    Bytes digitLane = expected == '0', signLane = expected == '+';
    Bytes isDigit = (bytes - '0') < 10;
    return !ByteVectors::anyLane(~((digitLane & isDigit) | (~digitLane & (bytes == expected)) | signLane));
  };
  if (!matches(8) || !matches(14) || p[3] != ' ' || p[7] != ' ' || (p[20] != '+' && p[20] != '-'))
    return std::nullopt;
  int month = monthNames.find(packed(p + 4)) + 1;
  if (weekdayNames.find(packed(p)) < 0 || month == 0) return std::nullopt;

  auto number = [p](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t k = 0; k < digits; ++k) value = value * 10 + (p[at + k] - '0');
    return value;
  };
  int day = number(8, 2), hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  int zoneHours = number(21, 2), zoneMinutes = number(23, 2), year = number(26, 4);
  // One test for every range, so that a well-formed date takes a single branch.
  if ((hour > 23) | (minute > 59) | (second > 59) | (zoneHours > 14) | (zoneMinutes > 59) | (year < 1600) |
      (day < 1) | (day > daysInMonth(year, month)))
    return std::nullopt;
  int offset = (p[20] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
  return static_cast<double>(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset);
}

}  // namespace quick

struct Reader {
  std::unique_ptr<icu::SimpleDateFormat> icu;
  std::optional<std::vector<quick::Token>> quick;
  bool utcZone = false;
};

// One reader per thread for each pattern and zone; patterns are program constants, so the table
// stays small.
const Reader& reader(std::string_view pattern, std::string_view timeZone) {
  thread_local std::unordered_map<std::string, Reader> readers;
  // Callers read many dates with one pattern in a row; the last reader is found without building
  // a key. Map entries never move, so the pointer stays good.
  thread_local const std::pair<const std::string, Reader>* last = nullptr;
  thread_local std::size_t lastPatternSize = 0;
  if (last && last->first.size() == pattern.size() + 1 + timeZone.size() && lastPatternSize == pattern.size() &&
      std::string_view(last->first).starts_with(pattern) && std::string_view(last->first).ends_with(timeZone)) {
    return last->second;
  }
  std::string key;
  key.reserve(pattern.size() + timeZone.size() + 1);
  key.append(pattern).push_back('\0');
  key.append(timeZone);
  auto found = readers.find(key);
  if (found == readers.end()) {
    Reader made{makeFormatter(pattern, timeZone), quick::compile(pattern), timeZone == utc};
    found = readers.emplace(std::move(key), std::move(made)).first;
  }
  last = &*found;
  lastPatternSize = pattern.size();
  return found->second;
}

constexpr std::string_view isoPattern = "yyyy-MM-dd'T'HH:mm:ssXXXXX";
constexpr std::string_view isoFractionalPattern = "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX";

}  // namespace

std::optional<double> parse(std::string_view text, std::string_view pattern, std::string_view timeZone) {
  // The zone in the text wins; only a zone known to be valid may skip the reader's creation.
  if (pattern.size() == quick::webDatePattern.size() && pattern == quick::webDatePattern && timeZone == utc)
    if (auto seconds = quick::webDate(text)) return seconds;
  try {
    const Reader& r = reader(pattern, timeZone);
    if (!r.icu || text.empty()) return std::nullopt;
    if (r.quick)
      if (auto seconds = quick::parse(text, *r.quick, r.utcZone)) return seconds;
    auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    UDate date = r.icu->parse(input, position);
    // Without this check ICU accepts a matching prefix and ignores whatever follows.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return date / millisecondsPerSecond;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> format(double seconds, std::string_view pattern, std::string_view timeZone) {
  if (!std::isfinite(seconds)) return std::nullopt;
  try {
    icu::SimpleDateFormat* writer = reader(pattern, timeZone).icu.get();
    if (!writer) return std::nullopt;
    icu::UnicodeString text;
    writer->format(seconds * millisecondsPerSecond, text);
    std::string out;
    return text.toUTF8String(out);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<double> parseISO8601(std::string_view text, bool fractionalSeconds) {
  if (!fractionalSeconds) return parse(text, isoPattern, utc);
  // ICU reads any number of fraction digits; the internet date-time form this reads has at most three.
  auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto digits = text.find_first_not_of("0123456789", dot + 1);
  if (digits == std::string_view::npos || digits - dot - 1 < 1 || digits - dot - 1 > 3) return std::nullopt;
  return parse(text, isoFractionalPattern, utc);
}

std::optional<std::string> formatISO8601(double seconds, bool fractionalSeconds) {
  return format(seconds, fractionalSeconds ? isoFractionalPattern : isoPattern, utc);
}

std::optional<int> currentCalendarYear(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  if (U_FAILURE(status) || !calendar) return std::nullopt;
  calendar->setTime(seconds * millisecondsPerSecond, status);
  int32_t year = calendar->get(UCAL_YEAR, status);
  if (U_FAILURE(status)) return std::nullopt;
  return year;
}

}  // namespace DateFormat
