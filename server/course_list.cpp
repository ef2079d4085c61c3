/*
 * Finds the courses and lessons on disk and checks the names that ask for them. ListCourses scans
 * the folders anew at each call, and FindLesson compares the asked names with that list, so the
 * folder it returns comes from the scan and not from the request. QueryField holds a request's
 * value to the same PlainName rule as the scan.
 */
#include "server/course_list.h"

#include <algorithm>
#include <system_error>

namespace zelserve {
namespace {

namespace fs = std::filesystem;

// Without slashes and without a leading dot, a name can be neither a path nor "..".
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

bool IsLessonFile(const std::string& name) {
  // At least one character must stand before the extension.
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext == ".ZEL";
}

}  // namespace

std::vector<Course> ListCourses(const fs::path& root) {
  std::vector<Course> courses;
  std::error_code ec;
  // If root cannot be read, ec is set and the loop has nothing to visit, so the list is empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    // is_directory follows links, so linked folders need the separate test.
    if (!PlainName(name) || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
    Course course{name, entry.path(), {}};
    std::error_code inner;
    for (const fs::directory_entry& file : fs::directory_iterator(entry.path(), inner)) {
      const std::string file_name = file.path().filename().string();
      if (!IsLessonFile(file_name) || !file.is_regular_file(inner)) continue;
      const std::string lesson = file_name.substr(0, file_name.size() - 4);
      if (PlainName(lesson)) course.lessons.push_back(lesson);
    }
    std::sort(course.lessons.begin(), course.lessons.end());
    if (!course.lessons.empty()) courses.push_back(std::move(course));
  }
  std::sort(courses.begin(), courses.end(), [](const Course& a, const Course& b) { return a.name < b.name; });
  return courses;
}

std::optional<Course> FindLesson(const fs::path& root, std::string_view course, std::string_view lesson) {
  for (Course& c : ListCourses(root)) {
    if (c.name != course) continue;
    // Folder names are unique, so no later course can match.
    if (std::find(c.lessons.begin(), c.lessons.end(), lesson) == c.lessons.end()) return std::nullopt;
    return std::move(c);
  }
  return std::nullopt;
}

// The first field of that name decides: if its value is not plain, a later one is not tried.
std::optional<std::string> QueryField(std::string_view target, std::string_view field) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    // Without "&" this is the whole rest. In "course=demo&lesson=DEMO" amp is 11, the pair is
    // "course=demo", and "lesson=DEMO" remains.
    std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == field) {
      std::string_view value = pair.substr(eq + 1);
      if (!PlainName(value)) return std::nullopt;
      return std::string(value);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}


}  // namespace zelserve
