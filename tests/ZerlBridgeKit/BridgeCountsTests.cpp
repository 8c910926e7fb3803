#include "ZerlBridgeKit/BridgeCounts.h"

#include "Platform/FileSystem.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string contentOf(const fs::path& path) { return FileSystem::readFile(path).value_or("<missing>"); }

// Names in the file's folder, to show nothing else was left behind.
std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& name : FileSystem::listDirectory(folder).value_or(std::vector<fs::path>{})) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

class BridgeFiles : public testing::Test {
 protected:
  void TearDown() override { FileSystem::clearFaults(); }

  TemporaryDirectory home_;
  fs::path folder = home_.path() / "Library/Application Support/ZerlBridge";
  fs::path countsFile = BridgeCounts::countsFile("app.zerl.Zerl.QA", home_.path());
  fs::path syncFile = BridgeSyncRequests::file("app.zerl.Zerl.QA", home_.path());
};

}  // namespace

TEST_F(BridgeFiles, FilesLiveInTheBridgeFolderNamedAfterTheBundle) {
  EXPECT_EQ(countsFile, folder / "app.zerl.Zerl.QA.counts");
  EXPECT_EQ(syncFile, folder / "app.zerl.Zerl.QA.sync");
}

TEST_F(BridgeFiles, CountsKeepOnlyKnownSitesWithIntegralValuesInRange) {
  using Counts = BridgeCounts::Counts;
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: no file
    std::optional<Counts> expected;
  };
  const Case cases[] = {
      {"mixed", R"({"x":12,"linkedin":-1,"pinterest":10000001,"vimeo":3.5,"other":4})", Counts{{"x", 12}}},
      {"bounds", R"({"instagram":0,"dribbble":10000000,"ondesign":1e3,"vimeo":7.0})",
       Counts{{"instagram", 0}, {"dribbble", 10000000}, {"ondesign", 1000}, {"vimeo", 7}}},
      {"wrong kinds", R"({"x":"12","linkedin":true,"pinterest":null,"instagram":[1],"vimeo":{"n":1}})", Counts{}},
      {"huge numbers", R"({"x":1e300,"linkedin":-0,"pinterest":18446744073709551615})", Counts{{"linkedin", 0}}},
      {"keys in other case", R"({"X":1,"LinkedIn":2})", Counts{}},
      {"empty object", "{}", Counts{}},
      {"byte-order mark", "\xEF\xBB\xBF{\"x\":3}", Counts{{"x", 3}}},
      {"array", R"([{"x":1}])", std::nullopt},
      {"not JSON", "x=1", std::nullopt},
      {"truncated", R"({"x":1)", std::nullopt},
      {"empty file", "", std::nullopt},
      {"string", R"("x")", std::nullopt},
      {"missing", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileSystem::removeFile(countsFile);
    if (c.content) writeFile(countsFile, *c.content);
    EXPECT_EQ(BridgeCounts::counts(countsFile), c.expected);
  }
  fs::create_directories(countsFile);
  EXPECT_EQ(BridgeCounts::counts(countsFile), std::nullopt);
}

