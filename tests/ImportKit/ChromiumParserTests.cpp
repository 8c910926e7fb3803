/*
 * Checks how browser profile folders and their bookmark files are found, and how a bookmark file's
 * JSON becomes a snapshot of bookmarks with folder paths, IDs and dates. Discovery tests build
 * folder trees in a temporary home and compare ChromiumDiscovery's results whole. Parsing tests
 * feed JSON text straight to ChromiumParser::parse and check the snapshot or error, plus the
 * diagnostics line it writes. diagnosticsRoot must run before the first parse so the log lands in
 * this binary's own folder; logged reads it back.
 */
#include "ImportKit/ChromiumParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ImportKit/Diag.h"
#include "Support/TemporaryDirectory.h"

namespace fs = std::filesystem;
using Path = std::vector<std::string>;

namespace {

// The diagnostics log goes to a folder of this test binary's own, fixed before the first line.
const fs::path& diagnosticsRoot() {
  // Lives until the process exits, so the folder outlives every test that logs.
  static TemporaryDirectory root;
  // The comma expression runs setenv exactly once, during the static's initialisation. Its last
  // argument 1 overwrites any inherited value.
  static bool set = (::setenv("ZERL_DATA_ROOT", root.path().c_str(), 1), true);
  (void)set;
  return root.path();
}

bool logged(const std::string& line) {
  // A match needs the two-space indent before the text and the newline after it. A line that
  // merely starts with the expected text and then continues does not count.
  return Diag::readLog(1 << 20).find("  " + line + "\n") != std::string::npos;
}

// Creates missing parent folders first. The stream is a temporary, so the content is written and
// the file closed by the end of the statement. Binary mode keeps bytes such as a byte-order mark
// exact.
void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Expected dates go through the same conversion the parser uses. The tests therefore pin which
// fields become dates, not the conversion's arithmetic.
double chromeSeconds(double micros) { return Epoch::chromeMicrosToUnix(micros); }

// ---------------------------------------------------------------------------------------------
// Discovery

TEST(ChromiumDiscoveryTest, BrowserRoots) {
  // Compared as a whole map, so adding or dropping a source without updating this table fails the
  // test.
  const std::unordered_map<BookmarkSource, std::string> expected{
      {BookmarkSource::chrome, "Google/Chrome"},     {BookmarkSource::brave, "BraveSoftware/Brave-Browser"},
      {BookmarkSource::edge, "Microsoft Edge"},      {BookmarkSource::vivaldi, "Vivaldi"},
      {BookmarkSource::chromium, "Chromium"},        {BookmarkSource::dia, "Dia/User Data"},
      {BookmarkSource::comet, "Comet"},              {BookmarkSource::aside, "Aside"},
      {BookmarkSource::polar, "com.polar.browser.host"},
  };
  EXPECT_EQ(ChromiumDiscovery::browserRoots(), expected);
}

class ChromiumProfilesTest : public ::testing::Test {
 protected:
  TemporaryDirectory home;
  // Matches the chrome entry of browserRoots under a home of the test's own, so the tests never
  // touch real user folders.
  fs::path root = home.path() / "Library/Application Support/Google/Chrome";

