#pragma once
// Local wall-clock time, in the process's time zone.

#include <string>

namespace LocalTime {

// The time of day of a moment (seconds since 1970 UTC) as "HH:mm:ss.SSS": 24-hour clock, zero
// padded, milliseconds truncated.
std::string timeOfDay(double secondsSince1970);

}  // namespace LocalTime
