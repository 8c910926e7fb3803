#include "ImportKit/SQLiteReader.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "Platform/FileSystem.h"

namespace {

// "#", "?" and "%" end or escape the path part of an SQLite URI; every other byte is taken as is,
// so ordinary paths go in unchanged. A path that starts with "//" would read as "file://host/...",
// so its second slash is escaped too.
std::string uriPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  std::string_view rest = path;
  if (rest.starts_with("//")) {
    out += "/%2F";
    rest.remove_prefix(2);
  }
  for (char c : rest) {
    switch (c) {
      case '#': out += "%23"; break;
      case '?': out += "%3F"; break;
      case '%': out += "%25"; break;
      default: out += c;
    }
  }
  return out;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t sequenceLength(const unsigned char* s, std::size_t i, std::size_t n) {
  unsigned char c = s[i];
  auto continuation = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    unsigned char d = s[i + 1];
    if (c == 0xE0 && d < 0xA0) return 0;   // overlong
    if (c == 0xED && d > 0x9F) return 0;   // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    unsigned char d = s[i + 1];
    if (c == 0xF0 && d < 0x90) return 0;  // overlong
    if (c == 0xF4 && d > 0x8F) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// Browsers' databases occasionally hold text that is not valid UTF-8; it is read with each bad
// byte replaced by U+FFFD so every text a reader hands on is valid. `size` is SQLite's byte count
// for the text; the text itself ends at the first NUL within it.
std::string utf8Text(const char* text, std::size_t size) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  // Most texts (URLs, GUIDs) are ASCII without a NUL: test eight bytes at a time for both.
  constexpr std::uint64_t ones = 0x0101010101010101u, highBits = 0x8080808080808080u;
  for (std::uint64_t word; i + 8 <= size; i += 8) {
    std::memcpy(&word, text + i, 8);
    if ((word | ((word - ones) & ~word)) & highBits) break;
  }
  while (i < size && s[i] != 0 && s[i] < 0x80) ++i;
  if (i == size || s[i] == 0) return std::string(text, i);
  const void* nul = std::memchr(text + i, 0, size - i);
  std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
  std::string out(text, i);
  while (i < n) {
    std::size_t length = sequenceLength(s, i, n);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text + i, length);
      i += length;
    }
  }
  return out;
}

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

}  // namespace

std::expected<SQLiteReader, SQLiteReader::SQLiteError> SQLiteReader::open(const std::filesystem::path& path,
                                                                         bool immutable) {
  try {
    // Tested first so that SQLite never creates a missing file.
    if (!FileSystem::exists(path)) return std::unexpected(SQLiteError::cannotOpen("no such file: " + path.string()));

    std::string uri = "file:" + uriPath(path.string()) + "?mode=ro";
    if (immutable) uri += "&immutable=1";

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db ? sqlite3_errmsg(db) : "unknown";
      sqlite3_close(db);
      return std::unexpected(SQLiteError::cannotOpen(std::move(message)));
    }
    if (!db) return std::unexpected(SQLiteError::cannotOpen("unknown"));
    SQLiteReader reader(db);

    // SQLite only looks at the file's header when it first reads the schema; reading it now lets a
    // file that is not a database fail here rather than at the caller's first query. Other failures
    // (a lock held by a writer, say) are left for the query to meet, as they would be without this.
    sqlite3_stmt* probe = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 0", -1, &probe, nullptr);
    Statement probeGuard(probe);
    if (rc != SQLITE_OK && (rc & 0xFF) == SQLITE_NOTADB)
      return std::unexpected(SQLiteError::cannotOpen(sqlite3_errmsg(db)));
    return reader;
  } catch (const std::bad_alloc&) {
    return std::unexpected(SQLiteError::cannotOpen("out of memory"));
  }
}

SQLiteReader::SQLiteReader(SQLiteReader&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SQLiteReader& SQLiteReader::operator=(SQLiteReader&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SQLiteReader::~SQLiteReader() { sqlite3_close(db_); }

namespace {

std::expected<Statement, SQLiteReader::SQLiteError> prepared(sqlite3* db, std::string_view sql) {
  using SQLiteError = SQLiteReader::SQLiteError;
  if (!db) return std::unexpected(SQLiteError::queryFailed("no open database"));
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(SQLiteError::queryFailed("SQL text too long"));
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK || !statement) return std::unexpected(SQLiteError::queryFailed(sqlite3_errmsg(db)));
  return statement;
}

// The connection's own lock, held while a statement is stepped: SQLite takes it again for every
// step and column read, and taking a lock this thread already holds costs far less. One reader is
// used from one thread at a time, so nobody else waits on it.
class ConnectionLock {
 public:
  explicit ConnectionLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
  ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

}  // namespace

std::expected<void, SQLiteReader::SQLiteError> SQLiteReader::forEachRow(
    std::string_view sql, const std::function<void(Row&)>& onRow) const {
  try {
    auto statement = prepared(db_, sql);
    if (!statement) return std::unexpected(statement.error());
    sqlite3_stmt* raw = statement->get();
    ConnectionLock lock(db_);

    // Columns that share a name share one slot, so the later column's value replaces the earlier.
    int count = sqlite3_column_count(raw);
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<std::size_t> slotOf(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(raw, i);
      if (!name) return std::unexpected(SQLiteError::queryFailed("out of memory"));
      std::size_t slot = 0;
      while (slot < names->size() && (*names)[slot] != name) ++slot;
      if (slot == names->size()) names->emplace_back(name);
      slotOf[static_cast<std::size_t>(i)] = slot;
    }

    Row row;
    row.names_ = std::move(names);
    while (sqlite3_step(raw) == SQLITE_ROW) {
      row.values_.resize(row.names_->size());
      for (auto& slot : row.values_) slot.reset();
      for (int i = 0; i < count; ++i) {
        auto& slot = row.values_[slotOf[static_cast<std::size_t>(i)]];
        switch (sqlite3_column_type(raw, i)) {
          case SQLITE_INTEGER: slot.emplace(std::in_place_type<std::int64_t>, sqlite3_column_int64(raw, i)); break;
          case SQLITE_FLOAT: slot.emplace(std::in_place_type<double>, sqlite3_column_double(raw, i)); break;
          case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
            if (!text) return std::unexpected(SQLiteError::queryFailed("out of memory"));
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(raw, i));
            slot.emplace(std::in_place_type<std::string>, utf8Text(text, size));
            break;
          }
          case SQLITE_BLOB: {
            int size = sqlite3_column_bytes(raw, i);
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, i));
            if (size > 0 && bytes) slot.emplace(std::in_place_type<Blob>, bytes, bytes + size);
            break;
          }
          default: break;  // NULL: no entry
        }
      }
      onRow(row);
    }
    return {};
  } catch (const std::bad_alloc&) {
    return std::unexpected(SQLiteError::queryFailed("out of memory"));
  }
}

