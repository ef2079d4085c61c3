// Turns the bytes a terminal sends for its keys into PC keys: escape sequences of
// function and cursor keys, ESC-prefixed ALT keys, control keys and UTF-8 characters.
// Pure: the caller reads the terminal and says what time it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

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

 private:
  std::vector<std::string> Decode();

  std::string pending_;        // bytes of an unfinished sequence
  double pending_since_s_ = 0;  // when its last byte came
};

}  // namespace pc
