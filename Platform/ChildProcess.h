#pragma once
// A child process whose standard input and output are pipes held by the parent: used to talk to the
// bridge the way a browser does.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class ChildProcess {
 public:
  // Starts program with arguments (argv[0] is the program path) in a process group of its own, with
  // SIGPIPE at its default action.
  // When environment is given it replaces the inherited one. The child's standard error goes to
  // errorFile when given (created or truncated), else to /dev/null.
  static std::expected<ChildProcess, std::error_code> start(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const std::optional<std::map<std::string, std::string>>& environment = std::nullopt,
      const std::optional<std::filesystem::path>& errorFile = std::nullopt);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();  // closes the pipes and waits for the child

  // Writes all of bytes to the child's standard input.
  std::error_code write(std::string_view bytes);
  // Closes the child's standard input, so it sees end of input.
  void closeInput();
  // Closes our end of the child's standard output, as a reader that goes away does: the child's
  // next write fails (EPIPE, or SIGPIPE when it does not ignore that signal).
  void closeOutput();
  // Reads exactly n bytes of the child's output; none at end of output before n bytes.
  std::optional<std::string> read(std::size_t n);
  // Everything the child writes until it closes its output.
  std::string readToEnd();
  // Waits for the child to end; its exit status, or 128 + signal number when a signal ended it.
  int wait();
  // Ends the child and everything it started (its process group): SIGTERM, then SIGKILL when the
  // group has not ended within the grace period. Returns what wait() returns.
  int terminate(int graceSeconds = 5);
  // The running child's peak resident memory so far, in bytes; 0 once it has ended. (What the
  // kernel reports after the end would include the parent's memory from before the child started.)
  long peakResidentBytes() const;

 private:
  ChildProcess(int pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
  int pid_;
  int input_;
  int output_;
  std::optional<int> status_;
};
