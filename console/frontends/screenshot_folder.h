// Where the window's screenshots go: the user's pictures folder as the desktop names it
// (XDG_PICTURES_DIR in the user-dirs.dirs file of XDG_CONFIG_HOME, by default
// ~/.config), when that folder exists, else the current folder.
#pragma once

#include <string>

namespace pc {

// The folder, "" for the current one.
std::string ScreenshotFolder();

}  // namespace pc
