// The PC console that the programs run on, and the contract between it and the
// frontends that show it. A frontend sees the observable state (cells, attributes,
// cursor, mode) and feeds the events (keys, clicks) through `Frontend`; the programs
// see the screen, keyboard, clock and speaker, and wait through `Console::Wait`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/painter/graphics_painter.h"
#include "console/keyboard.h"
#include "console/music.h"
#include "console/speaker.h"
#include "console/text_screen.h"
#include "console/video_adapter.h"

namespace pc {

class Console;

// What a wait lets end it besides its deadline.
enum class Watch { Nothing, Keys, KeysAndMouse };

enum class MouseButton { Left, Right };

// The text cell under the mouse pointer, row and column counted from 1.
struct PointerCell {
  int row = 1;
  int col = 1;
  friend bool operator==(PointerCell, PointerCell) = default;
};

// The mouse pointer in the mouse driver's pixels: the character grid at 8 x 8 pixels a
// cell whatever the mode, so that cell (row, col) starts at ((col - 1) * 8, (row - 1) * 8).
struct PointerPixels {
  int x_px = 0;
  int y_px = 0;
  friend bool operator==(PointerPixels, PointerPixels) = default;
};
inline constexpr int kPointerPixelsPerCell = 8;

// The mouse buttons held down, as bits: the mouse driver's button state.
inline constexpr int kLeftButtonHeld = 1;
inline constexpr int kRightButtonHeld = 2;

// What a painter needs of a display mode: its size, colours and how its pixels sit in
// image blocks.
PaintMode PaintModeOf(const DisplayMode& mode);

// Whether a wait starts a new wait for the student (logged in the screen log) or goes
// on with one already logged, as the key-by-key reads of a typed line do.
enum class WaitStart { New, Continued };

enum class ScriptKeys { ToProgram, ForLesson };

enum class PlayResult {
  Ok,
  BadString,  // not a music string; nothing of it was played and no setting changed
};

struct WaitRequest {
  // Names the wait in screen logs and in the message when a key script runs out:
  // "pause", "answer", "line", "menu", "wait", "program", ...
  std::string_view what;
  Watch watch = Watch::Keys;
  // Without a timeout the wait lasts until a watched input arrives.
  std::optional<double> timeout_s;
  // A descriptor whose readiness also ends the wait (the output of a started program).
  int fd = -1;
  WaitStart start = WaitStart::New;
  // While a started program runs: whether the headless frontend's key script types
  // into it (an interactive shell) or keeps its keys for the lesson (a command line,
  // which is given end of input when it reads its terminal). Keys a person types in an
  // interactive frontend always go to the program.
  ScriptKeys script_keys = ScriptKeys::ToProgram;
};

enum class WaitResult {
  KeyReady,  // a key is in the keyboard buffer, not yet taken
  Click,     // a mouse button was pressed and released; see Console::TakeClick
  TimedOut,
  FdReady,
};

// The headless frontend throws this when the program waits for the student and the
// key script has nothing left to type.
class InputExhausted : public std::runtime_error {
 public:
  explicit InputExhausted(std::string what_waited)
      : std::runtime_error("the key script ran out"), what_waited_(std::move(what_waited)) {}
  const std::string& what_waited() const { return what_waited_; }

