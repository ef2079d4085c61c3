/*
 * Drives a shell inside a private tmux server, running one tmux command through RunCommand for
 * each action. The constructor starts the server and records whether that worked; typing, key
 * presses and resizing then send commands to it, and the screen comes back as rows of plain text.
 * Counting and searching work on a fresh capture, and the waiting methods poll, because the shell
 * answers keys in its own time. The socket name made at construction ties the commands to one
 * server.
 */
#include "support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/zel_run.h"

namespace zeltest {
namespace {

// Keeps the socket names of one process apart; the process id in the name does so between test
// programs running at once.
int pane_count = 0;

}  // namespace

bool TmuxInstalled() { return RunCommand({"sh", "-c", "command -v tmux >/dev/null 2>&1"}) == 0; }

TmuxPane::TmuxPane(const std::filesystem::path& dir, const std::filesystem::path& path_first,
                   const std::vector<std::string>& env)
    : socket_("zel-test-" + std::to_string(getpid()) + "-" + std::to_string(++pane_count)) {
  const char* old_path = std::getenv("PATH");
  std::vector<std::string> args = {"new-session", "-d", "-x", "80", "-y", "25", "-c",
                                   dir.string(), "env"};
  args.insert(args.end(), env.begin(), env.end());
  // These follow the caller's entries because env(1) takes options such as -u only before the
  // first assignment, and the later of two assignments to one name wins. The shell comes last, as
  // the command to run.
  for (const std::string& setting :
       {std::string("PS1=$ "), "PATH=" + path_first.string() + ":" + (old_path ? old_path : "/usr/bin:/bin"),
        std::string("LC_ALL=C.UTF-8"), std::string("TERM=screen"), std::string("/bin/sh")}) {
    args.push_back(setting);
  }
  std::string out;
  started_ = Tmux(args, &out) == 0;
  start_error_ = out;
}

TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

// Dropping TMUX keeps a test started inside tmux from looking nested, and reading /dev/null as
// configuration keeps the user's own settings out.
int TmuxPane::Tmux(std::vector<std::string> args, std::string* out) const {
  std::vector<std::string> argv = {"env", "-u", "TMUX", "LC_ALL=C.UTF-8", "tmux",
                                   "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, out);
}

void TmuxPane::Type(const std::string& text) const { Tmux({"send-keys", "-t", "0", "-l", text}); }
void TmuxPane::Press(const std::string& key) const { Tmux({"send-keys", "-t", "0", key}); }

bool TmuxPane::Resize(int cols, int rows) const {
  const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
  Tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  return WaitUntil([&] { return Show("#{pane_width}x#{pane_height}") == size; });
}

std::vector<std::string> TmuxPane::Rows() const {
  std::string out;
  Tmux({"capture-pane", "-p", "-t", "0"}, &out);
  std::vector<std::string> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

std::string TmuxPane::Screen() const {
  std::string all;
  for (const std::string& row : Rows()) all += row + "\n";
  return all;
}

std::string TmuxPane::Row(int row) const {
  std::vector<std::string> rows = Rows();
  return row >= 1 && static_cast<std::size_t>(row) <= rows.size() ? rows[row - 1] : "";
}

int TmuxPane::Count(std::string_view text) const {
  const std::string screen = Screen();
  int count = 0;
  // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
  for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) {
    ++count;
  }
  return count;
}

bool TmuxPane::HasRowEndingWith(const std::string& text) const {
  for (const std::string& row : Rows()) {
    if (row.ends_with(text)) return true;
  }
  return false;
}

std::string TmuxPane::Show(const std::string& format) const {
  std::string out;
  Tmux({"display", "-p", "-t", "0", format}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxPane::WaitFor(std::string_view text, int times) const {
  return WaitUntil([&] { return Count(text) >= times; });
}

bool TmuxPane::WaitUntil(const std::function<bool()>& done, double limit_s) const {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
  while (std::chrono::steady_clock::now() < limit) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look, so that a condition met during the final sleep still counts.
  return done();
}

std::string TmuxPane::ExitStatus() const {
  Type("echo STATUS-$?");
  Press("Enter");
  std::string status;
  WaitUntil([&] {
    for (const std::string& row : Rows()) {
      // The typed command is echoed behind the prompt, as "$ echo STATUS-$?", so it does not
      // match; the output row "STATUS-0" does, and gives "0".
      if (row.starts_with("STATUS-")) status = row.substr(7);
    }
    return !status.empty();
  });
  return status;
}

}  // namespace zeltest
