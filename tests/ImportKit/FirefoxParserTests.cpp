/*
 * Tests Firefox import in two parts: turning profiles.ini text into profiles with at most one
 * marked default, and FirefoxParser::parse reading bookmarks from a places.sqlite file. A Places
 * object builds that file in a fresh temporary folder for each test, with Firefox's tables,
 * indexes and root folder rows. Its folder and bookmark helpers take titles, guids, dates and URLs
 * as raw SQL literals, so NULL, text or blob values can be stored. Each test then parses the file
 * and compares the snapshot, mostly keyed by guid through byGUID, against expected titles, dates
 * and folder paths. The last test checks that reader errors pass through with their kind and
 * message.
 */
#include "ImportKit/FirefoxParser.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>

#include "Support/TemporaryDirectory.h"

namespace fs = std::filesystem;
using SQLiteError = SQLiteReader::SQLiteError;

namespace {

// ---------------------------------------------------------------------------------------------
// profiles.ini

struct INICase {
  const char* name;
  std::string text;
  // Profiles in file order, each as name, path and whether it is the default.
  std::vector<FirefoxProfile> expected;
};

TEST(FirefoxDiscoveryTest, ParseProfilesINI) {
  // In "the install default matches a path exactly" the install section names "profiles/a", which
  // no Path equals, yet it still overrides Profile0's Default=1, so no profile is default. In
  // "spaces around =" the key becomes "Name " rather than Name, so the name falls back to the
  // path.
  const INICase cases[] = {
      {"install section wins over a profile's own Default",
       "[Install4F96D1932A9F858E]\nDefault=Profiles/b\nLocked=1\n\n"
       "[Profile0]\nName=a\nIsRelative=1\nPath=Profiles/a\nDefault=1\n\n"
       "[Profile1]\nName=b\nIsRelative=1\nPath=Profiles/b\n\n"
       "[General]\nStartWithLastProfile=1\nVersion=2\n",
       {{"a", "Profiles/a", false}, {"b", "Profiles/b", true}}},
      {"without an install section Default=1 decides",
       "[Profile0]\nName=a\nPath=Profiles/a\n[Profile1]\nName=b\nPath=Profiles/b\nDefault=1\n",
       {{"a", "Profiles/a", false}, {"b", "Profiles/b", true}}},
      {"an install section without Default leaves Default=1 to decide",
       "[InstallABC]\nLocked=1\n[Profile0]\nName=a\nPath=Profiles/a\nDefault=1\n",
       {{"a", "Profiles/a", true}}},
      {"only the first install section counts",
       "[InstallA]\nDefault=Profiles/a\n[InstallB]\nDefault=Profiles/b\n"
       "[Profile0]\nPath=Profiles/a\n[Profile1]\nPath=Profiles/b\n",
       {{"Profiles/a", "Profiles/a", true}, {"Profiles/b", "Profiles/b", false}}},
      {"the install default matches a path exactly",
       "[InstallA]\nDefault=profiles/a\n[Profile0]\nPath=Profiles/a\nDefault=1\n",
       {{"Profiles/a", "Profiles/a", false}}},
      {"Default must be exactly 1", "[Profile0]\nPath=p\nDefault=true\n[Profile1]\nPath=q\nDefault=11\n",
       {{"p", "p", false}, {"q", "q", false}}},
      {"no Name falls back to the path; no Path is left out; only Profile sections count",
       "[Profile0]\nPath=Profiles/x\n[Profile1]\nName=nopath\n[General]\nName=g\nPath=Profiles/g\n"
       "[Backup]\nPath=Profiles/backup\n",
       {{"Profiles/x", "Profiles/x", false}}},
      {"spaces around = belong to the key and value", "[Profile0]\nName = x\nPath=Profiles/x\n",
       {{"Profiles/x", "Profiles/x", false}}},
      {"lines are trimmed of spaces and tabs; values keep later =",
       "  [Profile0]\t\n\t Name=a=b \nPath=Profiles/x  \n", {{"a=b", "Profiles/x", false}}},
      {"a later duplicate key replaces the earlier", "[Profile0]\nPath=first\nPath=second\n",
       {{"second", "second", false}}},
      {"pairs before the first section are dropped", "Path=orphan\nName=orphan\n[Profile0]\nPath=p\n",
       {{"p", "p", false}}},
      {"carriage-return line ends",
       "[Install1]\r\nDefault=Profiles/b\r\n\r\n[Profile0]\r\nName=a\r\nPath=Profiles/a\r\n"
       "[Profile1]\r\nName=b\r\nPath=Profiles/b\r\n",
       {{"a", "Profiles/a", false}, {"b", "Profiles/b", true}}},
      {"a last line without line feed", "[Profile0]\nPath=p", {{"p", "p", false}}},
      {"an empty section name and an unclosed header", "[]\nPath=x\n[Profile0\nPath=y\n", {}},
      {"empty text", "", {}},
      {"unrelated text", "{\"profiles\": []}\n\0\xFF binary", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirefoxDiscovery::parseProfilesINI(c.text), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// places.sqlite

// A places database with the tables and indexes Firefox creates and its five root folders.
class Places {
 public:
  explicit Places(const fs::path& path) : path_(path) {
    // sqlite3_open creates the file when it does not exist yet.
    sqlite3_open(path.c_str(), &db_);
    // Row 1 is the invisible root with parent 0; rows 2 to 6 are its children, the menu, toolbar,
    // tags, unfiled and mobile roots. Type 2 marks a folder.
    run(R"sql(
      CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,
        rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,
        typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER,
        guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL,
        description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER,
        recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,
        recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
      CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,
        parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT,
        dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0,
        syncChangeCounter INTEGER NOT NULL DEFAULT 1);
      CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
      CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);
      CREATE INDEX moz_bookmarks_itemlastmodifiedindex ON moz_bookmarks (fk, lastModified);
      CREATE INDEX moz_bookmarks_dateaddedindex ON moz_bookmarks (dateAdded);
      CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);
      CREATE UNIQUE INDEX moz_places_url_hashindex ON moz_places (url_hash, url);
      CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
      INSERT INTO moz_bookmarks (id, type, parent, position, title, guid, dateAdded) VALUES
        (1, 2, 0, 0, '', 'root________', 1),
        (2, 2, 1, 0, 'menu', 'menu________', 1),
        (3, 2, 1, 1, 'toolbar', 'toolbar_____', 1),
        (4, 2, 1, 2, 'tags', 'tags________', 1),
        (5, 2, 1, 3, 'unfiled', 'unfiled_____', 1),
        (6, 2, 1, 4, 'mobile', 'mobile______', 1);
    )sql");
  }
  ~Places() { sqlite3_close(db_); }
  // Copying is deleted so the connection is closed exactly once, by the destructor.
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;

  const fs::path& path() const { return path_; }

  void run(const std::string& sql) {
    char* error = nullptr;
    // A failing statement adds a non-fatal failure showing the SQL and SQLite's message;
    // sqlite3_free accepts null when there was no error.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
  }

  // `title` and `guid` are SQL literals, so NULL can be passed.
  void folder(int id, int parent, const std::string& title, const std::string& guid) {
    // Inserts a type 2 folder row; position and dateAdded stay NULL.
    run("INSERT INTO moz_bookmarks (id, type, parent, title, guid) VALUES (" + std::to_string(id) + ", 2, " +
        std::to_string(parent) + ", " + title + ", " + guid + ")");
  }

  void bookmark(int id, int parent, const std::string& guid, const std::string& title, const std::string& dateAdded,
                const std::string& url) {
    // Each bookmark gets its own moz_places row with id bookmark id + 1000 and a place guid built
    // from the id, so fk can point at it; bookmark 100 uses place 1100.
    run("INSERT INTO moz_places (id, url, guid) VALUES (" + std::to_string(id + 1000) + ", " + url + ", 'place" +
        std::to_string(id) + "')");
    // Type 1 marks a bookmark; dateAdded is spliced in as a literal, so tests can store
    // microseconds, NULL or text.
    run("INSERT INTO moz_bookmarks (id, type, fk, parent, title, guid, dateAdded) VALUES (" + std::to_string(id) +
        ", 1, " + std::to_string(id + 1000) + ", " + std::to_string(parent) + ", " + title + ", " + guid + ", " +
        dateAdded + ")");
  }

 private:
  fs::path path_;
  sqlite3* db_ = nullptr;
};

std::map<std::string, ImportedBookmark> byGUID(const BookmarkSnapshot& snapshot) {
  std::map<std::string, ImportedBookmark> result;
  // emplace keeps the first bookmark when two share a guid.
  for (const auto& bookmark : snapshot.bookmarks) result.emplace(bookmark.sourceGUID, bookmark);
  return result;
}

class FirefoxParserTest : public ::testing::Test {
 protected:
  TemporaryDirectory home;
  // Declared after home, so the folder exists before the database file is created inside it;
  // swapping these members would open the file in a folder not yet made.
  Places places{home.path() / "places.sqlite"};
};

TEST_F(FirefoxParserTest, ReadsBookmarksWithTheirFolderPaths) {
  // Folder 10 sits under the toolbar, 11 has an empty title under unfiled, 12 is inside 11, 13 is
  // directly under the root, 14 has NULL title and guid under mobile, 15 is inside 14.
  places.folder(10, 3, "'News'", "'folderNews__'");
  places.folder(11, 5, "''", "'folderEmpty_'");
  places.folder(12, 11, "'Work'", "'folderWork__'");
  places.folder(13, 1, "'Loose'", "'folderLoose_'");
  places.folder(14, 6, "NULL", "NULL");
  places.folder(15, 14, "'Phone'", "'folderPhone_'");
  // dateAdded holds microseconds: 1700000000123456 becomes 1700000000.123456 seconds, 1500000
  // becomes 1.5 and 1 becomes 1e-6, while NULL or text gives no date.
  places.bookmark(100, 10, "'bmNews______'", "'Daily'", "1700000000123456", "'https://news.example/'");
  places.bookmark(101, 2, "'bmMenu______'", "NULL", "0", "'https://menu.example/'");
  places.bookmark(102, 12, "'bmWork______'", "'Tickets'", "NULL", "'https://work.example/'");
  places.bookmark(103, 13, "'bmLoose_____'", "'Loose'", "1500000", "'https://loose.example/'");
  places.bookmark(104, 999, "'bmOrphan____'", "'Orphan'", "1", "'https://orphan.example/'");
  places.bookmark(105, 0, "'bmNoParent__'", "'No parent'", "1", "'https://noparent.example/'");
  places.bookmark(106, 15, "'bmPhone_____'", "'On phone'", "'not a number'", "'https://phone.example/'");
  places.bookmark(107, 100, "'bmInBookmark'", "'Under a bookmark'", "1", "'https://odd.example/'");

  auto snapshot = FirefoxParser::parse(places.path(), "Profiles/abc.default");
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  EXPECT_EQ(snapshot->source, BookmarkSource::firefox);
  EXPECT_EQ(snapshot->profile, "Profiles/abc.default");

  using Path = std::vector<std::string>;
  // Roots get fixed names; folders with empty or NULL titles add no path element, so 12 reads
  // "Other Bookmarks", "Work". The invisible root adds nothing, so 13 reads "Loose". A parent that
  // is missing, 0 or a bookmark gives an empty path, and a NULL title becomes "".
  const std::map<std::string, ImportedBookmark> expected{
      {"bmNews______",
       {"bmNews______", "https://news.example/", "Daily", 1700000000.123456, std::nullopt, Path{"Bookmarks Toolbar", "News"},
        std::nullopt}},
      {"bmMenu______", {"bmMenu______", "https://menu.example/", "", 0.0, std::nullopt, Path{"Bookmarks Menu"}, std::nullopt}},
      {"bmWork______",
       {"bmWork______", "https://work.example/", "Tickets", std::nullopt, std::nullopt, Path{"Other Bookmarks", "Work"},
        std::nullopt}},
      {"bmLoose_____", {"bmLoose_____", "https://loose.example/", "Loose", 1.5, std::nullopt, Path{"Loose"}, std::nullopt}},
      {"bmOrphan____", {"bmOrphan____", "https://orphan.example/", "Orphan", 1e-6, std::nullopt, Path{}, std::nullopt}},
      {"bmNoParent__",
       {"bmNoParent__", "https://noparent.example/", "No parent", 1e-6, std::nullopt, Path{}, std::nullopt}},
      {"bmPhone_____",
       {"bmPhone_____", "https://phone.example/", "On phone", std::nullopt, std::nullopt, Path{"Mobile Bookmarks", "Phone"},
        std::nullopt}},
      {"bmInBookmark",
       {"bmInBookmark", "https://odd.example/", "Under a bookmark", 1e-6, std::nullopt, Path{}, std::nullopt}},
  };
  // The size is checked on its own because the lookups below would not notice extra bookmarks.
  EXPECT_EQ(snapshot->bookmarks.size(), expected.size());
  auto found = byGUID(*snapshot);
  for (const auto& [guid, bookmark] : expected) {
    SCOPED_TRACE(guid);
    ASSERT_TRUE(found.contains(guid));
    EXPECT_EQ(found.at(guid), bookmark);
  }
}

TEST_F(FirefoxParserTest, SkipsRowsThatAreNotUsableBookmarks) {
  places.bookmark(100, 3, "'bmKept______'", "'Kept'", "1", "'https://kept.example/'");
  places.bookmark(101, 3, "NULL", "'No guid'", "1", "'https://noguid.example/'");
  places.bookmark(102, 3, "'bmNoURL_____'", "'No URL'", "1", "NULL");
  places.bookmark(103, 3, "'bmBlobURL___'", "'Blob URL'", "1", "x'68747470'");
  places.bookmark(104, 3, "x'6775696421'", "'Blob guid'", "1", "'https://blobguid.example/'");
  places.run("INSERT INTO moz_bookmarks (id, type, parent, guid) VALUES (105, 3, 3, 'separator___')");
  places.run("INSERT INTO moz_bookmarks (id, type, fk, parent, guid) VALUES (106, 1, 99999, 3, 'bmNoPlace___')");

  // Only the first row survives; the others have a NULL guid, a NULL url, a blob url, a blob guid,
  // a type 3 row without a place, and an fk naming no place.
  auto snapshot = FirefoxParser::parse(places.path(), "p");
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->bookmarks.size(), 1u);
  EXPECT_EQ(snapshot->bookmarks[0].sourceGUID, "bmKept______");
}

