#pragma once
// A read-only gateway to an SQLite database file that another program (a running browser) may have
// open. It opens the file strictly read-only, runs one SQL text at a time and hands back every row
// as a table from column name to a dynamically typed value.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SQLiteReader {
 public:
  struct SQLiteError {
    enum class Kind {
      cannotOpen,   // the file does not exist, is not a database, or SQLite refuses to open it
      queryFailed,  // SQLite refuses to prepare the SQL text
    };
    Kind kind;
    std::string message;  // SQLite's own message, or "no such file: " + path

    static SQLiteError cannotOpen(std::string message) { return {Kind::cannotOpen, std::move(message)}; }
    static SQLiteError queryFailed(std::string message) { return {Kind::queryFailed, std::move(message)}; }
    bool operator==(const SQLiteError&) const = default;
  };

  using Blob = std::vector<std::uint8_t>;
  // INTEGER, FLOAT, TEXT (UTF-8, up to the first NUL) and non-empty BLOB values. NULL and empty
  // blobs have no value: their column is absent from the row.
  using Value = std::variant<std::int64_t, double, std::string, Blob>;

  // One result row. Column names are those SQLite reports (an "AS" alias or the bare name); when
  // two columns share a name, the later column's value wins.
  class Row {
   public:
    const Value* find(std::string_view column) const;  // null when absent
    bool contains(std::string_view column) const { return find(column) != nullptr; }

    // The column's value when present and of that type.
    std::optional<std::int64_t> integer(std::string_view column) const;
    std::optional<double> real(std::string_view column) const;
    std::optional<std::string_view> text(std::string_view column) const;
    const Blob* blob(std::string_view column) const;

    // The text moved out of the row (the row keeps an empty text); none when not text.
    std::optional<std::string> takeText(std::string_view column);

    // Names of the columns that have a value, in column order.
    std::vector<std::string_view> columns() const;
    std::size_t size() const;

   private:
    friend class SQLiteReader;
    std::shared_ptr<const std::vector<std::string>> names_;  // distinct names, shared by all rows
    std::vector<std::optional<Value>> values_;                // one slot per distinct name
  };

  // The row a statement is on while scan() steps through it, read by column index straight from
  // SQLite, with the same types as a Row's values (no table is built). Valid only inside the scan
  // callback.
  class Cursor {
   public:
    int columnCount() const;
    // The column's value when it is of that type in this row; absent for NULL, other types and
    // indexes past the last column. Running out of memory ends the scan with queryFailed.
    std::optional<std::int64_t> integer(int column) const;
    std::optional<double> real(int column) const;
    std::optional<std::string> text(int column) const;  // valid UTF-8, up to the first NUL

   private:
    friend class SQLiteReader;
    explicit Cursor(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* statement_;
  };

  // Opens the database file at path read-only (with `immutable`, SQLite also takes no locks and
  // ignores any journal or write-ahead log beside it). Fails with cannotOpen when no file exists at
  // path (SQLite is not called, so nothing is created), when the file is not a database, or when
  // SQLite refuses it.
  static std::expected<SQLiteReader, SQLiteError> open(const std::filesystem::path& path, bool immutable);

  SQLiteReader(SQLiteReader&& other) noexcept;
  SQLiteReader& operator=(SQLiteReader&& other) noexcept;
  SQLiteReader(const SQLiteReader&) = delete;
  SQLiteReader& operator=(const SQLiteReader&) = delete;
  ~SQLiteReader();  // closes the connection

  // Prepares `sql` as one statement (no parameters) and returns all its rows in stepping order.
  // Fails with queryFailed when it does not prepare. A failure while stepping ends the rows early
  // without an error. One reader is used from one thread at a time.
  std::expected<std::vector<Row>, SQLiteError> query(std::string_view sql) const;

  // The same rows, handed to onRow one at a time as SQLite steps through them, without keeping
  // them: one Row object is reused, so onRow may move texts out of it but must not keep it.
  std::expected<void, SQLiteError> forEachRow(std::string_view sql, const std::function<void(Row&)>& onRow) const;

  // The same rows again, for callers that know their statement's columns: onRow reads each
  // column it needs once, by index, without the cost of a table per row. Fails as query does.
  // Returns how many times SQLite stepped from one row to the next in full table scans to answer
  // the statement (0 when it used only indexes): one fewer than the rows of a table it read whole.
  std::expected<std::int64_t, SQLiteError> scan(std::string_view sql,
                                                const std::function<void(const Cursor&)>& onRow) const;

 private:
  explicit SQLiteReader(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};
