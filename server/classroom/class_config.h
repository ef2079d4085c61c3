// A class: the file a teacher writes to serve lessons to a group of students. It names
// the courses, the code the students sign in with, the hash of the teacher's password,
// whether lessons may start programs, the limits of each student's sandbox and where the
// roster and the results are kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace classroom {

struct ClassCourse {
  std::string name;              // shown to the students
  std::filesystem::path folder;  // absolute
};

struct SandboxLimits {
  std::uint64_t memory_mb = 256;   // address space of each process
  std::uint64_t cpu_seconds = 300; // CPU time of each process
  std::uint64_t processes = 64;    // processes of the sandbox user
  std::uint64_t file_mb = 16;      // largest file a run may write
  std::uint64_t sessions = 200;    // lessons running at the same time in the class
};

// How long a sign-in lasts, and how many wrong sign-ins are let through before a client
// has to wait.
struct SignInRules {
  std::uint64_t student_hours = 12;    // a student's sign-in ends after this
  std::uint64_t teacher_hours = 2;     // and the teacher's after this
  std::uint64_t failures = 30;         // wrong codes or passwords one address may send per window
  std::uint64_t teacher_failures = 100;  // wrong teacher's passwords from all addresses per window
  std::uint64_t failure_minutes = 10;  // the window
};

struct ClassConfig {
  std::filesystem::path file;           // the configuration file itself
  std::string name;                     // the class's title
  std::string code;                     // what a student types to sign in
  std::string teacher_password_hash;    // a libsodium password hash string
  bool programs = false;                // whether lessons may start programs
  std::vector<ClassCourse> courses;
  SandboxLimits limits;
  SignInRules signin;
  bool trust_proxy = false;  // a proxy in front names the client in X-Forwarded-For
  bool tls = false;          // the proxy serves the class over https: cookies only over https
  std::filesystem::path students;       // the students' folders (absolute)
  std::filesystem::path sqlite;         // the embedded database (absolute)
  std::string postgres;                 // a libpq connection string; empty: SQLite
};

// Reads and checks a class file. On failure returns nothing and sets `error` to a
// message that names the file, and the line and column where there is one.
std::optional<ClassConfig> LoadClassConfig(const std::filesystem::path& file, std::string& error);

// The same from text already read; `file` names it in messages, and relative paths are
// taken from its folder.
std::optional<ClassConfig> ParseClassConfig(const std::string& text, const std::filesystem::path& file,
                                            std::string& error);

}  // namespace classroom