  // Bookmark files hold only "{}". Discovery must still list such a profile, so it does not reject
  // files by their JSON.
  void profileFolder(const std::string& directory, bool bookmarks, bool accountBookmarks = false) {
    fs::create_directories(root / directory);
    if (bookmarks) writeFile(root / directory / "Bookmarks", "{}");
    if (accountBookmarks) writeFile(root / directory / "AccountBookmarks", "{}");
  }
};

// Tracing the expected list: Local State names are used where they are strings (Default, Work).
// Profile 5, with no name, and Profile 6, with a numeric name, keep their folder names. Profile 4
// points at AccountBookmarks because it has no Bookmarks file. Profile 3 has no file and Gone has
// no folder. Guest Profile, System Profile, Profile and Profiles are left out even though each
// holds a Bookmarks file.
TEST_F(ChromiumProfilesTest, NamesFromLocalStateAndFolders) {
  writeFile(root / "Local State", R"({"profile": {"info_cache": {
      "Default": {"name": "Personal"},
      "Guest Profile": {"name": "Guest"},
      "Profile 5": {"avatar": "x"},
      "Profile 6": {"name": 6},
      "Work": {"name": "Work account"},
      "Gone": {"name": "No folder"},
      "../Escape": {"name": "Outside"},
      "": {"name": "Empty"}
  }}})");
  // A real bookmark file sits where "../Escape" would lead. The entry is therefore left out
  // because its name leaves the browser root, not because nothing is there.
  writeFile(home.path() / "Library/Application Support/Google/Escape/Bookmarks", "{}");
  profileFolder("Default", true);
  profileFolder("Profile 2", true);
  profileFolder("Profile 3", false);
  profileFolder("Profile 4", false, true);
  profileFolder("Profile 5", true);
  profileFolder("Profile 6", true);
  profileFolder("Profile 10", true, true);
  profileFolder("Work", true);
  profileFolder("Guest Profile", true);
  profileFolder("System Profile", true);
  profileFolder("Profile", true);
  profileFolder("Profiles", true);
  // A Bookmarks file directly in the root is not a profile and must not appear.
  writeFile(root / "Bookmarks", "{}");

  // Sorted by folder name as plain strings, so "Profile 10" comes before "Profile 2". Profile 10
  // has both files and gets Bookmarks.
  const std::vector<ChromiumProfile> expected{
      {"Default", "Personal", root / "Default/Bookmarks"},
      {"Profile 10", "Profile 10", root / "Profile 10/Bookmarks"},
      {"Profile 2", "Profile 2", root / "Profile 2/Bookmarks"},
      {"Profile 4", "Profile 4", root / "Profile 4/AccountBookmarks"},
      {"Profile 5", "Profile 5", root / "Profile 5/Bookmarks"},
      {"Profile 6", "Profile 6", root / "Profile 6/Bookmarks"},
      {"Work", "Work account", root / "Work/Bookmarks"},
  };
  EXPECT_EQ(ChromiumDiscovery::profiles(root), expected);
}

// Each case replaces Local State and expects the Default profile to be found still. Only a
// readable info_cache with a string name changes the display name; the last two cases show a
// leading byte-order mark is skipped and the later of duplicate keys is kept.
TEST_F(ChromiumProfilesTest, UnusableLocalStateFallsBackToFolderNames) {
  struct Case {
    const char* name;
    std::optional<std::string> localState;
    std::string expectedName;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "Default"},
      {"not JSON", "{\"profile\": ", "Default"},
      {"empty", "", "Default"},
      {"array", "[{\"profile\": {}}]", "Default"},
      {"profile not an object", R"({"profile": "Default"})", "Default"},
      {"info_cache not an object", R"({"profile": {"info_cache": ["Default"]}})", "Default"},
      {"byte-order mark", "\xEF\xBB\xBF{\"profile\": {\"info_cache\": {\"Default\": {\"name\": \"Personal\"}}}}",
       "Personal"},
      {"later duplicate wins",
       R"({"profile": {"info_cache": {"Default": {"name": "First"}, "Default": {"name": "Second"}}}})", "Second"},
  };
  profileFolder("Default", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes the missing case real. fs::remove returns false rather than
    // throwing when the file is absent.
    fs::remove(root / "Local State");
    if (c.localState) writeFile(root / "Local State", *c.localState);
    EXPECT_EQ(ChromiumDiscovery::profiles(root),
              (std::vector<ChromiumProfile>{{"Default", c.expectedName, root / "Default/Bookmarks"}}));
  }
}

