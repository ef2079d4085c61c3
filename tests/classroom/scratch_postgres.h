// A PostgreSQL server of the tests' own: a new cluster in a scratch folder, listening only
// on a unix socket in that folder, stopped and removed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace classroom::testing {

class ScratchPostgres {
 public:
  ScratchPostgres();  // starts it; ok() tells whether that worked, error() why not
  ~ScratchPostgres();
  ScratchPostgres(const ScratchPostgres&) = delete;
  ScratchPostgres& operator=(const ScratchPostgres&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // A connection string for `database` (created on first use by NewDatabase).
  std::string Conninfo(const std::string& database) const;
  // Creates an empty database and returns its connection string.
  std::string NewDatabase(const std::string& name);

 private:
  bool Run(const std::vector<std::string>& argv);

  std::filesystem::path dir_;
  std::filesystem::path bin_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace classroom::testing
