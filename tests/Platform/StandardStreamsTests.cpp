#include "Platform/StandardStreams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool sameFile(int fd, const struct stat& expected) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_dev == expected.st_dev && info.st_ino == expected.st_ino &&
         info.st_rdev == expected.st_rdev;
}

}  // namespace

TEST(StandardStreams, TakingStandardOutputLeavesNoStandardDescriptorFree) {
  // Runs in a child process, since it rearranges the process's own descriptors. Each failed check
  // sets one bit of the exit status.
  struct Case {
    std::string name;
    std::vector<int> closedAtStart;
  };
  const Case cases[] = {
      {"all open", {}},
      {"standard error closed", {STDERR_FILENO}},
      {"standard input closed", {STDIN_FILENO}},
      {"input and error closed", {STDIN_FILENO, STDERR_FILENO}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int channelPipe[2];
    ASSERT_EQ(::pipe(channelPipe), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(channelPipe[1], STDOUT_FILENO);
      ::close(channelPipe[0]);
      ::close(channelPipe[1]);
      struct stat output {}, null {};
      ::fstat(STDOUT_FILENO, &output);
      ::stat("/dev/null", &null);
      for (int fd : c.closedAtStart) ::close(fd);

      int channel = StandardStreams::takeStandardOutput();
      int failures = 0;
      if (channel <= STDERR_FILENO || !sameFile(channel, output)) failures |= 1;
      if (!sameFile(STDOUT_FILENO, null) || !sameFile(STDERR_FILENO, null)) failures |= 2;
      // A file opened now (an inbox file, say) must not take a standard descriptor's number.
      int probe = ::open("/dev/null", O_RDONLY);
      if (probe <= STDERR_FILENO) failures |= 4;
      if (StandardStreams::writeAll(channel, "frame")) failures |= 8;
      ::_exit(failures);
    }
    ::close(channelPipe[1]);
    char received[16] = {};
    ssize_t n = ::read(channelPipe[0], received, sizeof received);
    ::close(channelPipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::string(received, n > 0 ? static_cast<std::size_t>(n) : 0), "frame");
  }
}

TEST(StandardStreams, WriteAllWaitsOnANonBlockingDescriptorThatIsFull) {
  // A peer may hand over its pipe in non-blocking mode; a full pipe is then EAGAIN, not the end.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  const std::string data(1 << 20, 'z');  // far more than a pipe holds
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the writer fill the pipe first
    char buffer[65536];
    while (received.size() < data.size()) {
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0) break;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_FALSE(StandardStreams::writeAll(fds[1], data));
  reader.join();
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(received.size(), data.size());
}
