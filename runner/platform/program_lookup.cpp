#include "runner/platform/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "runner/platform/dos_files.h"

namespace zel {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}


// The programs of this system that lessons start by name. They are looked for next to
// the runner's own executable before PATH, so that a build runs its own companions
// without PATH being set, and an older copy elsewhere on PATH does not take their place.
constexpr std::array<std::string_view, 3> kCompanionPrograms = {"zelpcx", "zeltalk", "zeledit"};

bool IsCompanionProgram(std::string_view name) {
  for (std::string_view companion : kCompanionPrograms) {
    if (name.size() == companion.size() &&
        std::equal(name.begin(), name.end(), companion.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return true;
    }
  }
  return false;
}

// The folder of the running executable; empty when it cannot be told.
std::string OwnFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

std::optional<std::string> FindInFolder(const std::string& folder, std::string_view name) {
  const std::string prefix = folder.empty() ? "./" : (folder.back() == '/' ? folder : folder + "/");
  std::string exact = prefix + std::string(name);
  if (IsExecutableFile(exact)) return exact;
  for (const std::string& candidate : NamesIgnoringCase(folder, name)) {
    if (IsExecutableFile(prefix + candidate)) return prefix + candidate;
  }
  return std::nullopt;
}

std::optional<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
  if (auto here = FindInFolder("", name)) return here;
  if (IsCompanionProgram(name)) {
    if (const std::string own = OwnFolder(); !own.empty()) {
      if (auto beside = FindInFolder(own, name)) return beside;
    }
  }
  const char* path_variable = std::getenv("PATH");
  std::string_view folders =
      path_variable != nullptr ? path_variable : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;  // the current folder, already searched
    if (auto found = FindInFolder(folder, name)) return found;
  }
  return std::nullopt;
}

}  // namespace zel
