/*
 * Finds the pictures entry in the desktop's user-dirs.dirs, expands it to a path and returns it
 * only if it is an existing folder; failures along the way end in "".
 */
#include "console/frontends/screenshot_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace pc {
namespace {

// Unset and empty variables both give "", so callers need only one test.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The folder a user-dirs.dirs line names: XDG_PICTURES_DIR="$HOME/Pictures", quoted,
// with $HOME standing for the home folder at its start.
std::string FolderOfLine(std::string_view value, const std::string& home) {
  // A lone quote is both front and back; the size test rejects it before size - 2 can wrap.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
  value = value.substr(1, value.size() - 2);
  constexpr std::string_view kHome = "$HOME";
  if (value.starts_with(kHome)) {
    if (home.empty()) return {};
    // With home /home/u, $HOME/Pictures gives /home/u/Pictures.
    return home + std::string(value.substr(kHome.size()));
  }
  return value.starts_with('/') ? std::string(value) : std::string();
}

}  // namespace

std::string ScreenshotFolder() {
  const std::string home = Env("HOME");
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (config.empty()) return {};
  std::ifstream dirs(config + "/user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
  std::string folder;
  for (std::string line; std::getline(dirs, line);) {
    // The last matching line wins, even a malformed one, which resets the folder to "". If the
    // file can't be opened, the loop never runs.
    if (line.starts_with(kKey)) folder = FolderOfLine(std::string_view(line).substr(kKey.size()), home);
  }
  std::error_code ec;
  // With ec, a failed lookup counts as no folder instead of throwing.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return {};
  return folder;
}

}  // namespace pc
