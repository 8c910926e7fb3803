/*
 * Exercises the diagnostics log: where its file lives, how each line is laid out, that lines from
 * many threads keep their order, how reading clips to the last bytes and repairs broken UTF-8, and
 * how a file past the threshold is trimmed to a marker plus a tail cut at a line boundary. All
 * tests share one log file under a private data root that a static object sets before any test
 * runs. Each test therefore first empties or rewrites that file through the helpers below.
 */
#include "ImportKit/Diag.h"

#include "Platform/FileSystem.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The log's location is fixed on first use; pointing the data root at a private folder before any
// test runs keeps this binary's log out of the shared temporary folder (and the home).
struct PrivateLogRoot {
  TemporaryDirectory folder;
  // Overwrites any inherited value so the private folder wins; the folder member is built first,
  // so its path exists when the variable is set.
  PrivateLogRoot() { ::setenv(std::string(DataRoot::environmentKey).c_str(), folder.path().c_str(), 1); }
};
// A namespace-scope object, so its constructor runs during static initialisation, before gtest
// starts any test and before the log's location is first used.
const PrivateLogRoot privateRoot;

// An empty log: every queued line written, then the file removed.
void resetLog() {
  (void)Diag::readLog(0);
  ASSERT_FALSE(FileSystem::removeFile(Diag::logFileURL()));
}

// Builds exactly size bytes of numbered lines, each well under 64 bytes, then resize cuts the last
// line off mid-way; the trim test's 64-byte bound relies on the short lines.
std::string filler(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t n = 0; text.size() < size; ++n)
    text += "old entry " + std::to_string(n) + " ..........................\n";
  text.resize(size);
  return text;
}

void writeLogFile(const std::string& content) {
  (void)Diag::readLog(0);
  ASSERT_FALSE(FileSystem::writeFileAtomically(Diag::logFileURL(), content));
}

std::string fileContent() {
  (void)Diag::readLog(0);
  // An unreadable file yields a sentinel that no expectation matches.
  return FileSystem::readFile(Diag::logFileURL()).value_or("<unreadable>");
}

}  // namespace

TEST(Diag, LogsIntoTheDataRootChosenByTheGuards) {
  // With no arguments the path comes from the environment variable that privateRoot set.
  EXPECT_EQ(Diag::logFileURL(), FileSystem::standardized(privateRoot.folder.path()) / "diagnostics.log");

  const fs::path home = "/home/someone", temporary = "/tmp/t";
  const auto key = std::string(DataRoot::environmentKey);
  struct Case {
    DataRoot::Resolution resolution;
    fs::path file;
  };
  // Each resolution is passed to logFileURL with "/tmp/t" as the temporary folder: no override
  // puts the log under the home, an absolute override is used with its trailing slash dropped, and
  // the relative override and the fourth resolution fall back to a refused-root folder inside the
  // temporary folder.
  const Case cases[] = {
      {DataRoot::resolve({}, home, false, false), "/home/someone/Library/Application Support/Ostrel/diagnostics.log"},
      {DataRoot::resolve({{key, "/data/root/"}}, home, true, false), "/data/root/diagnostics.log"},
      {DataRoot::resolve({{key, "data/root"}}, home, false, false),
       "/tmp/t/ZerlDiagnostics-refused-root/diagnostics.log"},
      {DataRoot::resolve({}, home, true, false), "/tmp/t/ZerlDiagnostics-refused-root/diagnostics.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    EXPECT_EQ(Diag::logFileURL(c.resolution, temporary), c.file);
  }
}

TEST(Diag, LineIsLocalTimeTwoSpacesMessageLineFeed) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 14;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 3;
  local.tm_isdst = -1;
  // mktime reads the fields as local time, and the extra 0.042 seconds gives the millisecond field
  // 042.
  const double moment = static_cast<double>(std::mktime(&local)) + 0.042;
  EXPECT_EQ(Diag::line("chromium: 12 bookmarks", moment), "09:05:03.042  chromium: 12 bookmarks\n");
  // 0.042 + 0.9999 = 1.0419 seconds past 09:05:03, so the line shows 09:05:04 and milliseconds
  // truncate to 041 rather than round; a line feed inside the message is kept as is.
  EXPECT_EQ(Diag::line("two\nlines", moment + 0.9999), "09:05:04.041  two\nlines\n");
}

TEST(Diag, FirstLogCreatesTheFileWithOneLine) {
  resetLog();
  Diag::log("first");
  std::string content = Diag::readLog(1000);
  // Twelve bytes of HH:MM:SS.mmm, two spaces, five for "first" and one line feed: 20 bytes.
  ASSERT_EQ(content.size(), 12 + 2 + 5 + 1) << content;
  EXPECT_EQ(content.substr(2, 1) + content.substr(5, 1) + content.substr(8, 1), "::.");
  EXPECT_EQ(content.substr(12), "  first\n");
}

TEST(Diag, LinesArriveInCallOrderFromEveryThread) {
  resetLog();
  constexpr int threads = 4, perThread = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) Diag::log("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& worker : workers) worker.join();

  std::string content = Diag::readLog(SIZE_MAX);
  std::vector<int> next(threads, 0);
  std::size_t start = 0, lines = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    // Skips the 14 bytes of timestamp and spaces to reach the message.
    std::string message = content.substr(start + 14, end - start - 14);
    // Offset 7 is the digit after "thread "; reading one digit works only while threads stays
    // below 10.
    int t = message[7] - '0';
    ASSERT_TRUE(t >= 0 && t < threads) << message;
    // Each thread's lines must appear in the order it logged them; lines of different threads may
    // interleave.
    EXPECT_EQ(message, "thread " + std::to_string(t) + " line " + std::to_string(next[t]));
    ++next[t];
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, std::size_t{threads * perThread});
}

