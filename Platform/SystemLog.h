#pragma once
// The system log. On Linux this is syslog: the identity is the subsystem, and the category leads
// each message ("category: message"), since syslog has no field for it.

#include <string>
#include <string_view>

namespace Platform {

class SystemLog {
 public:
  SystemLog(std::string subsystem, std::string category);
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;

  // Sends message at the default level, unredacted. Thread-safe; never fails visibly.
  void log(std::string_view message) const;

 private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace Platform
