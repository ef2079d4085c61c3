/*
 * Turns the TOML text of a class file into a ClassConfig, or into one message about the first
 * thing found wrong. LoadClassConfig reads the bytes and hands them to ParseClassConfig, which
 * passes every key through a Checker before using its value. Each check returns false after
 * writing the message, so checks are chained with || and stop at the first failure. Keys that may
 * be absent leave the defaults of ClassConfig as they are, and relative paths are resolved against
 * the folder of the class file.
 */
#include "server/classroom/class_config.h"

#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>

namespace classroom {

namespace {

namespace fs = std::filesystem;

// Every complaint carries the file and, when the node is known, its line and column.
struct Checker {
  // Both members refer to objects of the caller, so a Checker must not outlive the call that made
  // it.
  const fs::path& file;
  std::string& error;

  // Returns false in every case, so a check can end with "return Fail(...)". A region whose line
  // is 0 has no known place, and then the message names just the file.
  bool Fail(const toml::source_region& where, const std::string& message) {
    std::ostringstream out;
    out << file.string();
    if (where.begin.line != 0) out << ":" << where.begin.line << ":" << where.begin.column;
    out << ": " << message;
    error = out.str();
    return false;
  }

  // Keys outside `known` are most likely typing mistakes that would otherwise silently
  // leave a default in force (a limit, the programs switch).
  bool OnlyKnownKeys(const toml::table& table, const std::set<std::string>& known,
                     const std::string& where) {
    // The table is walked in sorted key order, so of several unknown keys the first in that order
    // is reported, not the first in the file.
    for (const auto& [key, node] : table) {
      if (!known.contains(std::string(key.str()))) {
        return Fail(key.source(), "unknown key \"" + std::string(key.str()) + "\"" + where);
      }
    }
    return true;
  }

  // An absent optional key leaves `out` untouched, which is how the caller's default survives. An
  // empty string counts as present, so callers that need some text must test for it themselves.
  bool Text(const toml::table& table, const char* key, std::string& out, bool required) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
      if (required) return Fail(table.source(), std::string("\"") + key + "\" is missing");
      return true;
    }
    const auto* text = node->as_string();
    if (text == nullptr) return Fail(node->source(), std::string("\"") + key + "\" must be a string");
    out = text->get();
    return true;
  }

  // Just a TOML boolean passes: 1 or "true" in quotes is refused rather than converted.
  bool Flag(const toml::table& table, const char* key, bool& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return true;
    const auto* flag = node->as_boolean();
    if (flag == nullptr) return Fail(node->source(), std::string("\"") + key + "\" must be true or false");
    out = flag->get();
    return true;
  }

  // Sizes in megabytes are turned into bytes: at most 2^26 (64 TB), so that they fit.
  bool Count(const toml::table& table, const char* key, std::uint64_t& out) {
    // Zero is refused like a negative number, so a limit cannot be switched off by writing 0.
    const toml::node* node = table.get(key);
    if (node == nullptr) return true;
    const auto* number = node->as_integer();
    constexpr std::int64_t kLargest = std::int64_t{1} << 26;
    if (number == nullptr || number->get() <= 0 || number->get() > kLargest) {
      return Fail(node->source(), std::string("\"") + key + "\" must be a whole number from 1 to " +
                                      std::to_string(kLargest));
    }
    out = static_cast<std::uint64_t>(number->get());
    return true;
  }
};

// Works on the text of the path without looking at the disk: with base /srv/class, "../courses/a"
// becomes /srv/courses/a. A trailing slash is kept and leaves filename() empty, which
// Classroom::Open refuses.
fs::path FromBase(const fs::path& base, const std::string& path) {
  fs::path p(path);
  return (p.is_absolute() ? p : base / p).lexically_normal();
}

}  // namespace

