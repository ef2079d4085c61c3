#include "dosnames/confinement.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace dosnames {
namespace {

bool confined = false;
std::vector<std::string> roots;

std::optional<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

}  // namespace

void ConfineFiles(const std::vector<std::string>& folders) {
  confined = true;
  roots.clear();
  for (const std::string& folder : folders) {
    if (auto real = RealPath(folder.empty() ? "." : folder)) roots.push_back(*real == "/" ? "" : *real);
  }
}

bool FilesConfined() { return confined; }

bool InsideConfinement(const std::string& path) {
  if (!confined) return true;
  std::optional<std::string> real = RealPath(path);
  if (!real) {
    // A link that leads nowhere would be followed by the file's creation, wherever it
    // points.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) return false;
    // A file to be created: its folder must exist and be inside, and its own name must
    // not step out.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    real = RealPath(slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)));
    if (!real) return false;
  }
  for (const std::string& root : roots) {
    if (*real == root || real->starts_with(root + "/")) return true;
  }
  return false;
}

}  // namespace dosnames
