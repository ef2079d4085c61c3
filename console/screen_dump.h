// Text dumps of the screen, for tests and batch runs.
#pragma once

#include <string>

namespace pc {

class Console;

// 25 lines, one per row, in UTF-8 with the PC's glyphs, trailing blanks removed, each
// ended by LF.
std::string DumpScreenText(const Console& console);
// 25 lines of the rows' attribute bytes as two upper-case hex digits each.
std::string DumpScreenAttrs(const Console& console);

}  // namespace pc
