/*
 * Runs SQLiteReader against real database files that a separate writable sqlite3 connection
 * creates in a fresh temporary directory for each test. Opening is tried on files that are
 * missing, not databases, folders, empty, oddly named, locked by a writer or in write-ahead mode.
 * Reading is checked through query, which returns rows of values keyed by column name, and through
 * scan, which passes a by-index Cursor to a callback and returns a step count.
 */
#include "ImportKit/SQLiteReader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>

#include "Support/TemporaryDirectory.h"

namespace fs = std::filesystem;
using SQLiteError = SQLiteReader::SQLiteError;

namespace {

// A writable connection, the way a browser holds its own database.
class Writer {
 public:
  // sqlite3_open creates the file when it is absent. A failure is recorded with ADD_FAILURE, which
  // marks the test failed but lets it go on.
  explicit Writer(const fs::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot create " << path;
  }
  ~Writer() { sqlite3_close(db_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // sqlite3_exec runs each statement in the string in turn. SQLite allocates the error text, and
  // it is released with sqlite3_free whether or not one was set.
  void run(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
  }

 private:
  sqlite3* db_ = nullptr;
};

// The Writer is a temporary, so its connection is closed at the end of this statement and no other
// handle holds the file when a reader later opens it.
fs::path makeDatabase(const fs::path& path, const std::string& sql) {
  Writer(path).run(sql);
  return path;
}

void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Members are initialised in declaration order, so home must stay declared before database, which
// is created inside it.
class SQLiteReaderTest : public ::testing::Test {
 protected:
  TemporaryDirectory home;
  fs::path database = makeDatabase(home.path() / "places.sqlite",
                                    "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
                                    "INSERT INTO items VALUES (1, 'one'), (2, 'two');");
};

}  // namespace

// In both modes the error carries the path as given. The absent file must still not exist
// afterwards, so neither mode may create it.
TEST_F(SQLiteReaderTest, MissingFileFailsBeforeSQLiteAndCreatesNothing) {
  for (bool immutable : {true, false}) {
    auto path = home.path() / "absent.sqlite";
    auto reader = SQLiteReader::open(path, immutable);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error(), SQLiteError::cannotOpen("no such file: " + path.string()));
    EXPECT_FALSE(fs::exists(path));
  }
}

// Each content is written under its case name and must be refused when opened, not at the first
// query, with kind cannotOpen and the shown message. The third has a near-miss header followed by
// zero bytes.
TEST_F(SQLiteReaderTest, FileThatIsNotADatabaseFailsToOpen) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"text", "this is a profiles file, not a database\n"},
      {"json", std::string(4096, '{')},
      {"truncated header", std::string("SQLite format 2") + std::string(200, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = home.path() / c.name;
    writeFile(path, c.content);
    auto reader = SQLiteReader::open(path, true);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind, SQLiteError::Kind::cannotOpen);
    EXPECT_EQ(reader.error().message, "file is not a database");
  }
}

TEST_F(SQLiteReaderTest, FolderFailsToOpen) {
  auto reader = SQLiteReader::open(home.path(), true);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().kind, SQLiteError::Kind::cannotOpen);
}

