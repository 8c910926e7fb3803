/*
 * Tests InboxWriter, which stores message data as single JSON files under `<root>/Inbox` and
 * creates folders only when it first writes. Each file name is a 13-digit millisecond time, a
 * 6-digit sequence number, the kind and an 8-digit hexadecimal tag, with `.json` at the end. The
 * sequence counter belongs to the writer and is shared by every site, kind and thread. Failures
 * are injected through FileSystem faults, which TearDown clears so they cannot leak into later
 * tests.
 */
#include "ZerlBridgeKit/InboxWriter.h"

#include "Platform/FileSystem.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Keeps only the permission and special bits of `st_mode`, so the result can be compared with 0600
// or 0700.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Sorted so the result can be compared regardless of listing order. A folder that cannot be listed
// yields an empty vector.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (auto listed = FileSystem::listDirectory(folder))
    for (const auto& name : *listed) names.push_back(name.string());
  std::ranges::sort(names);
  return names;
}

// The placeholder makes a failed read compare unequal to any real content.
std::string contentsOf(const fs::path& path) { return FileSystem::readFile(path).value_or("<unreadable>"); }

class InboxWriterTest : public ::testing::Test {
 protected:
  void TearDown() override { FileSystem::clearFaults(); }

  TemporaryDirectory home;
  fs::path root = home.path() / "Library" / "Application Support" / "Zerl";
};

// Construction only records paths; the folders are created at the first write.
TEST_F(InboxWriterTest, RootAndInboxAndNothingTouchedAtCreation) {
  InboxWriter writer(root);
  EXPECT_EQ(writer.root(), root);
  EXPECT_EQ(writer.inbox(), root / "Inbox");
  EXPECT_FALSE(FileSystem::exists(root));
}

TEST_F(InboxWriterTest, FilesLandInTheirKindsFoldersWithSequencedNames) {
  // 2024-06-11 12:34:56.789 UTC; a pinned clock makes the time field exact.
  InboxWriter writer(root, [] { return 1718109296.7891; });
  struct Case {
    std::optional<BridgeSite> site;  // none: a save
    std::string kind;
    fs::path folder;
    std::string data;
  };
  const Case cases[] = {
      {BridgeSite::x, "capture", root / "Inbox" / "captures" / "x", R"({"type":"capture"})"},
      {BridgeSite::x, "page", root / "Inbox" / "x", R"({"type":"page"})"},
      {std::nullopt, "save", root / "Inbox" / "saves", R"({"url":"https://a.com/é"})"},
      {BridgeSite::linkedin, "folders", root / "Inbox" / "linkedin", ""},
      {BridgeSite::linkedin, "membership", root / "Inbox" / "linkedin", "m"},
      {BridgeSite::pinterest, "status", root / "Inbox" / "pinterest", "s"},
  };
  int sequence = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // The sequence number counts writes across all folders, so it rises from 1 to 6 through the
    // cases. The pinned time of 1718109296.7891 seconds gives the 13-digit field `1718109296789`.
    auto written = c.site ? writer.write(c.data, *c.site, c.kind) : writer.writeSave(c.data);
    ASSERT_TRUE(written) << written.error().message();
    ++sequence;
    EXPECT_EQ(written->parent_path(), c.folder);
    char expectedPrefix[64];
    std::snprintf(expectedPrefix, sizeof expectedPrefix, "1718109296789-%06d-%s-", sequence, c.kind.c_str());
    std::string name = written->filename().string();
    EXPECT_TRUE(name.starts_with(expectedPrefix)) << name;
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{13}-\d{6}-[a-z]+-[0-9a-f]{8}\.json)"))) << name;
    EXPECT_EQ(contentsOf(*written), c.data);
    EXPECT_EQ(modeOf(*written), 0600u);
  }
  // Every folder the writer creates, at each level, is mode 0700.
  for (const fs::path& folder : {root, root / "Inbox", root / "Inbox" / "captures", root / "Inbox" / "captures" / "x",
                                 root / "Inbox" / "saves", root / "Inbox" / "linkedin"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
  }
  EXPECT_EQ(namesIn(root / "Inbox"), (std::vector<std::string>{"captures", "linkedin", "pinterest", "saves", "x"}));
  EXPECT_EQ(namesIn(root / "Inbox" / "linkedin").size(), 2u);
}

