// The services of the PC that the runner's commands use: the text screen, the keyboard,
// the speaker, the clock and files. Everything in the runner reaches the console and
// the operating system through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/dos_files.h"
#include "runner/platform/text_files.h"

namespace pc {
class Console;
}

namespace zel {

// Names what the runner waits for, in screen logs and when a key script runs out.
namespace wait_name {
inline constexpr std::string_view kLine = "line";
inline constexpr std::string_view kPause = "pause";
inline constexpr std::string_view kAnswer = "answer";
inline constexpr std::string_view kMenu = "menu";
inline constexpr std::string_view kTimedWait = "wait";
}  // namespace wait_name

class Platform {
 public:
  Platform(pc::Console& console, DriveMap drives, Charset charset)
      : console_(console), drives_(std::move(drives)), charset_(charset) {}

  pc::Console& console() { return console_; }
  const DriveMap& drives() const { return drives_; }
  Charset charset() const { return charset_; }

  // Text screen. Rows and columns count from 1; a position off the screen is an
  // illegal function call.
  void Print(std::string_view cp437);
  void PrintLine(std::string_view cp437);
  void NewLine();
  void Locate(int row, int col);
  void Locate(int row, int col, bool cursor_visible);
  void SetCursorVisible(bool visible);
  int CursorRow() const;
  int CursorCol() const;
  int WidthCols() const;
  // Colours as the text screen takes them: foreground 0-31, background 0-15, border
  // 0-15; other values are an illegal function call.
  void SetColors(int foreground, int background);
  void SetColors(int foreground, int background, int border);
  // The colour pair of a graphics screen (the colour statement's first two values): the
  // drawing and text colour and the background; values the mode has not are an illegal
  // function call.
  void SetGraphicsColors(int foreground, int background);
  void ClearScreen();
  // Text mode 0 with the given number of columns (cleared only when that changes it).
  void TextMode(int width_cols);

  // Keyboard: one key without waiting, or nothing.
  std::optional<std::string> ReadKey();
  // Reads a line with echo, Backspace and Enter, and returns what was typed.
  std::string InputLine(std::string_view wait_what = wait_name::kLine);

  // Speaker. A bad music string is an illegal function call.
  void Play(std::string_view music);
  void Beep();

  // Files.
  std::unique_ptr<LineReader> OpenText(std::string_view dos_name, std::size_t max_lines = kAllLines,
                                       int header_mark = -1) const {
    return LineReader::Open(dos_name, drives_, charset_, max_lines, header_mark);
  }
  bool FileExists(std::string_view dos_name) const { return DosFileExists(dos_name, drives_); }

 private:
  pc::Console& console_;
  DriveMap drives_;
  Charset charset_;
};

}  // namespace zel
