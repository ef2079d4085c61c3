#include "dosnames/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "dosnames/confinement.h"

namespace dosnames {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Letter case is ignored for the letters A to Z only; other codes compare as they are.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// The folder to list for a path built here: the empty path is the current folder.
std::string FolderToList(const std::string& path) { return path.empty() ? "." : path; }

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(FolderToList(path), ec);
}

// The names of the folder listed last, kept while the folder stays as it was: a program
// looks up several names there at start (each absent one needs the whole folder), and
// one listing serves them all. A folder is known to be unchanged when its change time is
// the same and lies well before the listing, since a change within the same tick of
// the file system's clock would not show in it.
struct FolderListing {
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::vector<std::string> names;
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Calls `visit` with the name of each entry of a folder, in the order the folder holds
// them ("." and ".." left out). Nothing sorted: the callers keep the few names they
// want and order those.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  static std::mutex guard;
  static FolderListing last;
  const std::string path = FolderToList(folder);
  struct stat st {};
  const bool known = ::stat(path.c_str(), &st) == 0;
  std::lock_guard<std::mutex> lock(guard);
  if (!known || last.folder != path || last.device != st.st_dev || last.inode != st.st_ino ||
      !SameTime(last.changed, st.st_ctim)) {
    last = {};
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    constexpr time_t kSettledSeconds = 2;
    if (!known || st.st_ctim.tv_sec + kSettledSeconds >= now.tv_sec) {
      for (const std::string& name : names) visit(std::string_view(name));
      return;
    }
    last = {path, st.st_dev, st.st_ino, st.st_ctim, std::move(names)};
  }
  for (const std::string& name : last.names) visit(std::string_view(name));
}

// The entry of `folder` that a DOS name component means: the entry of that very name,
// else the first in name order that differs only in letter case.
std::optional<std::string> MatchEntry(const std::string& folder, std::string_view component) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(Join(FolderToList(folder), component), ec))) {
    return std::string(component);
  }
  // The first in name order of the entries that differ only in letter case.
  std::optional<std::string> first;
  ForEachEntry(folder, [&](std::string_view entry) {
    if (SameIgnoringCase(entry, component) && (!first || entry < *first)) first = std::string(entry);
  });
  return first;
}

// A DOS name taken apart: where it starts and its components, in order.
struct DosName {
  std::string start;           // "" for the current folder, "/" or a drive's folder
  bool start_is_root = false;  // ".." does not leave a root
  std::vector<std::string_view> components;
  bool ends_with_separator = false;
};

std::optional<DosName> Split(std::string_view dos_name, const DriveMap& drives) {
  // A Linux name cannot hold code 0; a DOS name holding one names nothing.
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos) return std::nullopt;
  DosName out;
  std::string_view rest = dos_name;
  bool on_mapped_drive = false;
  if (rest.size() >= 2 && rest[1] == ':' && Upper(rest[0]) >= 'A' && Upper(rest[0]) <= 'Z') {
    if (const auto it = drives.find(Upper(rest[0])); it != drives.end()) {
      // The mapped folder is both the drive's root and its current folder, so "X:NAME"
      // and "X:\NAME" name the same file.
      out.start = it->second.empty() ? "." : it->second;
      out.start_is_root = true;
      on_mapped_drive = true;
    }
    rest.remove_prefix(2);
  }
  if (!on_mapped_drive && !rest.empty() && IsSeparator(rest.front())) {
    out.start = "/";
    out.start_is_root = true;
  }
  out.ends_with_separator = !rest.empty() && IsSeparator(rest.back());
  // Empty components ("A\\B", a leading or trailing "\") are skipped.
  while (!rest.empty()) {
    const auto separator = std::find_if(rest.begin(), rest.end(), IsSeparator);
    const auto length = static_cast<std::size_t>(separator - rest.begin());
    if (length > 0) out.components.push_back(rest.substr(0, length));
    rest.remove_prefix(separator == rest.end() ? length : length + 1);
  }
  return out;
}

// Resolves the first `count` components of a name to the Linux path of an existing
// entry; nothing when one of them does not exist.
std::optional<std::string> ResolveComponents(const DosName& name, std::size_t count) {
  std::vector<std::string> resolved;
  const auto path_of = [&name](const std::vector<std::string>& parts) {
    std::string path = name.start;
    for (const std::string& part : parts) path = Join(path, part);
    return path;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view component = name.components[i];
    if (component == ".") continue;
    if (component == "..") {
      if (!resolved.empty() && resolved.back() != "..") {
        resolved.pop_back();
      } else if (!name.start_is_root) {
        resolved.emplace_back("..");  // above the current folder
      }
      continue;
    }
    const auto entry = MatchEntry(path_of(resolved), component);
    if (!entry) return std::nullopt;
    resolved.push_back(*entry);
  }
  return path_of(resolved);
}

