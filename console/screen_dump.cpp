/*
 * Walks the console's text screen cell by cell, rows and columns counted from 1, and builds one
 * string per dump: characters in one function, attributes in the other.
 */
#include "console/screen_dump.h"

#include "console/console.h"
#include "console/cp437.h"

namespace pc {

std::string DumpScreenText(const Console& console) {
  const TextScreen& screen = console.screen();
  std::string out;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    std::string line;
    for (int col = 1; col <= screen.width_cols(); ++col) {
      line += static_cast<char>(screen.cell(row, col).ch);
    }
    // The explicit length 2 keeps the NUL in the set, so NUL cells are trimmed like blanks.
    std::size_t end = line.find_last_not_of(std::string_view(" \0", 2));
    line.resize(end == std::string::npos ? 0 : end + 1);
    out += Cp437ToUtf8(line);
    out += '\n';
  }
  return out;
}

std::string DumpScreenAttrs(const Console& console) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const TextScreen& screen = console.screen();
  std::string out;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= screen.width_cols(); ++col) {
      std::uint8_t attr = screen.cell(row, col).attr;
      // High four bits first: 0x1E becomes "1E".
      out += kHex[attr >> 4];
      out += kHex[attr & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace pc