TEST_F(FirefoxParserTest, FolderPathsEndEvenWhenParentsLoop) {
  // Two folders that are each other's parent, and a folder that is its own parent.
  places.folder(20, 21, "'A'", "'loopA_______'");
  places.folder(21, 20, "'B'", "'loopB_______'");
  places.folder(22, 22, "'Self'", "'self________'");
  places.bookmark(100, 20, "'bmLoop______'", "'Loop'", "1", "'https://loop.example/'");
  places.bookmark(101, 22, "'bmSelf______'", "'Self'", "1", "'https://self.example/'");

  auto snapshot = FirefoxParser::parse(places.path(), "p");
  ASSERT_TRUE(snapshot);
  auto found = byGUID(*snapshot);
  const auto& loop = found.at("bmLoop______").folderPath;
  // Two folders that are each other's parent would loop forever, so the walk stops at
  // maxFolderDepth entries; the last entry is the bookmark's own folder A and the one before it B,
  // as paths run from outermost to innermost.
  ASSERT_EQ(loop.size(), static_cast<std::size_t>(FirefoxParser::maxFolderDepth));
  EXPECT_EQ(loop.back(), "A");
  EXPECT_EQ(loop[loop.size() - 2], "B");
  // A folder that is its own parent repeats its title up to the same bound, 64 entries.
  EXPECT_EQ(found.at("bmSelf______").folderPath, std::vector<std::string>(64, "Self"));
}