bool IsFolderStep(std::string_view component) { return component == "." || component == ".."; }

// A file name split at its last ".": the base name and the extension, which is empty
// when there is no ".".
std::pair<std::string_view, std::string_view> BaseAndExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// One part (base name or extension) against its pattern: "*" matches the rest of the
// part whatever follows it in the pattern, "?" any one character or none at the end.
bool MatchesPart(std::string_view name, std::string_view pattern) {
  std::size_t at = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (at < name.size()) ++at;
      continue;
    }
    if (at >= name.size() || Upper(name[at]) != Upper(p)) return false;
    ++at;
  }
  return at == name.size();
}

}  // namespace

bool AddDriveOption(std::string_view value, DriveMap& drives) {
  if (value.size() < 3 || value[1] != ':' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
    return false;
  }
  drives[Upper(value[0])] = std::string(value.substr(2));
  return true;
}

std::vector<std::string> DriveOptions(const DriveMap& drives) {
  std::vector<std::string> options;
  for (const auto& [letter, folder] : drives) {
    options.push_back(std::string("--drive=") + letter + ":" + folder);
  }
  return options;
}

std::vector<std::string> NamesIgnoringCase(const std::string& folder, std::string_view name) {
  std::vector<std::string> names;
  ForEachEntry(folder, [&](std::string_view entry) {
    if (SameIgnoringCase(entry, name)) names.emplace_back(entry);
  });
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ResolveExistingPath(std::string_view dos_name, const DriveMap& drives) {
  const auto name = Split(dos_name, drives);
  if (!name) return std::nullopt;
  auto path = ResolveComponents(*name, name->components.size());
  if (!path) return std::nullopt;
  if (path->empty()) path = ".";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*path, ec)))
    return std::nullopt;  // a mapped folder that is gone
  // "NAME\" names a folder; a file of that name does not do.
  if (name->ends_with_separator && !IsFolder(*path)) return std::nullopt;
  if (!InsideConfinement(*path)) return std::nullopt;
  return path;
}

std::optional<std::string> ResolvePathForCreate(std::string_view dos_name, const DriveMap& drives) {
  const auto name = Split(dos_name, drives);
  if (!name || name->components.empty() || name->ends_with_separator) return std::nullopt;
  const std::string_view file = name->components.back();
  if (IsFolderStep(file)) return std::nullopt;
  const auto folder = ResolveComponents(*name, name->components.size() - 1);
  if (!folder || !IsFolder(*folder)) return std::nullopt;
  const auto entry = MatchEntry(*folder, file);
  std::string path = Join(*folder, entry ? std::string_view(*entry) : file);
  if (!InsideConfinement(path)) return std::nullopt;
  return path;
}

// The base name and the extension are matched each on its own, as DOS did with its
// eight-plus-three names: "*.*" matches every name, "*.ZEL" every name with extension
// ZEL, and a pattern without "." ("*", "READ?E") only names without extension, just as
// "*." does. Linux names longer than DOS allowed split at their last ".", so
// "old.zel.bak" has the extension "bak".
bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  const auto [name_base, name_extension] = BaseAndExtension(name);
  const auto [pattern_base, pattern_extension] = BaseAndExtension(pattern);
  return MatchesPart(name_base, pattern_base) && MatchesPart(name_extension, pattern_extension);
}

std::vector<std::string> SearchDosDirectory(std::string_view dos_pattern, const DriveMap& drives) {
  const auto name = Split(dos_pattern, drives);
  if (!name || name->components.empty() || name->ends_with_separator) return {};
  const std::string_view pattern = name->components.back();
  if (IsFolderStep(pattern)) return {};
  const auto folder = ResolveComponents(*name, name->components.size() - 1);
  if (!folder || !IsFolder(*folder) || !InsideConfinement(FolderToList(*folder))) return {};
  std::vector<std::string> found;
  ForEachEntry(*folder, [&](std::string_view entry) {
    std::error_code ec;
    if (MatchesDosPattern(entry, pattern) &&
        fs::is_regular_file(Join(FolderToList(*folder), entry), ec)) {
      found.emplace_back(entry);
    }
  });
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace dosnames