TEST_F(InboxWriterTest, NamesSortByTimeThenSequenceAndTagsDiffer) {
  // The clock reads 1.0015 at the first write, which gives 1001 ms, padded to `0000000001001`. It
  // moves ahead every fourth write, so names sort by time first and then by sequence.
  double now = 1.0;  // a clock near the epoch still gives 13 digits
  InboxWriter writer(root, [&] { return now; });
  std::vector<std::string> names;
  std::set<std::string> tags;
  for (int i = 0; i < 12; ++i) {
    if (i % 4 == 0) now += 0.0015;
    auto written = writer.writeSave("{}");
    ASSERT_TRUE(written);
    names.push_back(written->filename().string());
    // The tag is the 8 characters just before `.json`, and all 12 tags differ.
    tags.insert(names.back().substr(names.back().size() - 13, 8));
  }
  EXPECT_TRUE(names.front().starts_with("0000000001001-000001-save-")) << names.front();
  EXPECT_TRUE(std::ranges::is_sorted(names));
  EXPECT_EQ(tags.size(), names.size());
  EXPECT_EQ(namesIn(root / "Inbox" / "saves"), [&] { auto sorted = names; std::ranges::sort(sorted); return sorted; }());
}

TEST_F(InboxWriterTest, EachThreadGetsUniqueSequenceNumbers) {
  InboxWriter writer(root);
  constexpr int threads = 4, perThread = 25;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < perThread; ++i) ASSERT_TRUE(writer.write("{}", BridgeSite::vimeo, "page"));
    });
  for (auto& worker : workers) worker.join();
  std::set<std::string> sequences;
  // The sequence field starts at offset 14, after the 13 time digits and a dash. With 4 threads
  // writing 25 files each, there are 100 distinct numbers and the highest is `000100`.
  for (const auto& name : namesIn(root / "Inbox" / "vimeo")) sequences.insert(name.substr(14, 6));
  EXPECT_EQ(sequences.size(), std::size_t{threads * perThread});
  EXPECT_EQ(*sequences.rbegin(), "000100");
}

TEST_F(InboxWriterTest, FailedFolderCreationUsesNoSequenceNumber) {
  InboxWriter writer(root);
  // The folder cannot be made, so the write fails before taking a number, and the next successful
  // write still gets `000001`.
  FileSystem::injectFault(FileSystem::Operation::createDirectory, std::make_error_code(std::errc::read_only_file_system));
  auto failed = writer.writeSave("{}");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::make_error_code(std::errc::read_only_file_system));

  auto written = writer.writeSave("{}");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->filename().string().substr(14, 6), "000001");
}

TEST_F(InboxWriterTest, FailedWriteLeavesNoFileAndKeepsItsSequenceNumberUsed) {
  struct Case {
    FileSystem::Operation operation;
    const char* name;
  };
  const Case cases[] = {
      {FileSystem::Operation::createTemporary, "create temporary"},
      {FileSystem::Operation::write, "write"},
      {FileSystem::Operation::sync, "sync"},
      {FileSystem::Operation::rename, "rename"},
      {FileSystem::Operation::syncFolder, "flushing the folder after the rename"},
  };
  InboxWriter writer(root);
  int used = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileSystem::injectFault(c.operation, std::make_error_code(std::errc::no_space_on_device));
    auto failed = writer.write(R"({"big":"data"})", BridgeSite::instagram, "status");
    // Each failure after the folder exists uses up a number. After five failures the next write
    // gets `000006`.
    ++used;
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::make_error_code(std::errc::no_space_on_device));
    // Neither the final name nor a hidden temporary file is left behind.
    EXPECT_EQ(namesIn(root / "Inbox" / "instagram"), std::vector<std::string>{});
  }
  auto written = writer.write("{}", BridgeSite::instagram, "status");
  ASSERT_TRUE(written);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%06d", used + 1);
  EXPECT_EQ(written->filename().string().substr(14, 6), expected);
  EXPECT_EQ(namesIn(root / "Inbox" / "instagram"), std::vector<std::string>{written->filename().string()});
}

TEST_F(InboxWriterTest, ARootThatCannotHoldFoldersFails) {
  ASSERT_FALSE(FileSystem::writeFileAtomically(home.path() / "file", "x"));
  // The root is a regular file, so the folders beneath it cannot be created.
  InboxWriter writer(home.path() / "file");
  auto failed = writer.write("{}", BridgeSite::x, "page");
  EXPECT_FALSE(failed);
}

TEST_F(InboxWriterTest, KindsThatAreNotPlainWordsAreRefusedBeforeTouchingDisk) {
  InboxWriter writer(root);
  // A kind must be a plain word. Empty text, separators, dots and spaces fail with
  // `invalid_argument` before any folder is created or any number is used.
  for (std::string_view kind : {"", "../page", "a/b", ".hidden", "page.json", "pa ge"}) {
    SCOPED_TRACE(kind);
    auto failed = writer.write("{}", BridgeSite::x, kind);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::make_error_code(std::errc::invalid_argument));
  }
  EXPECT_FALSE(FileSystem::exists(root));
  EXPECT_EQ(writer.write("{}", BridgeSite::x, "page").value().filename().string().substr(14, 6), "000001");
}

}  // namespace