TEST(Diag, ReadLogKeepsTheLastBytesAndRepairsACutCharacter) {
  resetLog();
  Diag::log("caf\u00e9");
  const std::string whole = fileContent();
  struct Case {
    std::size_t maxBytes;
    std::string expected;
  };
  const Case cases[] = {
      {0, ""},
      {1, "\n"},
      {2, "\u00e9\n"},
      {3, "\u00e9\n"},
      {whole.size(), whole},
      {whole.size() * 10, whole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxBytes);
    // The last two bytes are the second byte of the two-byte UTF-8 "é" and the line feed, so the
    // cut byte becomes U+FFFD; three bytes keep the whole character.
    std::string expected = c.maxBytes == 2 ? "\uFFFD\n" : c.expected;
    EXPECT_EQ(Diag::readLog(c.maxBytes), expected);
  }
  writeLogFile(std::string("ok \xC3\x28 \xE2\x82 \xF0\x9F\x98 \xFF end\n"));
  // Each broken sequence becomes one U+FFFD, while the valid bytes next to it are kept.
  EXPECT_EQ(Diag::readLog(SIZE_MAX), "ok \uFFFD( \uFFFD \uFFFD \uFFFD end\n");
  resetLog();
  // A missing file reads as empty.
  EXPECT_EQ(Diag::readLog(100), "");
}

TEST(Diag, AFilePastTheThresholdIsTrimmedToALineBoundary) {
  const std::string old = filler(Diag::trimThreshold + 100);
  writeLogFile(old);
  Diag::log("after");
  const std::string content = Diag::readLog(SIZE_MAX);

  ASSERT_TRUE(content.starts_with(Diag::trimMarker)) << content.substr(0, 80);
  EXPECT_EQ(Diag::trimMarker.size(), 32u);
  const std::string kept = content.substr(Diag::trimMarker.size());
  // The tail begins after the first line feed of the last keptTail bytes; with filler lines under
  // 64 bytes, fewer than 64 bytes are dropped there.
  EXPECT_LE(kept.size(), Diag::keptTail);
  EXPECT_GT(kept.size(), Diag::keptTail - 64);
  // Rebuilds the untrimmed log, old content plus the new line, whose length does not depend on the
  // time; kept must be its suffix, preceded by a line feed.
  const std::string all = old + kept.substr(kept.size() - Diag::line("after", 0).size());
  ASSERT_TRUE(all.ends_with(kept));
  EXPECT_EQ(all[all.size() - kept.size() - 1], '\n');
  EXPECT_TRUE(kept.ends_with("  after\n"));
}

TEST(Diag, TheAppendThatCrossesTheThresholdDoesNotTrimTheNextDoes) {
  const std::string old = filler(Diag::trimThreshold);
  writeLogFile(old);
  Diag::log("crossing");
  // A file at exactly the threshold is not trimmed; it only grows by 14 bytes of timestamp and
  // spaces plus 9 for "crossing\n", and the next log trims it.
  EXPECT_EQ(fileContent().size(), old.size() + 14 + 9);
  Diag::log("next");
  const std::string content = fileContent();
  EXPECT_TRUE(content.starts_with(Diag::trimMarker));
  EXPECT_LE(content.size(), Diag::trimMarker.size() + Diag::keptTail);
  EXPECT_TRUE(content.ends_with("  next\n"));
}

TEST(Diag, WithoutAUsableLineFeedTheTrimKeepsExactlyTheTail) {
  const std::string old(Diag::trimThreshold + 1, 'a');
  writeLogFile(old);
  Diag::log("x");
  const std::string content = fileContent();
  ASSERT_EQ(content.size(), Diag::trimMarker.size() + Diag::keptTail);
  EXPECT_TRUE(content.starts_with(Diag::trimMarker));
  // The only line feed in the last mebibyte is its final byte, so nothing is cut after it.
  EXPECT_EQ(content.substr(Diag::trimMarker.size(), Diag::keptTail - 16), std::string(Diag::keptTail - 16, 'a'));
  EXPECT_TRUE(content.ends_with("  x\n"));
}

TEST(Diag, TailStartsAfterTheFirstLineFeedWhenSomethingFollowsIt) {
  struct Case {
    std::string data;
    std::size_t keeping;
    std::string expected;
  };
  // For "aaaa\nbb\ncc\n" keeping 6, the last six bytes are "bb\ncc\n"; its first line feed is
  // followed by "cc\n", which is returned. Data that fits in keeping, or whose only line feed is
  // the final byte, is returned uncut.
  const Case cases[] = {
      {"short\n", 6, "short\n"},
      {"short\n", 100, "short\n"},
      {"aaaa\nbb\ncc\n", 7, "bb\ncc\n"},
      {"aaaa\nbb\ncc\n", 6, "cc\n"},
      {"aaaaaaaaaa", 4, "aaaa"},
      {"aaaaaaaaa\n", 4, "aaa\n"},
      {"aaaaa\nbbb", 4, "bbb"},
      {"aaaa\nbbbb", 5, "bbbb"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data) + " keeping " + std::to_string(c.keeping));
    EXPECT_EQ(Diag::tail(c.data, c.keeping), c.expected);
  }
}

TEST(Diag, TestProcessRefusalIsLogged) {
  resetLog();
  // refuses answers true and logs a "test process: refused" line naming the action.
  EXPECT_TRUE(TestProcess::refuses("writing the owner's snapshot"));
  EXPECT_TRUE(Diag::readLog(SIZE_MAX).ends_with("  test process: refused writing the owner's snapshot\n"));
}
