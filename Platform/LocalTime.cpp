#include "Platform/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace LocalTime {

std::string timeOfDay(double secondsSince1970) {
  // Rounded to the microsecond first, so that a moment stored as 9.042 that the double holds as
  // 9.04199999 still shows .042; beyond that the milliseconds are truncated.
  constexpr double limit = 9.0e15;  // microseconds, well inside both int64 and exact doubles
  double micros = std::isfinite(secondsSince1970) ? std::round(secondsSince1970 * 1e6) : 0;
  long long total = static_cast<long long>(std::clamp(micros, -limit, limit));
  long long wholeSeconds = total / 1'000'000, remainder = total % 1'000'000;
  if (remainder < 0) {
    remainder += 1'000'000;
    --wholeSeconds;
  }
  int milliseconds = static_cast<int>(remainder / 1000);
  std::time_t seconds = static_cast<std::time_t>(wholeSeconds);
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) local = std::tm{};
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
  return text;
}

}  // namespace LocalTime