TEST_F(BridgeFiles, WriteCountsIsCompactSortedAndUnfiltered) {
  ASSERT_FALSE(
      BridgeCounts::writeCounts({{"x", 12}, {"dribbble", -4}, {"linkedin", 3}, {"other", 20000000}}, countsFile));
  EXPECT_EQ(contentOf(countsFile), R"({"dribbble":-4,"linkedin":3,"other":20000000,"x":12})");
  EXPECT_EQ(BridgeCounts::counts(countsFile), (BridgeCounts::Counts{{"linkedin", 3}, {"x", 12}}));
  EXPECT_EQ(fs::status(countsFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(folderNames(folder), std::vector<std::string>{"app.zerl.Zerl.QA.counts"});
}

TEST_F(BridgeFiles, FailedWritesReportAndKeepThePreviousFile) {
  ASSERT_FALSE(BridgeCounts::writeCounts({{"x", 1}}, countsFile));
  FileSystem::injectFault(FileSystem::Operation::rename, std::make_error_code(std::errc::io_error));
  EXPECT_EQ(BridgeCounts::writeCounts({{"x", 2}}, countsFile), std::make_error_code(std::errc::io_error));
  FileSystem::injectFault(FileSystem::Operation::sync, std::make_error_code(std::errc::no_space_on_device));
  EXPECT_TRUE(BridgeSyncRequests::ask(BridgeSite::x, 1.0, syncFile));
  EXPECT_EQ(BridgeCounts::writeCounts({{"\xff", 2}}, countsFile),
            std::make_error_code(std::errc::illegal_byte_sequence));
  EXPECT_EQ(contentOf(countsFile), R"({"x":1})");
  EXPECT_EQ(folderNames(folder), std::vector<std::string>{"app.zerl.Zerl.QA.counts"});

  writeFile(home_.path() / "blocked", "a file where a folder should be");
  EXPECT_TRUE(BridgeCounts::writeCounts({{"x", 1}}, home_.path() / "blocked/app.counts"));
}

TEST_F(BridgeFiles, AskKeepsOneRequestPerSiteAndReplacesACorruptFile) {
  writeFile(syncFile, "not json at all");
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::x, 1700000000.25, syncFile));
  EXPECT_EQ(contentOf(syncFile), R"({"x":1700000000.25})");
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::linkedin, 1700000001.5, syncFile));
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::x, 1700000002.75, syncFile));
  EXPECT_EQ(contentOf(syncFile), R"({"linkedin":1700000001.5,"x":1700000002.75})");

  writeFile(syncFile, R"({"x":5.5,"vimeo":"soon","other":3,"pinterest":null})");
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::dribbble, 7, syncFile));
  EXPECT_EQ(contentOf(syncFile), R"({"dribbble":7,"x":5.5})");
}

TEST_F(BridgeFiles, TakeDeliversFreshRequestsOnceAndSorted) {
  const double now = 1700000000.0;
  struct Case {
    std::string name;
    double offset;  // request time minus now
    bool delivered;
  };
  const Case cases[] = {
      {"just asked", 0, true},
      {"exactly ten minutes old", -600, true},
      {"ten minutes and a half second old", -600.5, false},
      {"a minute ahead", 60, true},
      {"61 seconds ahead", 61, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::vimeo, now + c.offset, syncFile));
    EXPECT_EQ(BridgeSyncRequests::take(syncFile, now), c.delivered ? std::vector<std::string>{"vimeo"}
                                                                    : std::vector<std::string>{});
    EXPECT_FALSE(FileSystem::exists(syncFile));
    EXPECT_TRUE(folderNames(folder).empty());
  }

  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::x, now - 1, syncFile));
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::linkedin, now - 2, syncFile));
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::pinterest, now - 3600, syncFile));
  EXPECT_EQ(BridgeSyncRequests::take(syncFile, now), (std::vector<std::string>{"linkedin", "x"}));
  EXPECT_EQ(BridgeSyncRequests::take(syncFile, now), std::vector<std::string>{});
}

TEST_F(BridgeFiles, TakeLeavesFilesWithoutRequestsAlone) {
  EXPECT_EQ(BridgeSyncRequests::take(syncFile, 100), std::vector<std::string>{});
  EXPECT_FALSE(FileSystem::exists(syncFile));

  for (std::string content : {"corrupt", "{}", "[1,2]", R"({"other":5,"x":"now"})"}) {
    SCOPED_TRACE(content);
    writeFile(syncFile, content);
    EXPECT_EQ(BridgeSyncRequests::take(syncFile, 100), std::vector<std::string>{});
    EXPECT_EQ(contentOf(syncFile), content);
  }
}

TEST_F(BridgeFiles, TakeThatCannotMoveTheFileStillAnswersAndAnswersAgain) {
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::instagram, 1000, syncFile));
  FileSystem::injectFault(FileSystem::Operation::rename, std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(BridgeSyncRequests::take(syncFile, 1010), std::vector<std::string>{"instagram"});
  EXPECT_EQ(folderNames(folder), std::vector<std::string>{"app.zerl.Zerl.QA.sync"});
  EXPECT_EQ(BridgeSyncRequests::take(syncFile, 1020), std::vector<std::string>{"instagram"});
  EXPECT_TRUE(folderNames(folder).empty());
}

TEST_F(BridgeFiles, PipesWhereTheFilesBelongReadAsUnusableWithoutWaiting) {
  // Nothing ever writes into these pipes: reading them must not wait for a writer.
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo(countsFile.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(syncFile.c_str(), 0600), 0);
  EXPECT_EQ(BridgeCounts::counts(countsFile), std::nullopt);
  EXPECT_EQ(BridgeSyncRequests::take(syncFile, 100), std::vector<std::string>{});
  EXPECT_TRUE(FileSystem::exists(syncFile));
}