 private:
  std::string what_waited_;
};

// The window asked to close, or the terminal went away: the program ends cleanly.
class FrontendClosed : public std::runtime_error {
 public:
  FrontendClosed() : std::runtime_error("the console was closed") {}
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual std::string_view name() const = 0;
  // Shows what changed since the last call.
  virtual void Present(Console& console) = 0;
  // Blocks until an input the request watches has arrived (keys go into the console's
  // keyboard buffer, clicks into its click queue), the descriptor is readable, or the
  // clock reaches the deadline. Keys that arrive meanwhile are buffered even when the
  // wait does not watch them.
  virtual WaitResult WaitForInput(Console& console, const WaitRequest& request,
                                  std::optional<double> deadline_s) = 0;
  // Takes the input that has arrived without waiting for more (keys into the keyboard
  // buffer; clicks are dropped, as no wait watches them) and shows what changed. The
  // console calls it from ReadKey, at most every kPollInterval_s of real time, so that
  // a program that runs without waiting still shows its screen and sees its keys.
  // Headless does nothing: its keys come only from the key script, to waits.
  virtual void Poll(Console& console) { (void)console; }
  // The sound device, for frontends that have one: the terminal and the window own one
  // made by MakeSdlSpeaker (console/frontends/sdl_speaker.h), which opens the audio
  // device at the first sound and reports Unavailable when it cannot. nullptr plays
  // nothing (headless: music time passes on the clock alone). The console keeps the
  // music's time either way.
  virtual Speaker* speaker() { return nullptr; }
  // The fallback for a beep when there is no speaker: the terminal bell.
  virtual void Beep() {}
  // Gives the terminal back before the process ends or starts another program in its
  // place. Safe to call more than once.
  virtual void Shutdown() {}
};

class Console {
 public:
  Console(std::unique_ptr<Clock> clock, std::unique_ptr<Frontend> frontend);
  ~Console();

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  const Clock& clock() const { return *clock_; }
  Clock& mutable_clock() { return *clock_; }
  Frontend& frontend() { return *frontend_; }

  // The display mode: 0 is the text screen. Selecting text mode with 80 columns
  // clears the screen only when the display was in another mode or width; coming back
  // from a graphics mode also gives the text its usual colours, 7 on 0.
  int mode() const { return video_.mode().number; }
  void SelectTextMode(int width_cols);
  // Selects a mode of the display-mode table; 0 is SelectTextMode(80). A graphics mode
  // always clears the screen, even when it is the current one, and sets the character
  // grid to the mode's columns and the text colours to its foreground on 0. A number
  // that names no mode (5, 6, ...) fails and changes nothing. A change of mode is
  // traced as "mode N".
  ModeStatus SelectMode(int mode_number);

  // Text on a graphics screen. Programs print through screen() in every mode: the
  // character grid keeps the text, and on a graphics screen the console draws each
  // cell whose character or attribute changed into the bitmap, with the glyphs of the
  // mode's cell height, in the cell's foreground (mapped into the mode's colours) on
  // colour 0. Cells are drawn when the bitmap is looked at through bitmap() and before
  // the frontend shows the screen, so code that draws should take bitmap() for each
  // drawing, after the text printed before it. A cell printed again with the same
  // character and attribute is left as it is. The grid keeps 25 rows in every mode;
  // text scrolled up is drawn again cell by cell, while the pixels of drawings stay.
  // Frontends that show pixels take the whole display in RGB from RenderDisplay
  // (console/display_image.h).
  //
  // The display's pixels, brought up to date with the text (empty in text mode).
  Bitmap& bitmap();
  // Palette, foreground colour and graphics position of the display, for drawing and
  // for frontends; use bitmap() above for the pixels.
  VideoAdapter& video() { return video_; }
  const VideoAdapter& video() const { return video_; }
  // Clears the text and, on a graphics screen, all pixels to colour 0, with the
  // graphics position back at the centre. The cursor goes to row 1, column 1.
  // (screen().Clear() alone blanks the character grid and the text's pixels only.)
  void ClearScreen();
  // The drawing operations of the current graphics mode, on bitmap() (the text printed
  // before is drawn into it first); nullptr in text mode. A painter is made for each
  // mode selection. Its colour and graphics position are taken from video() at each
  // call; code that draws gives the position back through video().SetPosition, so that
  // the graphics position stays the video adapter's.
  GraphicsPainter* painter();