TEST_F(FirefoxParserTest, RootFoldersAreNamedWhateverTheirStoredTitles) {
  // Renaming the stored toolbar and root titles changes nothing, as the toolbar's name does not
  // come from its title.
  places.run("UPDATE moz_bookmarks SET title = 'Symbolleiste' WHERE guid = 'toolbar_____'");
  places.run("UPDATE moz_bookmarks SET title = 'Everything' WHERE guid = 'root________'");
  places.bookmark(100, 3, "'bmBar_______'", "'Bar'", "1", "'https://bar.example/'");
  places.bookmark(101, 4, "'bmTags______'", "'Tagged'", "1", "'https://tag.example/'");

  auto snapshot = FirefoxParser::parse(places.path(), "p");
  ASSERT_TRUE(snapshot);
  auto found = byGUID(*snapshot);
  EXPECT_EQ(found.at("bmBar_______").folderPath, std::vector<std::string>{"Bookmarks Toolbar"});
  // The tags root is no shown root: its stored title is used, and the invisible root adds nothing.
  EXPECT_EQ(found.at("bmTags______").folderPath, std::vector<std::string>{"tags"});
}

TEST_F(FirefoxParserTest, BookmarksKeepRowOrderWhenTheirFoldersInterleave) {
  places.folder(10, 3, "'News'", "'folderNews__'");
  places.folder(11, 2, "'Work'", "'folderWork__'");
  places.bookmark(100, 10, "'bm0_________'", "'0'", "1", "'https://0.example/'");
  places.bookmark(101, 10, "'bm1_________'", "'1'", "1", "'https://1.example/'");
  places.bookmark(102, 11, "'bm2_________'", "'2'", "1", "'https://2.example/'");
  places.bookmark(103, 0, "'bm3_________'", "'3'", "1", "'https://3.example/'");
  places.bookmark(104, 10, "'bm4_________'", "'4'", "1", "'https://4.example/'");
  places.bookmark(105, 999, "'bm5_________'", "'5'", "1", "'https://5.example/'");
  places.bookmark(106, 11, "'bm6_________'", "'6'", "1", "'https://6.example/'");

  auto snapshot = FirefoxParser::parse(places.path(), "p");
  ASSERT_TRUE(snapshot);
  using Path = std::vector<std::string>;
  // Bookmarks come out in row order, not grouped by folder; 3 and 5 stay in place though their
  // paths are empty.
  const Path news{"Bookmarks Toolbar", "News"}, work{"Bookmarks Menu", "Work"};
  const std::vector<std::pair<std::string, Path>> expected{
      {"bm0_________", news}, {"bm1_________", news}, {"bm2_________", work}, {"bm3_________", {}},
      {"bm4_________", news}, {"bm5_________", {}},   {"bm6_________", work},
  };
  std::vector<std::pair<std::string, Path>> seen;
  for (const auto& bookmark : snapshot->bookmarks) seen.emplace_back(bookmark.sourceGUID, bookmark.folderPath);
  EXPECT_EQ(seen, expected);
}