std::optional<ClassConfig> ParseClassConfig(const std::string& text, const fs::path& file,
                                            std::string& error) {
  Checker check{file, error};
  toml::table root;
  try {
    root = toml::parse(text, file.string());
  } catch (const toml::parse_error& e) {
    check.Fail(e.source(), std::string(e.description()));
    return std::nullopt;
  }
  // Made absolute at once, so the paths built from it still hold if the process later changes its
  // working directory.
  const fs::path base = fs::absolute(file).parent_path();
  ClassConfig config;
  config.file = fs::absolute(file);
  std::string students = "students";
  std::string sqlite;
  if (!check.OnlyKnownKeys(root, {"name", "code", "teacher_password", "programs", "students",
                                  "course", "limits", "storage", "signin", "proxy"}, "") ||
      !check.Text(root, "name", config.name, false) || !check.Text(root, "code", config.code, true) ||
      !check.Text(root, "teacher_password", config.teacher_password_hash, true) ||
      !check.Flag(root, "programs", config.programs) ||
      !check.Text(root, "students", students, false)) {
    return std::nullopt;
  }
  // Text has only made sure that the key exists. An empty code must stop here, because Field gives
  // "" for a missing form field and would then match it.
  if (config.code.empty()) return check.Fail(root.get("code")->source(), "the class code is empty"), std::nullopt;
  // Only the hash belongs in the file; a password written in the clear is refused.
  if (config.teacher_password_hash.rfind("$argon2", 0) != 0) {
    check.Fail(root.get("teacher_password")->source(),
               "\"teacher_password\" must be a password hash (make one with 'zelserve hash-password')");
    return std::nullopt;
  }
  config.students = FromBase(base, students);
  // The default database takes the class file's name: algebra.toml gives algebra.sqlite beside it.
  // Two class files in one folder thus get separate databases, though their default students
  // folder is the same.
  config.sqlite = base / (file.stem().string() + ".sqlite");

  if (const toml::node* limits_node = root.get("limits")) {
    const toml::table* limits = limits_node->as_table();
    if (limits == nullptr) return check.Fail(limits_node->source(), "\"limits\" must be a table"), std::nullopt;
    if (!check.OnlyKnownKeys(*limits, {"memory_mb", "cpu_seconds", "processes", "file_mb", "sessions"},
                             " in [limits]") ||
        !check.Count(*limits, "memory_mb", config.limits.memory_mb) ||
        !check.Count(*limits, "cpu_seconds", config.limits.cpu_seconds) ||
        !check.Count(*limits, "processes", config.limits.processes) ||
        !check.Count(*limits, "file_mb", config.limits.file_mb) ||
        !check.Count(*limits, "sessions", config.limits.sessions)) {
      return std::nullopt;
    }
  }
  if (const toml::node* signin_node = root.get("signin")) {
    const toml::table* signin = signin_node->as_table();
    if (signin == nullptr) return check.Fail(signin_node->source(), "\"signin\" must be a table"), std::nullopt;
    SignInRules& rules = config.signin;
    if (!check.OnlyKnownKeys(*signin, {"student_hours", "teacher_hours", "failures", "teacher_failures",
                                       "failure_minutes"}, " in [signin]") ||
        !check.Count(*signin, "student_hours", rules.student_hours) ||
        !check.Count(*signin, "teacher_hours", rules.teacher_hours) ||
        !check.Count(*signin, "failures", rules.failures) ||
        !check.Count(*signin, "teacher_failures", rules.teacher_failures) ||
        !check.Count(*signin, "failure_minutes", rules.failure_minutes)) {
      return std::nullopt;
    }
  }
  if (const toml::node* proxy_node = root.get("proxy")) {
    const toml::table* proxy = proxy_node->as_table();
    if (proxy == nullptr) return check.Fail(proxy_node->source(), "\"proxy\" must be a table"), std::nullopt;
    if (!check.OnlyKnownKeys(*proxy, {"trusted", "tls"}, " in [proxy]") ||
        !check.Flag(*proxy, "trusted", config.trust_proxy) || !check.Flag(*proxy, "tls", config.tls)) {
      return std::nullopt;
    }
  }
  if (const toml::node* storage_node = root.get("storage")) {
    const toml::table* storage = storage_node->as_table();
    if (storage == nullptr) return check.Fail(storage_node->source(), "\"storage\" must be a table"), std::nullopt;
    if (!check.OnlyKnownKeys(*storage, {"sqlite", "postgres"}, " in [storage]") ||
        !check.Text(*storage, "sqlite", sqlite, false) ||
        !check.Text(*storage, "postgres", config.postgres, false)) {
      return std::nullopt;
    }
    // A choice counts as made when its text is not empty, so postgres = "" beside a named sqlite
    // file is accepted.
    if (!sqlite.empty() && !config.postgres.empty()) {
      check.Fail(storage->source(), "[storage] names both \"sqlite\" and \"postgres\"; keep one");
      return std::nullopt;
    }
    // The default path stays in config.sqlite even when postgres is set, so code choosing a
    // database has to look at postgres first.
    if (!sqlite.empty()) config.sqlite = FromBase(base, sqlite);
  }

  const toml::node* courses_node = root.get("course");
  const toml::array* courses = courses_node ? courses_node->as_array() : nullptr;
  if (courses_node == nullptr) return check.Fail(root.source(), "no [[course]] is listed"), std::nullopt;
  // A single [course] table is not an array and ends here too. The test for tables is also what
  // allows as_table() to be dereferenced in the loop below.
  if (courses == nullptr || !courses->is_array_of_tables()) {
    return check.Fail(courses_node->source(), "\"course\" must be written as [[course]] tables"), std::nullopt;
  }
  // Titles are compared exactly, so names differing in case are two courses. That the folder names
  // differ is checked later, in Classroom::Open.
  std::set<std::string> names;
  for (const toml::node& node : *courses) {
    const toml::table& table = *node.as_table();
    ClassCourse course;
    std::string folder;
    if (!check.OnlyKnownKeys(table, {"name", "folder"}, " in [[course]]") ||
        !check.Text(table, "name", course.name, true) || !check.Text(table, "folder", folder, true)) {
      return std::nullopt;
    }
    course.folder = FromBase(base, folder);
    // With an error code, a folder that is missing or cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    if (!fs::is_directory(course.folder, ec)) {
      check.Fail(table.get("folder")->source(), "course folder " + course.folder.string() + " is not a folder");
      return std::nullopt;
    }
    if (!names.insert(course.name).second) {
      check.Fail(table.get("name")->source(), "course \"" + course.name + "\" is listed twice");
      return std::nullopt;
    }
    config.courses.push_back(std::move(course));
  }
  return config;
}

std::optional<ClassConfig> LoadClassConfig(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot read the class file";
    return std::nullopt;
  }
  std::ostringstream text;
  // An empty file leaves the text empty. That parses as an empty table, so the complaint is then
  // that "code" is missing.
  text << in.rdbuf();
  return ParseClassConfig(text.str(), file, error);
}

}  // namespace classroom