  // The one way to wait: for a key, a click or a deadline, whichever comes first.
  // A key that ends the wait stays in the keyboard buffer.
  WaitResult Wait(const WaitRequest& request);
  // Lets time pass (foreground music) without reading the student's keys.
  void Sleep(double duration_s);
  // Reads one key without waiting, as the interpreter does between lines. Every
  // kPollInterval_s of real time it first lets the frontend take its pending input and
  // show the screen (Frontend::Poll).
  std::optional<std::string> ReadKey();
  static constexpr double kPollInterval_s = 0.020;
  // The mouse device. Each frontend reports what it knows of the student's mouse:
  // whether there is one (the window: always; the terminal: when it answers mouse
  // reporting; headless: when the key script holds a click), where the pointer stands,
  // which buttons are held, and each click (a button pressed and released) for the
  // waits that watch the mouse. The runner's mouse driver reads the device; it never
  // needs a frontend of its own.
  //
  // The button of the oldest click a wait reported.
  std::optional<MouseButton> TakeClick();
  void PushClick(MouseButton button) { clicks_.push_back(button); }
  bool mouse_present() const { return mouse_present_; }
  void SetMousePresent(bool present) { mouse_present_ = present; }
  // Where the pointer stands, as the frontend saw it last: the cell, or the driver's
  // pixels. Setting a cell puts the pointer at the cell's top left pixel.
  PointerCell pointer() const {
    return {pointer_px_.y_px / kPointerPixelsPerCell + 1, pointer_px_.x_px / kPointerPixelsPerCell + 1};
  }
  void SetPointer(PointerCell cell) {
    pointer_px_ = {(cell.col - 1) * kPointerPixelsPerCell, (cell.row - 1) * kPointerPixelsPerCell};
  }
  PointerPixels pointer_px() const { return pointer_px_; }
  void SetPointerPixels(PointerPixels at) { pointer_px_ = at; }
  // kLeftButtonHeld | kRightButtonHeld as the buttons are down now.
  int mouse_buttons() const { return mouse_buttons_; }
  void SetMouseButtons(int held) { mouse_buttons_ = held; }

  // The speaker. Music strings are recorded in the trace as they are given, bad ones
  // too. A foreground string returns when it has played (after the background music
  // still queued); a background string is queued, waiting only while the PC's queue of
  // 32 notes is full. The settings of the music carry over from string to string.
  PlayResult Play(std::string_view music);
  // The PC's beep; it takes no time from the program.
  void Beep();

  // One line per sound, program start and mode change, for the trace file.
  void Trace(std::string_view event);
  void SetTraceSink(std::function<void(std::string_view)> sink) { trace_ = std::move(sink); }
  // Called each time the program starts waiting for the student.
  void SetWaitObserver(std::function<void(std::string_view what)> observer) {
    wait_observer_ = std::move(observer);
  }

  // For a state taken over from another program (console/shared_console.h), whose
  // pixels already show the character grid as it stands: no cell is drawn again.
  void MarkTextDrawn();

  void Present() {
    DrawChangedText();
    frontend_->Present(*this);
  }
  void Shutdown() { frontend_->Shutdown(); }

 private:
  // Draws the cells of the character grid that changed since the last look into the
  // bitmap of a graphics mode.
  void DrawChangedText();
  // Moves the pixels of the character rows up with the text, `rows` rows.
  void ScrollTextPixels(int rows);
  void DrawCell(int row, int col, Cell cell);

  TextScreen screen_;
  Keyboard keyboard_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Frontend> frontend_;
  std::deque<MouseButton> clicks_;
  bool mouse_present_ = false;
  PointerPixels pointer_px_;
  int mouse_buttons_ = 0;
  VideoAdapter video_;
  std::unique_ptr<GraphicsPainter> painter_;  // of the current mode, made when first asked for
  // The character grid as last drawn into the bitmap of a graphics mode.
  std::array<std::array<Cell, TextScreen::kMaxCols>, TextScreen::kRows> drawn_cells_{};
  std::uint64_t drawn_change_count_ = 0;
  std::uint64_t drawn_scroll_count_ = 0;
  MusicState music_state_;
  std::deque<double> background_ends_s_;  // clock times at which queued notes end
  std::function<void(std::string_view)> trace_;
  std::function<void(std::string_view)> wait_observer_;
  std::chrono::steady_clock::time_point last_poll_{};
};

}  // namespace pc