// The third check shows that Local State alone never creates a profile: Default is named there but
// still has no bookmark file.
TEST_F(ChromiumProfilesTest, NothingToFind) {
  EXPECT_TRUE(ChromiumDiscovery::profiles(root).empty()) << "no browser root";
  profileFolder("Default", false);
  profileFolder("Profile 1", false);
  EXPECT_TRUE(ChromiumDiscovery::profiles(root).empty()) << "profile folders without bookmark files";
  writeFile(root / "Local State", R"({"profile": {"info_cache": {"Default": {"name": "Personal"}}}})");
  EXPECT_TRUE(ChromiumDiscovery::profiles(root).empty());
}

// Bookmarks is listed before AccountBookmarks whichever was written first. A folder that does not
// exist gives an empty list.
TEST_F(ChromiumProfilesTest, BookmarkFiles) {
  auto folder = root / "Default";
  profileFolder("Default", false);
  EXPECT_TRUE(ChromiumDiscovery::bookmarkFiles(folder).empty());
  writeFile(folder / "AccountBookmarks", "{}");
  EXPECT_EQ(ChromiumDiscovery::bookmarkFiles(folder), std::vector<fs::path>{folder / "AccountBookmarks"});
  writeFile(folder / "Bookmarks", "{}");
  EXPECT_EQ(ChromiumDiscovery::bookmarkFiles(folder),
            (std::vector<fs::path>{folder / "Bookmarks", folder / "AccountBookmarks"}));
  EXPECT_TRUE(ChromiumDiscovery::bookmarkFiles(root / "Missing").empty());
}

// ---------------------------------------------------------------------------------------------
// Parsing

class ChromiumParserTest : public ::testing::Test {
 protected:
  // Runs once before this suite's tests, so the data root variable is set before any parse writes
  // its diagnostics line.
  static void SetUpTestSuite() { diagnosticsRoot(); }
};

// Tracing the expected list: roots are visited in sorted key order (bookmark_bar, other, synced),
// although the file lists synced first. A child with both url and children is a bookmark whose
// children are ignored, so g-ignored is absent. Without a guid the id is used, and without either
// the url. An unnamed folder adds an empty path component. Date "0" gives no date, and date_added
// may be a number or a string.
TEST_F(ChromiumParserTest, WalksRootsInKeyOrderAndFoldersDepthFirst) {
  const std::string data = R"({
    "checksum": "abc",
    "roots": {
      "synced": {"children": [
        {"guid": "g-synced", "name": "Phone", "type": "url", "url": "https://phone.example/"}
      ], "name": "Mobile bookmarks", "type": "folder"},
      "other": {"children": [], "name": "Other bookmarks", "type": "folder"},
      "bookmark_bar": {"children": [
        {"date_added": "13300000000000000", "date_last_used": "0", "guid": "g-1", "id": "1",
         "name": "First", "type": "url", "url": "https://one.example/"},
        {"children": [
          {"date_added": 13300000000500000, "id": "7", "name": "By id", "url": "https://id.example/"},
          {"children": [
            {"url": "https://deep.example/", "date_last_used": "13300000001000000"}
          ], "type": "folder"},
          {"guid": "g-2", "name": "Second", "url": "https://two.example/", "children": [
            {"guid": "g-ignored", "url": "https://ignored.example/"}
          ]}
        ], "name": "News", "type": "folder"}
      ], "name": "Bookmarks bar", "type": "folder"},
      "reading_list": {"name": "no children"},
      "sync_transaction_version": "12"
    },
    "version": 1
  })";
  auto snapshot = ChromiumParser::parse(data, BookmarkSource::brave, "Profile 7");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->source, BookmarkSource::brave);
  EXPECT_EQ(snapshot->profile, "Profile 7");
  const std::vector<ImportedBookmark> expected{
      {"g-1", "https://one.example/", "First", chromeSeconds(13300000000000000), std::nullopt, Path{"Bookmarks Bar"},
       std::nullopt},
      {"7", "https://id.example/", "By id", chromeSeconds(13300000000500000), std::nullopt,
       Path{"Bookmarks Bar", "News"}, std::nullopt},
      {"https://deep.example/", "https://deep.example/", "", std::nullopt, chromeSeconds(13300000001000000),
       Path{"Bookmarks Bar", "News", ""}, std::nullopt},
      {"g-2", "https://two.example/", "Second", std::nullopt, std::nullopt, Path{"Bookmarks Bar", "News"},
       std::nullopt},
      {"g-synced", "https://phone.example/", "Phone", std::nullopt, std::nullopt, Path{"Mobile Bookmarks"},
       std::nullopt},
  };
  EXPECT_EQ(snapshot->bookmarks, expected);
  // The line lists every key of roots, including the non-object sync_transaction_version.
  // childCounts covers only object roots, with -1 where children is absent (reading_list).
  // extractedURLs counts the five bookmarks.
  EXPECT_TRUE(logged("chromeParse[Profile 7]: " + std::to_string(data.size()) +
                     " bytes, roots=[\"bookmark_bar\", \"other\", \"reading_list\", \"sync_transaction_version\", "
                     "\"synced\"], childCounts=[\"bookmark_bar\": 2, \"other\": 0, \"reading_list\": -1, "
                     "\"synced\": 1], extractedURLs=5"));
}

