// Keeping a lesson in its folder (--confine, or the word CONFINE on a sixth line of
// vemoli2.INI): every file the lesson opens, creates or lists, and every program it
// starts by a file name, must lie in the lesson's folder or a folder mapped with
// --drive (or below them), after symbolic links and ".." are followed. Anything else
// takes the path of a file that is not there. Off by default: absolute names, ".."
// and drive letters then reach anywhere, as on the PC.
//
// Programs found along PATH (the picture and speech programs, the commands of a
// command line) are installed programs, not the lesson's files, and stay allowed; what
// a command line does once it runs is the business of the sandbox the lesson is run in.
#pragma once

#include <string>
#include <vector>

namespace dosnames {

// Confines every later file name to the given folders (resolved to their real paths
// now); folders that do not exist are left out.
void ConfineFiles(const std::vector<std::string>& folders);
bool FilesConfined();

// Whether a Linux path (existing, or to be created in an existing folder) lies in one
// of the folders; always true while files are not confined.
bool InsideConfinement(const std::string& path);

}  // namespace dosnames
