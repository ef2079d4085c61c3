// DOS file names on Linux, for every program of the system: "\" (and "/") separate
// folders, each component matches an existing entry exactly or else without regard to
// letter case (the first such entry in name order), a drive prefix "X:" maps through
// --drive or is dropped. Directory searches with "*" and "?" follow the DOS rules and
// ignore letter case too.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dosnames {

// Drive letters (upper case) mapped to folders by --drive=X:DIR.
using DriveMap = std::map<char, std::string>;

// Adds the value of a --drive option ("X:DIR") to the map; false, leaving the map as it
// was, when the value is not of that form.
bool AddDriveOption(std::string_view value, DriveMap& drives);

// The --drive options that give a program started from this one the same drive map.
std::vector<std::string> DriveOptions(const DriveMap& drives);

// The Linux path of an existing file or folder named the DOS way; nothing when some
// component does not exist.
std::optional<std::string> ResolveExistingPath(std::string_view dos_name, const DriveMap& drives);

// The Linux path at which to create a file: the folders resolved as above, the last
// component matching an existing entry, else taken as written. Nothing when a folder
// on the way does not exist.
std::optional<std::string> ResolvePathForCreate(std::string_view dos_name, const DriveMap& drives);

// The names in `folder` (empty for the current one) that equal `name` but for letter
// case, in the folder's name order; the exact name among them.
std::vector<std::string> NamesIgnoringCase(const std::string& folder, std::string_view name);

// Whether a DOS file name matches a DOS pattern with "*" and "?", letter case ignored.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

// The names (as they stand in the folder) of the files matching a DOS pattern such as
// "C:\LESSONS\*.ZEL", in the folder's name order; folders are not listed.
std::vector<std::string> SearchDosDirectory(std::string_view dos_pattern, const DriveMap& drives);

}  // namespace dosnames