// A query row holds only the columns that have a value, each in the type SQLite stored it as
// rather than the declared type. NULL and a zero-length blob leave no entry, so the first row has
// four entries and the second, with four NULLs, has two.
TEST_F(SQLiteReaderTest, ValuesFollowTheStorageClassOfEachRow) {
  makeDatabase(home.path() / "values.sqlite",
               "CREATE TABLE v(i INTEGER, r REAL, t TEXT, b BLOB, n TEXT, e BLOB);"
               "INSERT INTO v VALUES (7, 2.0, 'tëxt', x'00FF10', NULL, x'');"
               "INSERT INTO v VALUES ('not a number', 3, NULL, NULL, NULL, NULL);");
  auto reader = SQLiteReader::open(home.path() / "values.sqlite", true);
  ASSERT_TRUE(reader);
  auto rows = reader->query("SELECT * FROM v ORDER BY rowid");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);

  const auto& first = (*rows)[0];
  EXPECT_EQ(first.integer("i"), 7);
  EXPECT_EQ(first.real("r"), 2.0);
  // Accessors do not convert between types: integer() on the stored float 2.0 gives nothing.
  EXPECT_FALSE(first.integer("r")) << "an integral REAL stays a float";
  EXPECT_EQ(first.text("t"), "tëxt");
  ASSERT_NE(first.blob("b"), nullptr);
  EXPECT_EQ(*first.blob("b"), (SQLiteReader::Blob{0x00, 0xFF, 0x10}));
  EXPECT_FALSE(first.contains("n")) << "NULL has no entry";
  EXPECT_FALSE(first.contains("e")) << "an empty blob has no entry";
  EXPECT_EQ(first.columns(), (std::vector<std::string_view>{"i", "r", "t", "b"}));
  EXPECT_EQ(first.size(), 4u);

  // Column affinity decides per row: text that is no number stays text, 3 in a REAL column is a float.
  const auto& second = (*rows)[1];
  EXPECT_EQ(second.text("i"), "not a number");
  EXPECT_FALSE(second.integer("i"));
  EXPECT_EQ(second.real("r"), 3.0);
  EXPECT_EQ(second.size(), 2u);
  EXPECT_EQ(second.find("absent column"), nullptr);
}

// Each query returns one row with exactly one entry. A column takes its AS name or, without one,
// the expression text, so "SELECT 1.5" is keyed "1.5". Two columns with one name share a single
// entry. Text is cut at its first NUL, and invalid bytes are replaced by the sequence shown.
TEST_F(SQLiteReaderTest, ScalarsAndColumnNames) {
  auto reader = SQLiteReader::open(database, true);
  ASSERT_TRUE(reader);
  struct Case {
    const char* sql;
    const char* column;
    SQLiteReader::Value expected;
  };
  // 5000000000 is beyond 32 bits, so it only compares equal when it is read as a 64-bit integer.
  const Case cases[] = {
      {"SELECT 5000000000 AS big", "big", std::int64_t{5000000000}},
      {"SELECT -1 AS small", "small", std::int64_t{-1}},
      {"SELECT 1.5", "1.5", 1.5},
      {"SELECT name FROM items WHERE id = 2", "name", std::string("two")},
      {"SELECT items.name AS label FROM items WHERE id = 1", "label", std::string("one")},
      {"SELECT 1 AS a, 2 AS a", "a", std::int64_t{2}},             // the later column wins
      {"SELECT 1 AS a, NULL AS a", "a", std::int64_t{1}},          // ...when it has a value
      {"SELECT CAST(x'610062' AS TEXT) AS t", "t", std::string("a")},  // text ends at its first NUL
      {"SELECT CAST(x'61FF62' AS TEXT) AS t", "t", std::string("a\xEF\xBF\xBD" "b")},
      // Past the first eight bytes, where long texts are checked a word at a time.
      {"SELECT CAST(x'3031323334353637383900616263646566' AS TEXT) AS t", "t", std::string("0123456789")},
      {"SELECT CAST(x'3031323334353637383900FF6162636465' AS TEXT) AS t", "t", std::string("0123456789")},
      {"SELECT CAST(x'30313233343536373839FF00' AS TEXT) AS t", "t", std::string("0123456789\xEF\xBF\xBD")},
      {"SELECT 'abcdefghij\xC3\xABklmnopq' AS t", "t", std::string("abcdefghij\xC3\xABklmnopq")},
      {"SELECT 'abcdefghijklmnop' AS t", "t", std::string("abcdefghijklmnop")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto rows = reader->query(c.sql);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    const auto* value = (*rows)[0].find(c.column);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, c.expected);
    EXPECT_EQ((*rows)[0].size(), 1u);
  }
}