// Keys sort as "account_", "account_bookmark_bar", "account_other", "account_reading_list",
// "account_synced", "foo__bar", which is the bookmark order. A leading account_ is stripped before
// naming, so account roots share the plain roots' names, and a key left empty becomes Bookmarks.
TEST_F(ChromiumParserTest, RootNamesAndFolderPaths) {
  const std::string data = R"({"roots": {
    "account_bookmark_bar": {"children": [{"guid": "a", "url": "https://a.example/"}]},
    "account_other": {"children": [{"guid": "b", "url": "https://b.example/"}]},
    "account_synced": {"children": [{"guid": "c", "url": "https://c.example/"}]},
    "account_reading_list": {"children": [{"guid": "d", "url": "https://d.example/"}]},
    "foo__bar": {"children": [{"guid": "e", "url": "https://e.example/"}]},
    "account_": {"children": [{"children": [{"guid": "f", "url": "https://f.example/"}], "name": "Inner"}]}
  }})";
  auto snapshot = ChromiumParser::parse(data, BookmarkSource::chrome, "Default");
  ASSERT_TRUE(snapshot);
  std::vector<std::pair<std::string, Path>> paths;
  for (const auto& b : snapshot->bookmarks) paths.emplace_back(b.sourceGUID, b.folderPath);
  const std::vector<std::pair<std::string, Path>> expected{
      {"f", {"Bookmarks", "Inner"}}, {"a", {"Bookmarks Bar"}},   {"b", {"Other Bookmarks"}},
      {"d", {"Reading List"}},       {"c", {"Mobile Bookmarks"}}, {"e", {"Foo Bar"}},
  };
  EXPECT_EQ(paths, expected);
}

