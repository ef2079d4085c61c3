/*
 * Turns a DOS-style name into a Linux path by walking it one component at a time. FindDosFile
 * drops the drive prefix and splits the name, and FindEntry looks up each part in the path built
 * so far, so a part's spelling on disk replaces the one given before the next part is tried. The
 * first part without a match ends the walk with nothing.
 */
#include "pcxview/dos_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace pcx {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The entry of `folder` (ending in "/", or empty for the current one) named `name`.
std::optional<std::string> FindEntry(const std::string& folder, std::string_view name) {
  std::string exact = folder + std::string(name);
  if (Exists(exact)) return exact;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    if (EqualIgnoringCase(entry->d_name, name)) candidates.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  if (candidates.empty()) return std::nullopt;
  // readdir promises no order, so the smallest name is taken to make the choice repeatable:
  // "README.TXT" wins over "readme.txt" because capitals compare lower.
  return folder + *std::min_element(candidates.begin(), candidates.end());
}

}  // namespace

std::optional<std::string> FindDosFile(std::string_view dos_name) {
  if (dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'))) {
    dos_name.remove_prefix(2);
  }
  if (dos_name.empty()) return std::nullopt;
  std::string path;
  if (dos_name.front() == '\\' || dos_name.front() == '/') path = "/";
  std::size_t at = 0;
  bool any = false;
  while (at < dos_name.size()) {
    const std::size_t end = std::min(dos_name.find_first_of("\\/", at), dos_name.size());
    std::string_view part = dos_name.substr(at, end - at);
    at = end + 1;
    // Doubled and trailing separators give empty parts, which are passed over.
    if (part.empty()) continue;
    if (any) path += '/';
    auto found = FindEntry(path, part);
    if (!found) return std::nullopt;
    path = *found;
    any = true;
  }
  // A name of separators alone, such as "\", finds nothing rather than the root folder.
  if (!any) return std::nullopt;
  return path;
}

}  // namespace pcx
