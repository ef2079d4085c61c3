// Finding the program a lesson names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

// The path of a program named the DOS way, letter case not mattering: a name holding a
// "/" is taken as the path it is; any other name is looked for first in the current
// folder (giving "./NAME"), then, for the system's own programs (zelpcx, zeltalk,
// zeledit), in the folder of the running executable, then in the folders of PATH in
// their order. In each folder
// an exact match comes first, then one without regard to letter case (the first in name
// order). Only executable regular files count. Nothing when no folder has one.
std::optional<std::string> FindProgram(std::string_view name);

// The program `name` in one folder ("" is the current one): the exact name first, then
// the first name in name order that differs only in letter case.
std::optional<std::string> FindInFolder(const std::string& folder, std::string_view name);

}  // namespace zel
