// zelpcx's work: read the command tail, select the display type and its mode, load the
// picture's palette, draw the picture, and, when asked to, wait for a key and switch the
// display to another type and mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dosnames/dos_names.h"

namespace pc {
class Console;
}

namespace pcx {

// What the command tail asks for. The runner passes the name, a blank, and the type, x
// and y separated by commas; a fifth and sixth field ask for the restore after a key.
struct PictureRequest {
  std::string name;  // ".PCX" appended when the name holds no "."
  int type = 0;
  int x = 0;
  int y = 0;
  bool restore = false;
  int type2 = 0;
  int mode2 = 0;  // 1 graphics, 0 text
};

// The program's own number rule: blanks before the number skipped, an optional "-",
// then digits with blanks between them skipped; the first other character ends it; no
// digits give 0. The low 16 bits, signed.
int ReadTailNumber(std::string_view text);

// Nothing when the tail (leading blanks and tabs skipped, nothing else changed) has no
// blank after the name, or fewer than two commas after that blank.
std::optional<PictureRequest> ReadCommandTail(std::string_view tail);

// The display types, 0 to 21. Types 0 to 8 are the adapter's modes 04h, 06h, 0Dh, 0Eh,
// 0Fh, 10h, 11h, 12h and 13h; the monochrome card's page and the extended 800 x 600 and
// 256-colour types 9 to 21 are listed but this console cannot show them.
inline constexpr int kDisplayTypes = 22;
struct DisplayType {
  const char* name;
  int video_mode;    // the adapter's mode number (for the monochrome card's page: -1)
  int console_mode;  // the console's screen mode showing it; 0: not offered here
};
const DisplayType& DisplayTypeRow(int type);  // 0 <= type < kDisplayTypes

// The display operations the program calls, each giving 0 or a negative status.
class PictureDisplay {
 public:
  static constexpr int kOk = 0;
  static constexpr int kTypeRefused = -6;
  static constexpr int kModeRefused = -7;
  static constexpr int kFileFailed = -1;  // cannot open or read the file, or not PCX
  static constexpr int kNoPalette = -2;

  // Picture names are found the DOS way, drive letters mapped through `drives`.
  explicit PictureDisplay(pc::Console& console, dosnames::DriveMap drives = {})
      : console_(console), drives_(std::move(drives)) {}

  // A type the console can show; any other number is refused.
  int SelectDisplayType(int type);
  // 1: the selected type's mode, switched to only when the display is not in it
  // already, so that what it shows stays; 0: the 80 x 25 text screen.
  int SetMode(int mode);
  // The file's palette into the adapter: for the 256-colour type the palette at the
  // end of the file, for the others the header's 16 colours.
  int LoadFilePalette(const std::string& file_name);
  // Draws the file with its upper-left corner at (x, y).
  int DisplayFile(const std::string& file_name, int x, int y);
  // Why the last file could not be drawn: "not found", "cannot read: ..." or "not a
  // PCX picture".
  std::string FileFailure() const;

 private:
  // The file's bytes, read once for the palette and the drawing; nullptr when it cannot
  // be read.
  const std::vector<std::uint8_t>* File(const std::string& file_name);

  pc::Console& console_;
  dosnames::DriveMap drives_;
  std::optional<int> type_;
  std::string read_name_;
  std::optional<std::vector<std::uint8_t>> read_file_;
  int read_error_ = 0;  // errno of the last read that failed
};

// What the program could not do, for a person who started it on its own (started by
// the runner it says nothing: the runner does not look).
struct PictureOutcome {
  enum class Kind {
    Shown,        // the picture was drawn
    BadTail,      // the tail asks for nothing: no blank after the name, or too few commas
    TypeRefused,  // a display type or mode this console does not show
    FileFailed,   // the file is missing, unreadable or not a PCX picture
  };
  Kind kind = Kind::Shown;
  std::string message;  // "NAME.PCX: not found", ...
};

// The whole program on a console: returns when it is done. The wait for a key of a
// restore request goes through the console's wait, so a headless console whose key
// script has run out ends it with pc::InputExhausted.
PictureOutcome RunPictureProgram(pc::Console& console, std::string_view tail,
                                 const dosnames::DriveMap& drives = {});

}  // namespace pcx