// A node with a string url is a bookmark. Without one, it is walked as a folder only when children
// is an array, and non-object children are skipped. Fields of the wrong type fall back: the ID
// goes from guid to id to url, the title and folder name become empty strings, and unparseable
// dates become none.
TEST_F(ChromiumParserTest, NodesOfTheWrongShapeAreSkippedOrDefaulted) {
  struct Case {
    const char* name;
    std::string node;  // one child of the bookmarks bar
    std::vector<ImportedBookmark> expected;
  };
  const Path bar{"Bookmarks Bar"};
  const Case cases[] = {
      {"url is not a string", R"({"guid": "g", "url": 5})", {}},
      {"url is not a string, but there are children",
       R"({"url": null, "name": "F", "children": [{"guid": "g", "url": "u"}]})",
       {{"g", "u", "", std::nullopt, std::nullopt, {"Bookmarks Bar", "F"}, std::nullopt}}},
      {"children is not an array", R"({"name": "F", "children": {"guid": "g", "url": "u"}})", {}},
      {"children of other types", R"({"name": "F", "children": [1, "x", null, [], true]})", {}},
      {"name, guid and id of other types", R"({"guid": 1, "id": 2, "name": ["n"], "url": "u"})",
       {{"u", "u", "", std::nullopt, std::nullopt, bar, std::nullopt}}},
      {"guid of another type falls back to id", R"({"guid": null, "id": "9", "url": "u"})",
       {{"9", "u", "", std::nullopt, std::nullopt, bar, std::nullopt}}},
      {"folder name of another type", R"({"name": 3, "children": [{"guid": "g", "url": "u"}]})",
       {{"g", "u", "", std::nullopt, std::nullopt, {"Bookmarks Bar", ""}, std::nullopt}}},
      {"garbage dates", R"({"guid": "g", "url": "u", "date_added": "yesterday", "date_last_used": {}})",
       {{"g", "u", "", std::nullopt, std::nullopt, bar, std::nullopt}}},
      {"empty url is still a bookmark", R"({"url": ""})",
       {{"", "", "", std::nullopt, std::nullopt, bar, std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wraps the node as the only child of the bookmarks bar, so every expected path starts with
    // Bookmarks Bar.
    auto snapshot = ChromiumParser::parse(R"({"roots": {"bookmark_bar": {"children": [)" + c.node + "]}}}",
                                          BookmarkSource::edge, "p");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->bookmarks, c.expected);
  }
}

// Non-object roots yield no bookmarks and no error. They still appear in the logged roots list,
// while childCounts stays empty and prints as [:].
TEST_F(ChromiumParserTest, RootsThatAreNotObjectsAreSkipped) {
  const std::string data = R"({"roots": {"bookmark_bar": [], "other": "x", "synced": null}})";
  auto snapshot = ChromiumParser::parse(data, BookmarkSource::chrome, "roots-not-objects");
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->bookmarks.empty());
  EXPECT_TRUE(logged("chromeParse[roots-not-objects]: " + std::to_string(data.size()) +
                     " bytes, roots=[\"bookmark_bar\", \"other\", \"synced\"], childCounts=[:], extractedURLs=0"));
}

// Text that is not a JSON object fails as invalidJSON, even a valid array or string. An object
// whose roots is missing or not an object fails as missingRoots. Only then does the log list the
// top-level keys, sorted, with double and single quotes escaped.
TEST_F(ChromiumParserTest, WrongShapesFail) {
  struct Case {
    const char* name;
    std::string data;
    ChromiumParser::ParseError error;
    std::string line;  // after "chromeParse[<name>]: <size> bytes"
  };
  using enum ChromiumParser::ParseError;
  const Case cases[] = {
      {"empty", "", invalidJSON, " \u2192 INVALID JSON (empty/redacted read?)"},
      {"not JSON", "<html>", invalidJSON, " \u2192 INVALID JSON (empty/redacted read?)"},
      {"truncated", R"({"roots": {"bookmark_bar": {)", invalidJSON, " \u2192 INVALID JSON (empty/redacted read?)"},
      {"array", R"([{"roots": {}}])", invalidJSON, " \u2192 INVALID JSON (empty/redacted read?)"},
      {"string", R"("roots")", invalidJSON, " \u2192 INVALID JSON (empty/redacted read?)"},
      {"only version", R"({"version": 1})", missingRoots, ", topKeys=[\"version\"] \u2192 NO 'roots'"},
      {"roots not an object", R"({"version": 1, "roots": [], "checksum": "c"})", missingRoots,
       ", topKeys=[\"checksum\", \"roots\", \"version\"] \u2192 NO 'roots'"},
      {"empty object", "{}", missingRoots, ", topKeys=[] \u2192 NO 'roots'"},
      {"quoted keys", R"({"a\"b": 1, "it's": 2})", missingRoots,
       ", topKeys=[\"a\\\"b\", \"it\\'s\"] \u2192 NO 'roots'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto snapshot = ChromiumParser::parse(c.data, BookmarkSource::chrome, c.name);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), c.error);
    // Each expected line is the common prefix, with the case name and input size, followed by the
    // case's suffix.
    EXPECT_TRUE(logged("chromeParse[" + std::string(c.name) + "]: " + std::to_string(c.data.size()) + " bytes" +
                       c.line));
  }
}

