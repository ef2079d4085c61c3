// The lessons zelserve offers: one folder per course under the lessons folder, and in
// each the lesson files (".ZEL" in any letter case) it holds. Names that a page sends
// are looked up here, never used as paths of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/html_text.h"

namespace zelserve {

struct Course {
  std::string name;                  // the folder's name
  std::filesystem::path folder;
  std::vector<std::string> lessons;  // the lesson names as zel takes them, without ".ZEL"
};

// The courses under `root`, by name. Folders and lessons whose names are not plain
// (letters, digits, "_", "-", ".", not starting with "." or "-") are left out.
std::vector<Course> ListCourses(const std::filesystem::path& root);

// The course and lesson that the names choose, when both are offered.
std::optional<Course> FindLesson(const std::filesystem::path& root, std::string_view course,
                                 std::string_view lesson);

// The value of one field of a query string ("course=demo&lesson=DEMO"); the offered
// names need no escapes, so a field with any is refused.
std::optional<std::string> QueryField(std::string_view target, std::string_view field);


}  // namespace zelserve
