// The storage in SQL that both databases understand; only the row number column differs.
#include <sodium.h>

#include <mutex>

#include "server/classroom/class_config.h"
#include "server/classroom/sql_connection.h"
#include "server/classroom/storage.h"

namespace classroom {

namespace {

// Compared with size() of the tidied name, so bytes count, and blanks that tidying drops do not.
constexpr std::size_t kLongestName = 60;

// Remembers a blank and writes it only in front of the next other character. Trailing blanks
// therefore never come out, and a run of them comes out as one space: "  Ann \t Lee " gives "Ann
// Lee".
std::string Tidy(const std::string& name) {
  std::string out;
  bool blank = false;
  for (char c : name) {
    if (c == ' ' || c == '\t') {
      // While out is still empty the blank is leading, and is forgotten.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// A folder name that shows whose folder it is, made only of safe characters, with a
// random part so that two names that tidy alike never share a folder.
std::string FolderFor(const std::string& key) {
  // Each run of other characters becomes one dash, and none is put first, so the key "ann o'lee"
  // gives "ann-o-lee".
  std::string slug;
  for (char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      slug += c;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
    // With the dash and eight hex digits added below, a folder name has at most 41 characters.
    if (slug.size() >= 32) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // Reached when the key has no a-z or 0-9 at all, such as a name written wholly in Cyrillic.
  if (slug.empty()) slug = "student";
  // Four bytes give eight hex digits. libsodium must be started before this runs, which both Open
  // functions see to.
  unsigned char random[4];
  randombytes_buf(random, sizeof random);
  static const char kHex[] = "0123456789abcdef";
  slug += '-';
  for (unsigned char b : random) {
    // High half first, so the byte 0xA7 is written as "a7".
    slug += kHex[b >> 4];
    slug += kHex[b & 15];
  }
  return slug;
}

// A NULL column and an empty text read the same after this.
std::string Text(const std::optional<std::string>& field) { return field.value_or(""); }
// NULL counts as 0. std::stoll throws on text that is not a number, so use this for integer
// columns only.
std::int64_t Number(const std::optional<std::string>& field) {
  return field ? std::stoll(*field) : 0;
}

// Keeps students, grades, activity and thumbnails on one connection, which the mutex lets one
// thread use at a time. Callers name a student by text; the writes turn it into a NameKey and let
// the statement itself look up the id. The list methods drop the error text, so a failed query
// gives an empty list just as an empty table does.
class SqlStorage final : public Storage {
 public:
  explicit SqlStorage(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) {}

  // Runs at each opening, before the storage is handed out, and so takes no lock. IF NOT EXISTS
  // leaves existing tables as they are: a column changed here does not reach a database that
  // already has the table. students comes first because the other tables refer to it, and the
  // primary keys are what the ON CONFLICT clauses below rely on.
  bool CreateSchema(std::string& error) {
    return db_->Script(std::string("CREATE TABLE IF NOT EXISTS students (id ") + db_->IdColumn() +
                           ", name_key TEXT NOT NULL UNIQUE, name TEXT NOT NULL, folder TEXT NOT NULL UNIQUE);"
                           "CREATE TABLE IF NOT EXISTS grades (student_id BIGINT NOT NULL REFERENCES students(id),"
                           " course TEXT NOT NULL, lesson TEXT NOT NULL, file TEXT NOT NULL, record BIGINT NOT NULL,"
                           " taken TEXT NOT NULL, asked BIGINT NOT NULL, right_count BIGINT NOT NULL,"
                           " percent TEXT NOT NULL, PRIMARY KEY (student_id, course, lesson, file, record));"
                           "CREATE TABLE IF NOT EXISTS activity (session TEXT PRIMARY KEY,"
                           " student_id BIGINT NOT NULL REFERENCES students(id), instance TEXT NOT NULL,"
                           " course TEXT NOT NULL, lesson TEXT NOT NULL, state TEXT NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS thumbnails (student_id BIGINT PRIMARY KEY REFERENCES students(id),"
                           " image TEXT NOT NULL);",
                       error);
  }

  // Inserting first and then reading serves new and known students alike. A known one keeps the
  // stored spelling and folder: after "Ann Lee", signing in as "ANN  lee" still returns "Ann Lee".
  std::optional<Student> SignIn(const std::string& typed, std::string& error) override {
    const std::string name = Tidy(typed);
    if (name.empty()) {
      error = "a name is needed";
      return std::nullopt;
    }
    if (name.size() > kLongestName) {
      error = "the name is longer than " + std::to_string(kLongestName) + " characters";
      return std::nullopt;
    }
    // Unsigned, because the bytes of non-ASCII letters could otherwise be negative and count as
    // below 32. Tabs have already become spaces in Tidy; a line break is caught here.
    for (unsigned char c : name) {
      if (c < 32 || c == 127) {
        error = "the name holds a control character";
        return std::nullopt;
      }
    }
    const std::string key = NameKey(name);
    std::lock_guard lock(mutex_);
    // Two machines may add the same new student at once: the second insert does nothing
    // and both read the one row.
    if (!db_->Run("INSERT INTO students (name_key, name, folder) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                  {key, name, FolderFor(key)}, error)) {
      return std::nullopt;
    }
    // Read back by key, since a skipped insert does not tell which row was already there.
    auto rows = db_->Run("SELECT id, name, folder FROM students WHERE name_key = ?", {key}, error);
    if (!rows) return std::nullopt;
    // The insert is also skipped when the folder name is already taken, and then no row has this
    // key. Another sign-in draws a new random part.
    if (rows->empty()) {
      error = "the student could not be added";
      return std::nullopt;
    }
    const SqlRow& row = rows->front();
    return Student{Number(row[0]), Text(row[1]), Text(row[2])};
  }

  std::vector<Student> Roster() override {
    std::string error;
    std::lock_guard lock(mutex_);
    std::vector<Student> out;
    if (auto rows = db_->Run("SELECT id, name, folder FROM students ORDER BY name_key", {}, error)) {
      for (const SqlRow& row : *rows) out.push_back({Number(row[0]), Text(row[1]), Text(row[2])});
    }
    return out;
  }

  // The row of an existing (student, course, lesson, file, record) is overwritten, so sending the
  // same record again does no harm. True means that the statement ran; a name without a student
  // selects no row and stores nothing.
  bool PutGrade(const GradeRow& row, std::string& error) override {
    std::lock_guard lock(mutex_);
    // The parameters follow the order of the placeholders, with the name key last. All are bound
    // as text, so the casts give each its type within the SELECT. SQLite also needs the WHERE in
    // order not to read ON CONFLICT as the ON of a join.
    return db_
        ->Run("INSERT INTO grades (student_id, course, lesson, file, record, taken, asked, right_count, percent)"
              " SELECT id, CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS BIGINT), CAST(? AS TEXT), CAST(? AS BIGINT),"
              " CAST(? AS BIGINT), CAST(? AS TEXT)"
              " FROM students WHERE name_key = ?"
              " ON CONFLICT (student_id, course, lesson, file, record) DO UPDATE SET"
              " taken = excluded.taken, asked = excluded.asked, right_count = excluded.right_count,"
              " percent = excluded.percent",
              {row.course, row.lesson, row.file, std::to_string(row.record), row.taken,
               std::to_string(row.asked), std::to_string(row.right), row.percent, NameKey(row.student)},
              error)
        .has_value();
  }

  // Sorting by name_key keeps a student's rows together, and record sorts as a number, so 10 comes
  // after 9. The fields below are taken by position and must follow the SELECT list.
  std::vector<GradeRow> Grades() override {
    std::string error;
    std::lock_guard lock(mutex_);
    std::vector<GradeRow> out;
    auto rows = db_->Run(
        "SELECT s.name, g.course, g.lesson, g.file, g.record, g.taken, g.asked, g.right_count, g.percent"
        " FROM grades g JOIN students s ON s.id = g.student_id"
        " ORDER BY s.name_key, g.course, g.lesson, g.file, g.record",
        {}, error);
    if (rows) {
      for (const SqlRow& r : *rows) {
        out.push_back({Text(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), Number(r[4]), Text(r[5]), Number(r[6]),
                       Number(r[7]), Text(r[8])});
      }
    }
    return out;
  }

  // A session that is already stored keeps its student and instance; only state, course and lesson
  // change.
  bool PutActivity(const Activity& a, std::string& error) override {
    std::lock_guard lock(mutex_);
    // RETURNING yields a row for an insert and for an update alike, so an empty result can only
    // mean that no student matched.
    auto done = db_->Run(
        "INSERT INTO activity (session, student_id, instance, course, lesson, state)"
        " SELECT CAST(? AS TEXT), id, CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT)"
        " FROM students WHERE name_key = ?"
        " ON CONFLICT (session) DO UPDATE SET state = excluded.state, course = excluded.course,"
        " lesson = excluded.lesson RETURNING session",
        {a.session, a.instance, a.course, a.lesson, a.state, NameKey(a.student)}, error);
    // When the statement itself failed, done is empty and error already holds the reason from Run.
    if (done && done->empty()) {
      error = "no student \"" + a.student + "\"";
      return false;
    }
    return done.has_value();
  }

  std::vector<Activity> Activities() override {
    std::string error;
    std::lock_guard lock(mutex_);
    std::vector<Activity> out;
    auto rows = db_->Run(
        "SELECT a.session, s.name, a.instance, a.course, a.lesson, a.state"
        " FROM activity a JOIN students s ON s.id = a.student_id ORDER BY s.name_key, a.session",
        {}, error);
    if (rows) {
      for (const SqlRow& r : *rows) out.push_back({Text(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), Text(r[4]), Text(r[5])});
    }
    return out;
  }

  // The test for 'running' keeps the reason stored for sessions that ended earlier. Having none to
  // end is a success too.
  bool EndActivities(const std::string& instance, const std::string& state, std::string& error) override {
    std::lock_guard lock(mutex_);
    return db_->Run("UPDATE activity SET state = ? WHERE instance = ? AND state = 'running'", {state, instance},
                    error)
        .has_value();
  }

  // student_id is the primary key here, so a new picture replaces the old one and the table holds
  // one row per student.
  bool PutThumbnail(const std::string& student, const std::string& image, std::string& error) override {
    std::lock_guard lock(mutex_);
    return db_
        ->Run("INSERT INTO thumbnails (student_id, image) SELECT id, CAST(? AS TEXT) FROM students WHERE name_key = ?"
              " ON CONFLICT (student_id) DO UPDATE SET image = excluded.image",
              {image, NameKey(student)}, error)
        .has_value();
  }

  std::vector<std::pair<std::string, std::string>> Thumbnails() override {
    std::string error;
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    // There is no ORDER BY, so callers cannot count on an order.
    auto rows = db_->Run("SELECT s.name, t.image FROM thumbnails t JOIN students s ON s.id = t.student_id", {}, error);
    if (rows) {
      for (const SqlRow& r : *rows) out.emplace_back(Text(r[0]), Text(r[1]));
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<SqlConnection> db_;
};

// Takes over the connection; if the schema fails, the storage and the connection with it are
// destroyed on return. A null db is passed on with the error that the connecting function has set.
std::unique_ptr<Storage> WithSchema(std::unique_ptr<SqlConnection> db, const std::string& where,
                                    std::string& error) {
  if (!db) return nullptr;
  auto storage = std::make_unique<SqlStorage>(std::move(db));
  if (!storage->CreateSchema(error)) {
    error = where + ": " + error;
    return nullptr;
  }
  return storage;
}

}  // namespace

// Only A to Z are lowered; other bytes stay, so "É" and "é" make different keys. The result is
// stored in name_key, so after a change here students already stored may no longer be found.
std::string NameKey(const std::string& name) {
  std::string key = Tidy(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& file, std::string& error) {
  // A repeated call returns 1, which is fine; only a negative result is a failure.
  if (sodium_init() < 0) {
    error = "libsodium cannot start";
    return nullptr;
  }
  return WithSchema(ConnectSqlite(file, error), file, error);
}

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, std::string& error) {
  if (sodium_init() < 0) {
    error = "libsodium cannot start";
    return nullptr;
  }
  // The label for errors is a fixed word and not conninfo, which can hold a password.
  return WithSchema(ConnectPostgres(conninfo, error), "PostgreSQL", error);
}

std::unique_ptr<Storage> OpenStorage(const ClassConfig& config, std::string& error) {
  // PostgreSQL wins whenever it is set, whatever the sqlite field says.
  if (!config.postgres.empty()) return OpenPostgresStorage(config.postgres, error);
  return OpenSqliteStorage(config.sqlite.string(), error);
}

}  // namespace classroom