// A byte-order mark is skipped here as it is for Local State, and the one bookmark under other is
// found.
TEST_F(ChromiumParserTest, ByteOrderMarkIsAccepted) {
  auto snapshot = ChromiumParser::parse("\xEF\xBB\xBF{\"roots\": {\"other\": {\"children\": [{\"url\": \"u\"}]}}}",
                                        BookmarkSource::vivaldi, "bom");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->bookmarks.size(), 1u);
}

// The value is microseconds, as a string or a number, counted from the point that maps to 0.0. So
// 13300000000000000 gives (13300000000000000 - 11644473600000000) / 1e6 = 1655526400 seconds.
// Strings may use an exponent or a leading plus, and a tiny positive value like 1.5 is still
// converted. Zero, negatives, surrounding spaces, trailing text, inf, nan, the overflowing 1e400
// and non-number types all give none.
TEST(ChromiumParserFunctionsTest, ChromeTimestamp) {
  struct Case {
    const char* json;  // the value, as JSON
    std::optional<double> expected;
  };
  const Case cases[] = {
      {R"("13300000000000000")", 1655526400.0},
      {"13300000000000000", 1655526400.0},
      {R"("11644473600000000")", 0.0},
      {R"("1.33e16")", 1655526400.0},
      {R"("+13300000000000000")", 1655526400.0},
      {"1.5", Epoch::chromeMicrosToUnix(1.5)},
      {R"("0")", std::nullopt},
      {"0", std::nullopt},
      {R"("-5")", std::nullopt},
      {"-13300000000000000", std::nullopt},
      {R"("")", std::nullopt},
      {R"(" 13300000000000000")", std::nullopt},
      {R"("13300000000000000 ")", std::nullopt},
      {R"("13300000000000000x")", std::nullopt},
      {R"("garbage")", std::nullopt},
      {R"("inf")", std::nullopt},
      {R"("nan")", std::nullopt},
      {R"("1e400")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto document = Json::Document::parse(c.json);
    ASSERT_TRUE(document);
    EXPECT_EQ(ChromiumParser::chromeTimestamp(document->root()), c.expected);
  }
  // An absent field, passed as nullopt, gives no date as well.
  EXPECT_EQ(ChromiumParser::chromeTimestamp(std::nullopt), std::nullopt);
}

// Underscores separate words, and runs of them, including leading and trailing ones, collapse.
// Each word gets a capital first letter and lower case for the rest, non-ASCII letters included.
// Only one leading account_ is dropped, so account_account_x keeps the second. A key with no words
// left becomes Bookmarks.
TEST(ChromiumParserFunctionsTest, PrettifyRootKey) {
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"reading_list", "Reading List"},
      {"account_reading_list", "Reading List"},
      {"foo__bar", "Foo Bar"},
      {"_leading_and_trailing_", "Leading And Trailing"},
      {"SHOUTY_key", "Shouty Key"},
      {"account_", "Bookmarks"},
      {"", "Bookmarks"},
      {"___", "Bookmarks"},
      {"account_account_x", "Account X"},
      {"\xC3\xA9t\xC3\xA9_\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\xA9 \xC3\x89t\xC3\xA9"},  // été_ÉTÉ
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ChromiumParser::prettifyRootKey(c.key), c.expected);
  }
  // rootDisplayName gives some keys fixed names that prettifying would not produce (synced,
  // other). Other keys are prettified, as trash shows.
  EXPECT_EQ(ChromiumParser::rootDisplayName("account_synced"), "Mobile Bookmarks");
  EXPECT_EQ(ChromiumParser::rootDisplayName("other"), "Other Bookmarks");
  EXPECT_EQ(ChromiumParser::rootDisplayName("trash"), "Trash");
}

}  // namespace
