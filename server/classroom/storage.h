// The classroom's roster and results index, behind one interface with two backends:
// SQLite (one file beside the class, the default) and PostgreSQL (a server that several
// zelserve machines share). The result and grade files in the students' folders stay the
// record; the index says what is where, so that the teacher's page need not read every
// folder, and who is in which lesson on which machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace classroom {

struct ClassConfig;

struct Student {
  std::int64_t id = 0;
  std::string name;    // as the student typed it, blanks tidied
  std::string folder;  // the folder's name under the class's students folder
};

// One grade record of a grade file, as the teacher's table shows it.
struct GradeRow {
  std::string student;  // the student's name
  std::string course;
  std::string lesson;
  std::string file;     // the file's name in the student's folder
  std::int64_t record = 0;  // its place in the file, from 1
  std::string taken;    // "MM-DD-YYYY HH:MM:SS", as written in the record
  std::int64_t asked = 0;
  std::int64_t right = 0;
  std::string percent;  // as written in the record, e.g. "66.66666"
};

// Who is in which lesson: one row per session, kept after it ends.
struct Activity {
  std::string session;   // unique over all instances
  std::string student;
  std::string instance;  // which zelserve runs it
  std::string course;
  std::string lesson;
  std::string state;     // "running", or why it ended
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Finds the student by name (letter case and repeated blanks aside), adding them when new.
  virtual std::optional<Student> SignIn(const std::string& name, std::string& error) = 0;
  virtual std::vector<Student> Roster() = 0;

  // Adds or replaces the row of (student, course, lesson, file, record).
  virtual bool PutGrade(const GradeRow& row, std::string& error) = 0;
  virtual std::vector<GradeRow> Grades() = 0;

  // Adds or updates the session's row.
  virtual bool PutActivity(const Activity& activity, std::string& error) = 0;
  virtual std::vector<Activity> Activities() = 0;
  // Marks the running sessions of `instance` as ended with `state` (when it starts again
  // after a crash, its old sessions are gone).
  virtual bool EndActivities(const std::string& instance, const std::string& state, std::string& error) = 0;

  // The latest small picture of each student's screen (a data: address), by name.
  virtual bool PutThumbnail(const std::string& student, const std::string& image, std::string& error) = 0;
  virtual std::vector<std::pair<std::string, std::string>> Thumbnails() = 0;
};

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& file, std::string& error);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, std::string& error);
// The backend the class file names.
std::unique_ptr<Storage> OpenStorage(const ClassConfig& config, std::string& error);

// The name tidied for comparison: blanks trimmed and collapsed, ASCII letters in lower case.
std::string NameKey(const std::string& name);

}  // namespace classroom
