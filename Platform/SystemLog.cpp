#include "Platform/SystemLog.h"

#include <mutex>
#include <syslog.h>

namespace Platform {
namespace {

// openlog keeps the pointer it is given, so the identity of the first log opened stays alive for
// the process.
void openOnce(const std::string& identity) {
  static std::once_flag once;
  std::call_once(once, [&] {
    static const std::string kept = identity;
    ::openlog(kept.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
  });
}

}  // namespace

SystemLog::SystemLog(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {
  openOnce(subsystem_);
}

void SystemLog::log(std::string_view message) const {
  std::string line = category_ + ": ";
  line.append(message);
  ::syslog(LOG_NOTICE, "%s", line.c_str());
}

}  // namespace Platform
