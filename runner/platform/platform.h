// The services of the PC that the runner's commands use: the text screen, the keyboard,
// the speaker, the clock and files. Everything in the runner reaches the console and
// the operating system through here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/platform/dos_files.h"
#include "runner/platform/text_files.h"

namespace pc {
class Console;
class GraphicsPainter;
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

  // The text screen's rows.
  static constexpr int kTextRows = 25;
  // The text colours in force, and the same set back unchecked (as a scope that changed
  // them leaves).
  int Foreground() const;
  int Background() const;
  void RestoreColors(int foreground, int background);
  // Clears the whole display, the drawings of a graphics screen included.
  void ClearDisplay();

  // The display's modes: a graphics mode by number, and the colour set of the
  // medium-resolution mode; false for what the display cannot show.
  bool SelectMode(int mode);
  bool SelectColorSet(int color_set);
  // The painter of the graphics mode shown; none on a text screen.
  pc::GraphicsPainter* Painter();
  // Where the next figure starts, kept by the video adapter between figures.
  void SetGraphicsPosition(int x, int y);

  // The clock: the date and time as the PC prints them, and the seconds since midnight.
  std::string DateText() const;
  std::string TimeText() const;
  double SecondsSinceMidnight() const;

  // Waits under the name `what` until a key is typed or the timeout (if any) has passed;
  // the key stays for the next read.
  void AwaitKey(std::string_view what, std::optional<double> timeout_s);

  // Programs on the console's screen (platform/program_start.h).
  int RunCommandLine(std::string_view cp437_command_line);
  int RunProgramWithText(std::string_view cp437_program, std::string_view cp437_text,
                         const std::vector<std::string>& options = {});
  int RunInteractiveShell();

  // The code page of the lesson's text and of the screen's glyphs, for the whole
  // process; false (and no change) for a code page the console does not know.
  static bool SelectCodePage(int code_page);
  static int CodePage();

  // Keyboard: one key without waiting, or nothing.
  std::optional<std::string> ReadKey();
  // Reads a line with echo, Backspace and Enter, and returns what was typed.
  std::string InputLine(std::string_view wait_what = wait_name::kLine);
  // What a line editor's key filter gives back: the key to edit with, or nothing to end
  // the line unfinished.
  using KeyFilter = std::function<std::optional<std::string>(std::string key)>;
  // The one line editor: a line of at most 255 characters typed with echo, Backspace and
  // Enter. The filter sees each key first. Ended unfinished, the line gives nothing and
  // no new line begins.
  std::optional<std::string> EditLine(std::string_view wait_what, const KeyFilter& filter);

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

// One wait for keys under one name, however many keys it reads: the first read starts
// the wait and the later ones go on with it, so that screen logs and key scripts see a
// single wait. The runner's waits for a key all go through here.
class KeyWait {
 public:
  // Whether a click of the left mouse button counts as Enter (other clicks are passed by).
  enum class Clicks { Ignored, AsEnter };
  KeyWait(Platform& platform, std::string_view what, Clicks clicks = Clicks::Ignored)
      : platform_(platform), what_(what), clicks_(clicks) {}
  // Waits until a key comes and takes it; an extended key that types nothing can read
  // as empty.
  std::string Next();
  // Waits at most `timeout_s` and takes the key that came, if one did.
  std::optional<std::string> NextWithin(double timeout_s);

 private:
  Platform& platform_;
  std::string_view what_;
  Clicks clicks_;
  bool started_ = false;
};

}  // namespace zel
