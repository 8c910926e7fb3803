// FirefoxParser::parse of a generated places database (100,000 bookmarks in 5,000 folders), against
// running the same two statements through the SQLite C API without converting any row, in the same
// run. The figure tracked is the ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ImportKit/FirefoxParser.h"

namespace fs = std::filesystem;

namespace {

// 5,000 folders of 20 bookmarks each give 100,000 bookmarks.
constexpr int folderCount = 5000;
constexpr int bookmarksPerFolder = 20;
constexpr int bookmarkCount = folderCount * bookmarksPerFolder;

// Type 2 rows are folders and type 1 rows are bookmarks; the second statement joins each bookmark
// to its place row for the URL.
const char* const foldersSQL = "SELECT id, parent, title, guid FROM moz_bookmarks WHERE type = 2";
const char* const bookmarksSQL =
    "SELECT b.guid, b.title, b.parent, b.dateAdded, p.url\n"
    "FROM moz_bookmarks b JOIN moz_places p ON b.fk = p.id\n"
    "WHERE b.type = 1 AND p.url IS NOT NULL";

void run(sqlite3* db, const char* sql) {
  // sqlite3_exec runs every statement in the string in turn; any failure aborts, since the
  // benchmark has nothing to measure without the database.
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// The tables and indexes Firefox creates, its root folders, and folders nested four deep under
// the menu, toolbar and other-bookmarks roots.
fs::path generatedDatabase(const fs::path& folder) {
  fs::path path = folder / "places.sqlite";
  // Removes a database left by an earlier run, so CREATE TABLE does not fail on existing tables.
  fs::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  // The first 30 folders go to the menu, toolbar and unfiled roots by i % 3; folder i from 30 on
  // sits under folder (i - 30) / 4, so folders 30 to 33 share the first generated folder; bookmark
  // i lies in folder i / 20 at position i % 20, and the bulk inserts run in one transaction.
  run(db, R"sql(
    CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
      visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
      frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT,
      foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT,
      preview_image_url TEXT, site_name TEXT, origin_id INTEGER, recalc_frecency INTEGER NOT NULL DEFAULT 0,
      alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
      position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
      lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0,
      syncChangeCounter INTEGER NOT NULL DEFAULT 1);
    CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
    CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);
    CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);
    CREATE UNIQUE INDEX moz_places_url_hashindex ON moz_places (url_hash, url);
    INSERT INTO moz_bookmarks (id, type, parent, position, title, guid, dateAdded) VALUES
      (1, 2, 0, 0, '', 'root________', 1), (2, 2, 1, 0, 'menu', 'menu________', 1),
      (3, 2, 1, 1, 'toolbar', 'toolbar_____', 1), (4, 2, 1, 2, 'tags', 'tags________', 1),
      (5, 2, 1, 3, 'unfiled', 'unfiled_____', 1), (6, 2, 1, 4, 'mobile', 'mobile______', 1);
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)
    INSERT INTO moz_bookmarks (id, type, parent, position, title, guid, dateAdded)
      SELECT 100 + i, 2, CASE WHEN i >= 30 THEN 100 + (i - 30) / 4 WHEN i % 3 = 0 THEN 2 WHEN i % 3 = 1 THEN 3 ELSE 5 END, i,
             'Folder ' || i, printf('folder%06d', i), 1600000000000000 + i
      FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
    INSERT INTO moz_places (id, url, title, guid, url_hash)
      SELECT 1000000 + i, 'https://www.example.com/articles/' || i || '/a-title-for-the-page?ref=bookmark',
             'Page ' || i, printf('place%07d', i), i
      FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
    INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid, dateAdded)
      SELECT 10000 + i, 1, 1000000 + i, 100 + i / 20, i % 20, 'Page ' || i || ' about something worth reading',
             printf('bmrk%08d', i), 1600000000000000 + i * 1000
      FROM n;
    COMMIT;
  )sql");
  sqlite3_close(db);
  return path;
}

// The same statements through the C API: open as the reader does, step every row, read nothing.
void stepOnly(const fs::path& path) {
  // ro and immutable let SQLite skip locking and change checks, matching how the reader opens the
  // file.
  std::string uri = "file:" + path.string() + "?mode=ro&immutable=1";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) std::abort();
  // Both statements are prepared afresh on each call, just as a parse has to do.
  for (const char* sql : {foldersSQL, bookmarksSQL}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    // Steps until anything other than SQLITE_ROW, reading no columns, so only SQLite's own work is
    // timed.
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
}

void FirefoxParse(benchmark::State& state) {
  static const fs::path folder = [] {
    fs::path created = fs::temp_directory_path() / "zerl-bench-firefox";
    fs::create_directories(created);
    return created;
  }();
  // Built once on the first call and reused by every later run of the benchmark.
  static const fs::path database = generatedDatabase(folder);
  double rawSeconds = 0, parseSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    stepOnly(database);
    auto middle = std::chrono::steady_clock::now();
    auto snapshot = FirefoxParser::parse(database, "Profiles/bench.default");
    auto end = std::chrono::steady_clock::now();
    // The last bookmark lies in folder 4999, under folders 1242, 303, 68 and 9 and then the menu
    // root, so a path shorter than two means the parser lost the parent links.
    if (!snapshot || snapshot->bookmarks.size() != static_cast<std::size_t>(bookmarkCount) ||
        snapshot->bookmarks.back().folderPath.size() < 2) {
      state.SkipWithError("parse failed or lost bookmarks");
      return;
    }
    benchmark::DoNotOptimize(snapshot->bookmarks.data());
    rawSeconds += std::chrono::duration<double>(middle - start).count();
    parseSeconds += std::chrono::duration<double>(end - middle).count();
    // Only the parser time is reported, as UseManualTime asks.
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.SetItemsProcessed(state.iterations() * bookmarkCount);
  state.counters["raw_ms"] = rawSeconds * 1000 / static_cast<double>(state.iterations());
  // A ratio of the sums over all iterations, not a mean of per-iteration ratios.
  state.counters["ratio_to_raw_sqlite"] = parseSeconds / rawSeconds;
}
BENCHMARK(FirefoxParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Supplies a main that only initialises and runs the registered benchmarks.
BENCHMARK_MAIN();
