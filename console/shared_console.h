// One console shared by the program that owns it and a program it starts, so that the
// started program (the picture program) draws on the very screen the lesson shows, in
// every frontend, and what it leaves (mode, palette, pixels, text) stays after it ends.
//
// How it works:
// - The owner, around each program it starts, publishes its console's state (mode,
//   palette, foreground, graphics position, pixels, character grid, colours, cursor)
//   into a memory file (memfd) of one ConsoleSnapshot. The started program inherits the
//   descriptor; the environment variable ZEL_SHARED_CONSOLE holds its number.
// - A program that finds the variable joins: JoinSharedConsole builds its console from
//   the snapshot. Its frontend shows nothing itself: each time the console is presented
//   (before every wait, and at the end) it publishes the state back into the memory
//   file and then writes one NUL byte on its terminal. Terminal emulators ignore NUL;
//   the byte only wakes the owner, which watches the program's terminal. Keys come from
//   that terminal, as the owner sends them.
// - The owner looks at the snapshot each time the program's terminal wakes it and once
//   more after the program has ended, and takes the state back when it is newer than
//   the last one it saw. A program that never joins changes nothing.
// - A sequence number guards the snapshot: odd while a writer is at work, raised by two
//   for every complete snapshot. A reader copies the snapshot out and keeps the copy only
//   when the number was even and the same before and after; a torn copy is dropped, and
//   the writer's NUL byte that follows brings the reader back.
// - Everything read from the memory file is checked (mode, sizes, cursor, colours)
//   before it is used: the other side is another process.
//
// The cost is one copy of about 320 KB each way, well under a millisecond.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"

namespace pc {

// The environment variable that names the inherited descriptor.
inline constexpr const char* kSharedConsoleVariable = "ZEL_SHARED_CONSOLE";

// The console's state as plain data, the same in both programs.
struct ConsoleSnapshot {
  static constexpr std::uint32_t kMagic = 0x5A454C43;  // "ZELC"
  // Raised whenever the layout below changes.
  static constexpr std::uint32_t kLayoutVersion = 1;
  // The largest display: 720 pixels of the monochrome card by 480 lines.
  static constexpr std::size_t kMaxPixels = 720u * 480u;

  std::uint32_t magic = kMagic;
  std::uint32_t layout_version = kLayoutVersion;
  std::uint32_t sequence = 0;  // odd while written
  std::int32_t mode = 0;
  // The character grid and its colours.
  std::int32_t width_cols = 80;
  std::int32_t cursor_row = 1;
  std::int32_t cursor_col = 1;
  std::int32_t cursor_visible = 0;
  std::int32_t text_foreground = 7;
  std::int32_t text_background = 0;
  std::int32_t border = 0;
  Cell cells[TextScreen::kRows][TextScreen::kMaxCols];
  // The video adapter.
  Rgb palette[256];
  std::int32_t palette_set = 1;
  std::int32_t foreground = 7;
  std::int32_t position_x = 0;
  std::int32_t position_y = 0;
  std::int32_t width_px = 0;
  std::int32_t height_px = 0;
  std::uint8_t pixels[kMaxPixels];
};

// The console's state as it stands, its text drawn into the pixels first.
void CaptureConsole(Console& console, ConsoleSnapshot& snapshot);

// Makes the console show the snapshot: the mode is switched (traced as a mode change)
// only when it differs, cells and the cursor are set only where they differ, so that a
// cursor waiting to wrap at the right edge keeps waiting. False, changing nothing, when
// the snapshot does not hold a state the console can have.
bool ApplySnapshot(const ConsoleSnapshot& snapshot, Console& console);

// The owner's side, held while one program runs.
class SharedConsoleHost {
 public:
  // Publishes the console's state and names the memory file in the environment of the
  // programs started from now on. When no memory file can be made, the variable is
  // left out and the program runs on a console of its own.
  explicit SharedConsoleHost(Console& console);
  // Closes the memory file and puts the environment back as it was.
  ~SharedConsoleHost();
  SharedConsoleHost(const SharedConsoleHost&) = delete;
  SharedConsoleHost& operator=(const SharedConsoleHost&) = delete;

  // Whether a state whose character grid has another width may be taken back. While
  // the program runs, its terminal is as wide as the grid was when it started.
  enum class GridWidth { MustStay, MayChange };

  // Takes the state back when the program has published a complete one since the last
  // look (one with another grid width only with GridWidth::MayChange; it is taken at
  // the next look that allows it). True when the console changed.
  bool TakeBack(GridWidth width);

 private:
  Console& console_;
  int fd_ = -1;
  ConsoleSnapshot* shared_ = nullptr;
  std::unique_ptr<ConsoleSnapshot> copy_;
  std::uint32_t seen_sequence_ = 0;
  std::optional<std::string> previous_variable_;
};

// The started program's side: a console built from the state the owner published,
// shown by publishing it back. Nothing when the environment names no console to join
// (no variable, or a descriptor that holds no snapshot).
std::unique_ptr<Console> JoinSharedConsole();

}  // namespace pc
