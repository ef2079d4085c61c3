// zelserve as a classroom server: students sign in with their name and the class code and
// run the class's lessons, each in a sandbox with their own folder; the teacher signs in
// with the password and sees who is in which lesson, the grades from the students' grade
// files, each student's files, and the grades as CSV. This part knows nothing of HTTP's
// wire or of the lesson protocol: the web server hands it requests and session events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/classroom/class_config.h"
#include "server/classroom/failure_limiter.h"
#include "server/classroom/storage.h"

namespace classroom {

struct WebRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query
  std::string cookies; // the Cookie header
  std::string body;    // a form, for POST
  std::string peer;           // the address the request came from
  std::string forwarded_for;  // the X-Forwarded-For header, heeded only behind a trusted proxy
  bool same_origin = false;   // the Origin header names this server (a page of its own)
};

struct WebResponse {
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::string> set_cookies;
  std::string location;     // for a redirection
  std::string disposition;  // Content-Disposition, for a download
  std::vector<std::pair<std::string, std::string>> headers;  // any others
};

// What the web server needs to start one student's lesson.
struct LessonStart {
  std::vector<std::string> argv;  // the sandbox's command line
  Student student;
  std::string course;   // the course's folder name, as in addresses
  std::string lesson;
};

class Classroom {
 public:
  // `instance` names this server among those sharing the storage (its sessions are
  // marked ended when it starts). Returns nothing with `error` set when the storage or
  // the students' folder cannot be opened.
  static std::unique_ptr<Classroom> Open(const ClassConfig& config, const std::filesystem::path& zel,
                                         const std::string& instance, std::string& error);

  // The classroom's pages; nothing for the addresses it leaves to the web server (the
  // lesson page's own files).
  std::optional<WebResponse> Handle(const WebRequest& request);

  // The sandboxed command for the signed-in student of `cookies`, or nothing with
  // `error` set (not signed in, no such lesson, the folder cannot be made). `env` is
  // set in the sandbox (the runner's socket).
  std::optional<LessonStart> PlanLesson(const std::string& cookies, const std::string& course,
                                        const std::string& lesson,
                                        const std::vector<std::pair<std::string, std::string>>& env,
                                        std::string& error);
  void LessonStarted(const LessonStart& start, const std::string& session);
  // Reads the grade files the run left and records how the session ended.
  void LessonEnded(const LessonStart& start, const std::string& session, const std::string& how);

  // The clock sign-ins are timed by, in seconds since 1970 (tests set their own).
  void SetClock(std::function<std::int64_t()> now) { now_ = std::move(now); }

  const ClassConfig& config() const { return config_; }
  Storage& storage() { return *storage_; }

 private:
  Classroom(ClassConfig config, std::unique_ptr<Storage> storage, std::filesystem::path zel, std::string instance);

  std::optional<Student> StudentOf(const std::string& cookies);
  bool TeacherSignedIn(const std::string& cookies);
  WebResponse StudentPage(const Student& student);
  WebResponse Thumbnail(const WebRequest& request);
  WebResponse ThumbnailOf(const std::string& query);
  std::string ClientOf(const WebRequest& request) const;
  std::optional<WebResponse> TooMany(FailureLimiter& limiter, const std::string& client);
  WebResponse TeacherPage();
  WebResponse StudentFiles(const std::string& query);
  WebResponse StudentFile(const std::string& query);
  void Harvest(const LessonStart& start);
  const ClassCourse* CourseById(const std::string& id) const;

  ClassConfig config_;
  std::unique_ptr<Storage> storage_;
  std::filesystem::path zel_;
  std::vector<std::filesystem::path> binaries_;
  bool confine_ = false;
  std::string instance_;
  // Sign-in tokens carry their own proof (a MAC under a key made from the class file),
  // so that every server of the class accepts the tokens of the others, and a restarted
  // server those it gave before.
  // A token names who and when it was given, and lasts `hours` from then.
  std::string Sign(const std::string& what) const;
  std::optional<std::string> Verified(const std::string& token, std::uint64_t hours) const;
  std::string SetCookie(const std::string& name, const std::string& value, std::uint64_t hours) const;
  std::function<std::int64_t()> now_;
  FailureLimiter student_failures_;
  FailureLimiter teacher_failures_;
  unsigned char key_[32] = {};
  std::mutex mutex_;
  std::map<std::int64_t, Student> known_;  // students seen, by number
};

// The lessons of a course folder: ".ZEL" files (any letter case) with plain names, as
// zel takes them (without the extension), sorted.
std::vector<std::string> LessonsOf(const std::filesystem::path& folder);

}  // namespace classroom
