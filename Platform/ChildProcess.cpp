/*
 * Starts a program with pipes on its standard input and output, sends its standard error to a file
 * or /dev/null, and puts it in a process group of its own. The object owns the child's pid, the
 * write end of the input pipe and the read end of the output pipe; write, read and readToEnd use
 * those ends. terminate signals the whole group, and wait reaps the child once and keeps its
 * status, so later calls return the same value. The destructor closes both pipes before waiting,
 * so a child that reads its input to the end can finish.
 */
#include "Platform/ChildProcess.h"

#include "Platform/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::expected<ChildProcess, std::error_code> ChildProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::optional<std::map<std::string, std::string>>& environment,
    const std::optional<std::filesystem::path>& errorFile) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill us mid-write
  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps these ends out of any other program this process starts; the descriptors that
  // dup2 creates as the child's 0 and 1 do not carry the flag.
  if (::pipe2(toChild, O_CLOEXEC) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    std::error_code error(errno, std::generic_category());
    ::close(toChild[0]);
    ::close(toChild[1]);
    return std::unexpected(error);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  std::string errorPath = errorFile ? errorFile->string() : "/dev/null";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with SIGPIPE at its default, as a browser starts its hosts, whatever this
  // process ignores; otherwise a child that forgot to handle a closed pipe would look healthy here.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // A process group ID of 0 makes the child the leader of a new group numbered by its pid, which
  // is what the kill(-pid_) calls in terminate rely on.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char*> argv;
  // The arguments become argv exactly as given, so the first one is the child's argv[0]; the
  // program path is not added.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  std::vector<char*> envp;
  if (environment) {
    // envStrings is filled completely before any pointer is taken, so later growth cannot
    // invalidate the pointers in envp.
    for (const auto& [k, v] : *environment) envStrings.push_back(k + "=" + v);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
  }

  pid_t pid = 0;
  int rc =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (rc != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    // posix_spawn returns the error number rather than setting errno.
    return std::unexpected(std::error_code(rc, std::generic_category()));
  }
  return ChildProcess(pid, toChild[1], fromChild[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), input_(other.input_), output_(other.output_), status_(other.status_) {
  // Marking the moved-from object with -1 makes its destructor close nothing and wait for nothing.
  other.pid_ = -1;
  other.input_ = -1;
  other.output_ = -1;
}

ChildProcess::~ChildProcess() {
  closeInput();
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0) wait();
}

std::error_code ChildProcess::write(std::string_view bytes) { return StandardStreams::writeAll(input_, bytes); }

void ChildProcess::closeInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void ChildProcess::closeOutput() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

std::optional<std::string> ChildProcess::read(std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(output_, out.data() + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // End of file or an error before n bytes arrive gives none, and the bytes already read are
    // dropped.
    if (r <= 0) return std::nullopt;
    got += static_cast<std::size_t>(r);
  }
  return out;
}

std::string ChildProcess::readToEnd() {
  std::string out;
  char buffer[65536];
  while (true) {
    ssize_t r = ::read(output_, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(r));
  }
}

long ChildProcess::peakResidentBytes() const {
  // A reaped child no longer has a /proc entry. VmHWM is in kilobytes, so "VmHWM: 10240 kB" gives
  // 10485760 bytes; a missing line gives 0.
  if (status_ || pid_ <= 0) return 0;
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
  if (!file) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, file))
    if (std::sscanf(line, "VmHWM: %ld", &kilobytes) == 1) break;
  std::fclose(file);
  return kilobytes * 1024;
}

int ChildProcess::terminate(int graceSeconds) {
  if (status_ || pid_ <= 0) return wait();
  ::kill(-pid_, SIGTERM);
  // The loop polls every tenth of a second, so a graceSeconds of 2 allows 20 polls; a value of
  // zero or less goes straight to SIGKILL.
  for (int tenths = 0; tenths < graceSeconds * 10; ++tenths) {
    int raw = 0;
    pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // An exit gives its code, and a signal gives 128 plus its number: a child ended by SIGTERM
      // (15) reports 143.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      ::kill(-pid_, SIGKILL);  // stragglers the leader left behind
      return *status_;
    }
    ::usleep(100'000);
  }
  ::kill(-pid_, SIGKILL);
  return wait();
}

int ChildProcess::wait() {
  if (status_) return *status_;
  int raw = 0;
  // Only EINTR is retried; any other failure returns -1 and caches no status, so a later call
  // tries again.
  while (::waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return *status_;
}