std::expected<std::int64_t, SQLiteReader::SQLiteError> SQLiteReader::scan(
    std::string_view sql, const std::function<void(const Cursor&)>& onRow) const {
  try {
    auto statement = prepared(db_, sql);
    if (!statement) return std::unexpected(statement.error());
    ConnectionLock lock(db_);
    const Cursor cursor(statement->get());
    while (sqlite3_step(statement->get()) == SQLITE_ROW) onRow(cursor);
    return sqlite3_stmt_status(statement->get(), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(SQLiteError::queryFailed("out of memory"));
  }
}

std::expected<std::vector<SQLiteReader::Row>, SQLiteReader::SQLiteError> SQLiteReader::query(
    std::string_view sql) const {
  try {
    std::vector<Row> rows;
    auto done = forEachRow(sql, [&](Row& row) {
      rows.push_back(std::move(row));
      row.names_ = rows.back().names_;
    });
    if (!done) return std::unexpected(done.error());
    return rows;
  } catch (const std::bad_alloc&) {
    return std::unexpected(SQLiteError::queryFailed("out of memory"));
  }
}

// ---------------------------------------------------------------------------------------------
// Row

const SQLiteReader::Value* SQLiteReader::Row::find(std::string_view column) const {
  if (!names_) return nullptr;
  for (std::size_t i = 0; i < values_.size(); ++i)
    if ((*names_)[i] == column) return values_[i] ? &*values_[i] : nullptr;
  return nullptr;
}

std::optional<std::int64_t> SQLiteReader::Row::integer(std::string_view column) const {
  const Value* value = find(column);
  if (const auto* i = value ? std::get_if<std::int64_t>(value) : nullptr) return *i;
  return std::nullopt;
}

std::optional<double> SQLiteReader::Row::real(std::string_view column) const {
  const Value* value = find(column);
  if (const auto* d = value ? std::get_if<double>(value) : nullptr) return *d;
  return std::nullopt;
}

std::optional<std::string_view> SQLiteReader::Row::text(std::string_view column) const {
  const Value* value = find(column);
  if (const auto* s = value ? std::get_if<std::string>(value) : nullptr) return std::string_view(*s);
  return std::nullopt;
}

const SQLiteReader::Blob* SQLiteReader::Row::blob(std::string_view column) const {
  const Value* value = find(column);
  return value ? std::get_if<Blob>(value) : nullptr;
}

std::optional<std::string> SQLiteReader::Row::takeText(std::string_view column) {
  auto* value = const_cast<Value*>(find(column));
  if (auto* s = value ? std::get_if<std::string>(value) : nullptr) return std::move(*s);
  return std::nullopt;
}

std::vector<std::string_view> SQLiteReader::Row::columns() const {
  std::vector<std::string_view> present;
  for (std::size_t i = 0; i < values_.size(); ++i)
    if (values_[i]) present.push_back((*names_)[i]);
  return present;
}

std::size_t SQLiteReader::Row::size() const {
  std::size_t n = 0;
  for (const auto& value : values_) n += value.has_value();
  return n;
}

// ---------------------------------------------------------------------------------------------
// Cursor

// Each column is fetched once as SQLite's own value and read from there: every sqlite3_column_*
// call takes the connection's lock again, reading the fetched value does not. The value is
// protected as SQLite requires, because scan() holds that lock while the callback runs.

int SQLiteReader::Cursor::columnCount() const { return sqlite3_column_count(statement_); }

std::optional<std::int64_t> SQLiteReader::Cursor::integer(int column) const {
  sqlite3_value* value = sqlite3_column_value(statement_, column);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_value_int64(value);
}

std::optional<double> SQLiteReader::Cursor::real(int column) const {
  sqlite3_value* value = sqlite3_column_value(statement_, column);
  if (sqlite3_value_type(value) != SQLITE_FLOAT) return std::nullopt;
  return sqlite3_value_double(value);
}

std::optional<std::string> SQLiteReader::Cursor::text(int column) const {
  sqlite3_value* value = sqlite3_column_value(statement_, column);
  if (sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (!text) throw std::bad_alloc();  // SQLite's only reason; scan() reports it as queryFailed
  return utf8Text(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}