// A missing table, or SQL that is unparsable, empty or blank, is an error of kind queryFailed. A
// query that matches no rows succeeds with an empty list.
TEST_F(SQLiteReaderTest, QueryOutcomes) {
  auto reader = SQLiteReader::open(database, true);
  ASSERT_TRUE(reader);

  auto all = reader->query("SELECT id, name FROM items ORDER BY id");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].integer("id"), 1);
  EXPECT_EQ((*all)[1].text("name"), "two");

  auto none = reader->query("SELECT * FROM items WHERE id > 100");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  auto missing = reader->query("SELECT * FROM moz_bookmarks");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), SQLiteError::queryFailed("no such table: moz_bookmarks"));

  for (const char* bad : {"SELEC 1", "", "   "}) {
    SCOPED_TRACE(bad);
    auto result = reader->query(bad);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SQLiteError::Kind::queryFailed);
  }

  // A step that fails ends the rows without an error; the read-only connection never writes.
  auto write = reader->query("INSERT INTO items VALUES (3, 'three')");
  ASSERT_TRUE(write);
  EXPECT_TRUE(write->empty());
  EXPECT_EQ(reader->query("SELECT * FROM items")->size(), 2u);
}

// A zero-byte file opens as a database with no schema: sqlite_master reads back no rows, and any
// named table is missing.
TEST_F(SQLiteReaderTest, EmptyFileIsAnEmptyDatabase) {
  writeFile(home.path() / "empty.sqlite", "");
  auto reader = SQLiteReader::open(home.path() / "empty.sqlite", true);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->query("SELECT * FROM sqlite_master")->size(), 0u);
  EXPECT_EQ(reader->query("SELECT * FROM items").error().kind, SQLiteError::Kind::queryFailed);
}

// Each name is used for both the folder and the file. It holds characters that mean something in
// URIs (#, ?, %, &, =) or lie beyond ASCII, and the row the Writer stored must still read back.
TEST_F(SQLiteReaderTest, PathsWithURICharactersOpen) {
  for (const char* name : {"plain name.sqlite", "a#b.sqlite", "what?.sqlite", "100%.sqlite", "%41.sqlite",
                           "mode=rw&x.sqlite", "ünïcode.sqlite"}) {
    SCOPED_TRACE(name);
    auto folder = home.path() / (std::string("folder ") + name);
    fs::create_directories(folder);
    auto path = makeDatabase(folder / name, "CREATE TABLE t(x); INSERT INTO t VALUES ('here');");
    auto reader = SQLiteReader::open(path, true);
    ASSERT_TRUE(reader) << reader.error().message;
    auto rows = reader->query("SELECT x FROM t");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].text("x"), "here");
  }
}

TEST_F(SQLiteReaderTest, PathStartingWithTwoSlashesOpens) {
  // "file://..." would name a host; the same file under "//" must open like any other path.
  fs::path doubled = "/" + database.string();
  ASSERT_TRUE(doubled.string().starts_with("//"));
  auto reader = SQLiteReader::open(doubled, true);
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_EQ(reader->query("SELECT * FROM items")->size(), 2u);
}

