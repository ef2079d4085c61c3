// The screen of a program started on a pseudo-terminal. A terminal emulator turns what
// the program writes into cells of the console's text screen, in place: the program's
// output starts at the console's cursor, the lesson's text stays around it, and
// scrolling moves the lesson's text too. It also turns the PC's keys into the bytes a
// terminal sends for them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"

struct VTerm;

namespace zel {

class ChildScreen {
 public:
  // The terminal has the screen's size (25 rows by its width); its cursor starts at the
  // console's cursor, its default colours are the console's current colours. The
  // screen must outlive this object.
  explicit ChildScreen(pc::TextScreen& screen);
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Takes what the program wrote (UTF-8 with terminal control sequences). The cells,
  // the cursor and its visibility on the console's screen follow at once. Characters
  // outside code page 437 show as "?".
  void Feed(std::string_view bytes);

  // Queues the bytes a terminal sends for a PC key (see console/keyboard.h): Enter "\r",
  // Backspace DEL, Tab, Esc, the cursor and function keys as escape sequences (in the
  // cursor-key mode the program chose), ALT with a main-block key as ESC and the key,
  // code page 437 characters as UTF-8. A key a terminal has no sequence for queues
  // nothing.
  void SendKey(std::string_view pc_key);

  // Queues what a user at a terminal types to end the input: the line-kill character
  // (so that an unfinished line is dropped) and the end-of-file character.
  void SendEndOfInput(char kill_char, char eof_char);

  // Takes what is queued for the program: typed keys and the terminal's answers to the
  // program's queries (cursor position, device attributes), in order.
  std::string TakeInput();

 private:
  struct Callbacks;  // the emulator's callbacks, in child_screen.cpp
  friend struct Callbacks;
  enum class PenUse { Text, Erase };

  std::uint8_t PenAttribute(PenUse use) const;
  void PutGlyph(char32_t code_point, int width, int row, int col);
  void MoveRect(int dest_row, int dest_col, int src_row, int src_col, int rows, int cols);
  void Erase(int start_row, int end_row, int start_col, int end_col);
  void MoveCursor(int row, int col);
  void SetAltScreen(bool on);

  struct VTermDeleter {
    void operator()(VTerm* vt) const;
  };

  pc::TextScreen& screen_;
  int rows_;
  int cols_;
  std::uint8_t default_attr_;  // the console's colours when the program started
  bool attached_ = false;      // false while the emulator resets: a reset must not erase
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  std::string input_;
  // The lesson's screen while a full-screen program uses the terminal's other screen.
  std::optional<std::vector<pc::Cell>> saved_main_screen_;
};

}  // namespace zel
