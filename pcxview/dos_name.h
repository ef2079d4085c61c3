// Picture file names written the DOS way, found on Linux: "\" (and "/") separate
// folders, each component matches an existing entry exactly or else without regard to
// letter case (the first in name order), and a drive prefix "X:" is dropped (an absolute
// name then starts at "/", a relative one at the current folder).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pcx {

// The path of an existing file or folder; nothing when some component does not exist.
std::optional<std::string> FindDosFile(std::string_view dos_name);

}  // namespace pcx
