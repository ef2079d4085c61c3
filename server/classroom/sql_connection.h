// The little the storage needs of a database: statements with parameters, rows of text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace classroom {

using SqlRow = std::vector<std::optional<std::string>>;

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // Runs `sql` with `?` placeholders bound to `params` (as text, never spliced into the
  // statement). Returns the rows, or nothing with `error` set.
  virtual std::optional<std::vector<SqlRow>> Run(const std::string& sql,
                                                 const std::vector<std::string>& params,
                                                 std::string& error) = 0;
  // Several statements without parameters (the schema).
  virtual bool Script(const std::string& sql, std::string& error) = 0;
  // The column type of a row number the database gives.
  virtual const char* IdColumn() const = 0;
};

std::unique_ptr<SqlConnection> ConnectSqlite(const std::string& file, std::string& error);
std::unique_ptr<SqlConnection> ConnectPostgres(const std::string& conninfo, std::string& error);

}  // namespace classroom
