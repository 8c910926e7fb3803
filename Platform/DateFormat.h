#pragma once
// Dates as text, over ICU. Times are seconds since 1970-01-01 00:00:00 UTC.
//
// Fixed patterns use the ICU/Unicode date field symbols ("EEE MMM dd HH:mm:ss Z yyyy") and are read
// and written in the "en_US_POSIX" locale with the Gregorian calendar, so English day and month
// abbreviations work whatever the user's settings. Reading is strict: the whole text must match
// the pattern, and field values out of range fail. ICU formatters are not thread-safe, so each
// thread keeps its own, created on first use per pattern and zone; every function here may be
// called from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace DateFormat {

inline constexpr std::string_view utc = "UTC";
inline constexpr std::string_view currentTimeZone = "";  // the user's time zone

// Reads `text` with `pattern`. A zone written in the text (pattern letters Z, X, x, z, O) wins;
// otherwise `timeZone` applies (an Olson name such as "Europe/Paris", "UTC", or currentTimeZone).
// None when the text does not match as a whole.
std::optional<double> parse(std::string_view text, std::string_view pattern, std::string_view timeZone = utc);

// Writes a time with `pattern` in `timeZone`; none when the time is not finite or the zone is unknown.
std::optional<std::string> format(double seconds, std::string_view pattern, std::string_view timeZone = utc);

// ISO 8601 internet date-time: "2024-05-01T12:30:00Z" or "2024-05-01T14:30:00+02:00". With
// `fractionalSeconds`, a fraction of one to three digits after the seconds is required
// ("2024-05-01T12:30:00.250Z"); without it, a fraction fails.
std::optional<double> parseISO8601(std::string_view text, bool fractionalSeconds = false);
// Writes UTC with "Z"; with `fractionalSeconds` also milliseconds.
std::optional<std::string> formatISO8601(double seconds, bool fractionalSeconds = false);

// The calendar year of a time in the user's current calendar and time zone, read at each call.
std::optional<int> currentCalendarYear(double seconds);

}  // namespace DateFormat
