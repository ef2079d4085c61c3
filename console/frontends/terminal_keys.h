// Turns the bytes a terminal sends for its keys into PC keys: escape sequences of
// function and cursor keys, ESC-prefixed ALT keys, control keys and UTF-8 characters;
// and sets aside what is not a key: mouse reports (SGR, "ESC [ < b ; x ; y M" or "m")
// and the terminal's answers to questions about itself. Pure: the caller reads the
// terminal and says what time it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// Something the terminal sent that is not a key.
struct TerminalReport {
  enum class Kind {
    MousePress,     // a button went down (button 0 left, 1 middle, 2 right)
    MouseRelease,   // a button came up
    MouseMotion,    // the pointer moved, buttons as they are
    DeviceAttributes,  // the answer to "ESC [ c": the numbers after "ESC [ ?"
    ModeReport,        // the answer to "ESC [ ? n $ p": mode n and its state
    WindowReport,      // an answer to "ESC [ n t": its three numbers ("6;h;w": a cell's pixels)
  };
  Kind kind;
  int button = 0;
  int row = 0;  // terminal cell of the pointer, from 1
  int col = 0;
  std::vector<int> numbers = {};
};

class TerminalKeyDecoder {
 public:
  // How long the start of an escape sequence waits for the rest before it counts as
  // what it is on its own (a lone ESC is the Esc key): the bytes of one key arrive
  // together, and a person does not notice the delay.
  static constexpr double kSequenceTimeout_s = 0.05;

  // Decodes the bytes read at `now_s`. An unfinished sequence at the end waits for the
  // bytes of the next call, however late they come: the caller settles it with Expire
  // only when the terminal stayed silent until the deadline.
  std::vector<std::string> Feed(std::string_view bytes, double now_s);

  // While an unfinished sequence waits for more bytes: the moment it is settled.
  std::optional<double> deadline_s() const;

  // Settles an unfinished sequence whose time has run out at `now_s`.
  std::vector<std::string> Expire(double now_s);

  // The reports decoded since the last call, in order.
  std::vector<TerminalReport> TakeReports() { return std::move(reports_); }

 private:
  std::vector<std::string> Decode();

  std::string pending_;        // bytes of an unfinished sequence
  double pending_since_s_ = 0;  // when its last byte came
  std::vector<TerminalReport> reports_;
};

}  // namespace pc
