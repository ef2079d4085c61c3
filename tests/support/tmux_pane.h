// A program as a person meets it in a terminal: one tmux server of its own with one
// 80 x 25 pane running a plain shell, typed at with send-keys and read back with
// capture-pane. The server is killed when the pane goes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeltest {

bool TmuxInstalled();

class TmuxPane {
 public:
  // Starts /bin/sh in `dir` with the prompt "$ ", `path_first` in front of PATH, a UTF-8
  // locale, TERM=screen, and the further `env` assignments ("NAME=value") or removals
  // ("-u", "NAME") for env(1).
  TmuxPane(const std::filesystem::path& dir, const std::filesystem::path& path_first,
           const std::vector<std::string>& env = {});
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }
  const std::string& start_error() const { return start_error_; }

  int Tmux(std::vector<std::string> args, std::string* out = nullptr) const;
  // Types text as it stands; key names (Enter, BSpace, C-c) as keys.
  void Type(const std::string& text) const;
  void Press(const std::string& key) const;
  // Gives the window a new size and waits until the pane has it.
  bool Resize(int cols, int rows) const;

  std::vector<std::string> Rows() const;
  std::string Screen() const;
  std::string Row(int row) const;  // 1 to 25
  int Count(std::string_view text) const;
  bool HasRowEndingWith(const std::string& text) const;
  // A tmux format of the pane, e.g. "#{alternate_on}" or "#{cursor_flag}".
  std::string Show(const std::string& format) const;
  bool alternate_on() const { return Show("#{alternate_on}") == "1"; }

  // Waits until the pane shows `text` (at least `times` times), up to a generous limit
  // for a loaded machine.
  bool WaitFor(std::string_view text, int times = 1) const;
  bool WaitUntil(const std::function<bool()>& done, double limit_s = 15) const;

  // The exit status of the shell's last command.
  std::string ExitStatus() const;

 private:
  std::string socket_;
  bool started_ = false;
  std::string start_error_;
};

}  // namespace zeltest