TEST_F(FirefoxParserTest, EmptyDatabaseGivesAnEmptySnapshot) {
  // Only root rows exist, so the list is empty while source and the given profile are still set.
  auto snapshot = FirefoxParser::parse(places.path(), "");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(*snapshot, (BookmarkSnapshot{BookmarkSource::firefox, "", {}}));
}

TEST(FirefoxParserFailureTest, ReaderErrorsArePassedOn) {
  TemporaryDirectory home;
  auto missing = home.path() / "missing" / "places.sqlite";
  // A text file that parse is given as a database.
  std::ofstream(home.path() / "profiles.ini") << "[Profile0]\nPath=Profiles/a\n";
  {
    // A real database with moz_places but no moz_bookmarks, so opening succeeds and only the query
    // fails.
    sqlite3* db = nullptr;
    sqlite3_open((home.path() / "other.sqlite").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  struct Case {
    const char* name;
    fs::path path;
    SQLiteError::Kind kind;
    std::string message;
  };
  // Missing and non-database files both report cannotOpen, the first with its path; the absent
  // table reports queryFailed with SQLite's message.
  const Case cases[] = {
      {"missing file", missing, SQLiteError::Kind::cannotOpen, "no such file: " + missing.string()},
      {"not a database", home.path() / "profiles.ini", SQLiteError::Kind::cannotOpen, "file is not a database"},
      {"no bookmark table", home.path() / "other.sqlite", SQLiteError::Kind::queryFailed,
       "no such table: moz_bookmarks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto snapshot = FirefoxParser::parse(c.path, "p");
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), (SQLiteError{c.kind, c.message}));
  }
  // Parsing a missing path must not create the file, which a plain sqlite3_open would do.
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
