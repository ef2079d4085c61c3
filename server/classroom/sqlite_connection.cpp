#include <sqlite3.h>

#include <memory>

#include "server/classroom/sql_connection.h"

namespace classroom {

namespace {

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { sqlite3_close(db_); }

  std::optional<std::vector<SqlRow>> Run(const std::string& sql, const std::vector<std::string>& params,
                                         std::string& error) override {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return std::nullopt;
    }
    // Finalizes on every way out; sqlite3_close refuses a connection that still has open
    // statements.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1.
      sqlite3_bind_text(raw, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                        SQLITE_TRANSIENT);
    }
    std::vector<SqlRow> rows;
    for (;;) {
      const int step = sqlite3_step(raw);
      // A write without RETURNING ends here at once with an empty list, which is a success and
      // differs from nullopt.
      if (step == SQLITE_DONE) return rows;
      if (step != SQLITE_ROW) {
        error = sqlite3_errmsg(db_);
        return std::nullopt;
      }
      SqlRow row;
      for (int c = 0; c < sqlite3_column_count(raw); ++c) {
        const auto* text = sqlite3_column_text(raw, c);
        if (text == nullptr) {
          row.emplace_back();
        } else {
          // The text is copied because the next step invalidates the pointer.
          row.emplace_back(std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(raw, c)));
        }
      }
      rows.push_back(std::move(row));
    }
  }

  bool Script(const std::string& sql, std::string& error) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      error = message != nullptr ? message : "unknown SQLite failure";
      sqlite3_free(message);
      return false;
    }
    return true;
  }

  // In SQLite this column is the row number itself, so inserts may leave out id.
  const char* IdColumn() const override { return "INTEGER PRIMARY KEY"; }

 private:
  sqlite3* db_;
};

}  // namespace

std::unique_ptr<SqlConnection> ConnectSqlite(const std::string& file, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    error = file + ": " + (db ? sqlite3_errmsg(db) : "cannot open the database");
    // A failed open can still leave a handle to close, and its message has to be read first.
    sqlite3_close(db);
    return nullptr;
  }
  auto connection = std::make_unique<SqliteConnection>(db);
  // Another process (a second zelserve on the same class) may hold the lock a moment.
  sqlite3_busy_timeout(db, 5000);
  if (!connection->Script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error)) {
    error = file + ": " + error;
    return nullptr;
  }
  return connection;
}

}  // namespace classroom
