/*
 * Builds a throwaway PostgreSQL cluster with the installed initdb and pg_ctl and takes it down
 * again. The constructor finds the programs, makes the folder and starts the server through Run,
 * which forks, waits and leaves a message in error_ on failure. NewDatabase needs that running
 * server, and the destructor reads ok_ and error_ to decide whether to stop it and whether the
 * folder goes.
 */
#include "scratch_postgres.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace classroom::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPort = "5999";  // only names the socket file: no TCP is opened

fs::path FindBin() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(entry.path() / "bin" / "initdb")) return entry.path() / "bin";
  }
  return {};
}

}  // namespace

bool ScratchPostgres::Run(const std::vector<std::string>& argv) {
  // The server refuses to run as root: as root it runs as the postgres user.
  std::vector<std::string> full;
  if (::geteuid() == 0) full = {"/usr/bin/setpriv", "--reuid=postgres", "--regid=postgres", "--clear-groups"};
  full.insert(full.end(), argv.begin(), argv.end());
  // These pointers lead into the strings of full, so full must not change from here until execv,
  // which also needs the closing null.
  std::vector<char*> args;
  for (std::string& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string log = (dir_ / "commands.log").string();
    if (FILE* f = std::freopen(log.c_str(), "a", stdout)) ::dup2(::fileno(f), STDERR_FILENO);
    ::chdir(dir_.c_str());
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed execv arrives here as exit status 127, and a child killed by a signal counts as
  // failed too.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error_ = full[0] + " ... " + argv[0] + " failed; see " + (dir_ / "commands.log").string();
  return false;
}

ScratchPostgres::ScratchPostgres() {
  bin_ = FindBin();
  if (bin_.empty()) {
    error_ = "no PostgreSQL server under /usr/lib/postgresql (install postgresql)";
    return;
  }
  char pattern[] = "/tmp/zel-pg-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    error_ = "cannot make a scratch folder";
    return;
  }
  dir_ = pattern;
  // mkdtemp gives the folder to root alone, so the postgres user could not write there without the
  // chown.
  if (::geteuid() == 0) {
    const passwd* pg = ::getpwnam("postgres");
    if (pg == nullptr || ::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
      error_ = "no postgres user to run the server as";
      return;
    }
  }
  const std::string data = (dir_ / "data").string();
  // The && skips pg_ctl when initdb fails; -w makes pg_ctl wait, up to 60 seconds, for the server
  // to be ready.
  ok_ = Run({(bin_ / "initdb").string(), "-D", data, "-A", "trust", "-U", "zel", "--no-sync", "-E", "UTF8"}) &&
        Run({(bin_ / "pg_ctl").string(), "-D", data, "-l", (dir_ / "server.log").string(), "-w", "-t", "60",
             "-o", "-c listen_addresses='' -k " + dir_.string() + " -p " + kPort + " -c fsync=off", "start"});
}

ScratchPostgres::~ScratchPostgres() {
  if (ok_) Run({(bin_ / "pg_ctl").string(), "-D", (dir_ / "data").string(), "-w", "-t", "60", "-m", "fast", "stop"});
  // After a failed start the folder stays, because error_ points to the log inside it.
  if (!dir_.empty() && (ok_ || error_.empty())) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string ScratchPostgres::Conninfo(const std::string& database) const {
  return "host=" + dir_.string() + " port=" + kPort + " user=zel dbname=" + database;
}

std::string ScratchPostgres::NewDatabase(const std::string& name) {
  PGconn* db = PQconnectdb(Conninfo("postgres").c_str());
  std::string sql = "CREATE DATABASE " + name;  // a fixed name from the test itself
  PGresult* result = PQexec(db, sql.c_str());
  // A failed connection also ends here, as a null result reads as an error status. The connection
  // string is returned regardless, so callers must look at error().
  if (PQresultStatus(result) != PGRES_COMMAND_OK) error_ = PQerrorMessage(db);
  PQclear(result);
  PQfinish(db);
  return Conninfo(name);
}

}  // namespace classroom::testing