// A Cursor reads by column index and gives a value only when the stored type matches the accessor.
// text(0) on the integer 7 and integer(2) on any text both give nothing. The word stored in the
// INTEGER column comes back through text(0).
TEST_F(SQLiteReaderTest, ScanReadsColumnsByIndexWithTheRowTypes) {
  makeDatabase(home.path() / "values.sqlite",
               "CREATE TABLE v(i INTEGER, r REAL, t TEXT, b BLOB);"
               "INSERT INTO v VALUES (7, 2.0, 't\xC3\xABxt', x'00FF');"
               "INSERT INTO v VALUES (NULL, 3, '', NULL);"
               "INSERT INTO v VALUES ('word', NULL, CAST(x'61FF0062' AS TEXT), NULL);");
  auto reader = SQLiteReader::open(home.path() / "values.sqlite", true);
  ASSERT_TRUE(reader);

  struct Seen {
    std::optional<std::int64_t> integer;
    std::optional<double> real;
    std::optional<std::string> text, integerAsText;
    std::optional<std::int64_t> textAsInteger;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  auto scanned = reader->scan("SELECT i, r, t FROM v ORDER BY rowid", [&](const SQLiteReader::Cursor& row) {
    EXPECT_EQ(row.columnCount(), 3);
    seen.push_back({row.integer(0), row.real(1), row.text(2), row.text(0), row.integer(2)});
  });
  ASSERT_TRUE(scanned);
  const std::vector<Seen> expected{
      {7, 2.0, "t\xC3\xABxt", std::nullopt, std::nullopt},
      {std::nullopt, 3.0, "", std::nullopt, std::nullopt},  // NULL is absent; an empty text is a text
      {std::nullopt, std::nullopt, "a\xEF\xBF\xBD", "word", std::nullopt},
  };
  EXPECT_EQ(seen, expected);

  // When prepare fails, scan returns queryFailed and never runs the callback.
  auto missing = reader->scan("SELECT * FROM moz_places", [](const SQLiteReader::Cursor&) { FAIL(); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), SQLiteError::queryFailed("no such table: moz_places"));
}

// scan's success value counts full-table-scan steps, not rows. Scanning all 50 rows gives 49,
// whether one row in five or every row reaches the callback. A rowid lookup or an empty range
// gives 0.
TEST_F(SQLiteReaderTest, ScanTellsHowFarItsFullTableScansStepped) {
  // The recursive CTE inserts ids 1 to 50 with kind = id % 5, so exactly 10 rows have kind 2.
  makeDatabase(home.path() / "many.sqlite",
               "CREATE TABLE m(id INTEGER PRIMARY KEY, kind INTEGER);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)"
               "  INSERT INTO m SELECT i, i % 5 FROM n;");
  auto reader = SQLiteReader::open(home.path() / "many.sqlite", true);
  ASSERT_TRUE(reader);
  struct Case {
    const char* sql;
    std::int64_t rows, steps;
  };
  const Case cases[] = {
      {"SELECT id FROM m WHERE kind = 2", 10, 49},  // the whole table, one step fewer than its rows
      {"SELECT id FROM m", 50, 49},
      {"SELECT id FROM m WHERE id = 7", 1, 0},  // a rowid lookup scans nothing
      {"SELECT id FROM m WHERE id > 100", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::int64_t rows = 0;
    auto steps = reader->scan(c.sql, [&](const SQLiteReader::Cursor&) { ++rows; });
    ASSERT_TRUE(steps);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(*steps, c.steps);
  }
}

// The Writer holds an EXCLUSIVE transaction with an uncommitted third row. The immutable reader
// must still open and read the two committed rows within five seconds, so it neither waits on the
// lock nor sees the pending insert.
TEST_F(SQLiteReaderTest, ImmutableReaderIgnoresAWritersLock) {
  Writer browser(database);
  browser.run("BEGIN EXCLUSIVE; INSERT INTO items VALUES (3, 'uncommitted');");

  auto started = std::chrono::steady_clock::now();
  auto reader = SQLiteReader::open(database, true);
  ASSERT_TRUE(reader);
  auto rows = reader->query("SELECT id FROM items ORDER BY id");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "must not wait on the lock";
  browser.run("ROLLBACK");
}

// The TRUNCATE checkpoint moves the first row into the main file. With automatic checkpoints off,
// the second row stays only in the -wal file, whose presence is checked, and the immutable reader
// sees one row.
TEST_F(SQLiteReaderTest, WriteAheadLoggedDatabaseShowsOnlyCheckpointedRows) {
  auto path = makeDatabase(home.path() / "wal.sqlite",
                           "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);"
                           "PRAGMA wal_checkpoint(TRUNCATE);");
  // This connection stays open until the test ends, so the -wal file still exists when the reader
  // opens the database.
  Writer browser(path);
  browser.run("PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES (2);");
  ASSERT_TRUE(fs::exists(home.path() / "wal.sqlite-wal"));

  auto reader = SQLiteReader::open(path, true);
  ASSERT_TRUE(reader) << reader.error().message;
  auto rows = reader->query("SELECT x FROM t");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].integer("x"), 1);
}

// A read-write reader is moved into a new object and is then overwritten by move assignment from
// an immutable one. Each must still query the two rows.
TEST_F(SQLiteReaderTest, MovedReaderKeepsTheConnection) {
  auto opened = SQLiteReader::open(database, false);
  ASSERT_TRUE(opened);
  SQLiteReader reader = std::move(*opened);
  EXPECT_EQ(reader.query("SELECT * FROM items")->size(), 2u);

  auto other = SQLiteReader::open(database, true);
  ASSERT_TRUE(other);
  reader = std::move(*other);
  EXPECT_EQ(reader.query("SELECT * FROM items")->size(), 2u);
}
