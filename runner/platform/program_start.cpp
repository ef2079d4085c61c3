#include "runner/platform/program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "console/console.h"
#include "console/cp437.h"
#include "console/shared_console.h"
#include "runner/core/failure.h"
#include "runner/platform/child_screen.h"
#include "dosnames/confinement.h"
#include "runner/platform/dos_files.h"
#include "runner/platform/program_lookup.h"

extern char** environ;

namespace zel {
namespace {

// The terminal type the emulator of a started program's screen understands.
constexpr const char* kTerminalType = "TERM=xterm-256color";
// How much of a program's output is taken in one go before the keys and the screen get
// their turn again, so that a program that writes without end cannot lock them out.
constexpr std::size_t kMaxOutputBytesPerTurn = 64 * 1024;
// What a terminal user types to drop the line begun and to end the input, when the
// program's terminal settings name no characters of their own.
constexpr char kDefaultKillChar = 0x15;  // Ctrl+U
constexpr char kDefaultEofChar = 0x04;   // Ctrl+D

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The command line as the shell reads it: code page 437 characters in UTF-8, control
// characters (a tab between words) as they are.
std::string CommandLineToUtf8(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c < 32 || c == 127) {
      out += static_cast<char>(c);
    } else {
      pc::AppendUtf8(out, pc::Cp437ToUnicode(c));
    }
  }
  return out;
}

std::string ShellQuoted(const std::string& word) {
  const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("/._+-,=:@%", c) != nullptr;
  });
  if (plain && !word.empty()) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Where the first word of a command line starts and ends; it ends at a blank or at
// what the shell reads as the end of a command. Empty for a line of blanks.
std::pair<std::size_t, std::size_t> FirstWord(const std::string& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {line.size(), line.size()};
  const std::size_t end = line.find_first_of(" \t;&|<>()", start);
  return {start, end == std::string::npos ? line.size() : end};
}

// The command line with its first word replaced by the program found for it.
std::string WithProgramResolved(const std::string& line) {
  const auto [start, end] = FirstWord(line);
  if (start == end) return line;
  auto path = FindProgram(std::string_view(line).substr(start, end - start));
  if (!path) return line;
  return line.substr(0, start) + ShellQuoted(*path) + line.substr(end);
}

// While files are confined, a program named by a path, or found in the current
// folder, must lie inside the confinement; installed programs along PATH may run.
bool ProgramAllowed(const std::string& line) {
  if (!dosnames::FilesConfined()) return true;
  const auto [start, end] = FirstWord(line);
  const std::string word = line.substr(start, end - start);
  if (word.find('/') != std::string::npos) return dosnames::InsideConfinement(word);
  if (auto here = FindInFolder("", word)) return dosnames::InsideConfinement(*here);
  return true;
}

std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TERM=", 5) != 0) env.emplace_back(*entry);
  }
  env.emplace_back(kTerminalType);
  return env;
}

std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct PseudoTerminal {
  UniqueFd master;
  UniqueFd slave;
};

std::optional<PseudoTerminal> OpenPseudoTerminal(int rows, int cols) {
  PseudoTerminal pty;
  pty.master = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.master || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) {
    return std::nullopt;
  }
  char name[128];
  if (::ptsname_r(pty.master.get(), name, sizeof name) != 0) return std::nullopt;
  pty.slave = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.slave) return std::nullopt;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(pty.slave.get(), TIOCSWINSZ, &size);
  const int flags = ::fcntl(pty.master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pty.master.get(), F_SETFL, flags | O_NONBLOCK) != 0) return std::nullopt;
  return pty;
}

// Starts the program in a session of its own with the terminal as its controlling
// terminal and standard input, output and error. Every other descriptor of the runner
// is opened close-on-exec and so stays behind. Returns the process id, or -1.
pid_t StartOnTerminal(std::vector<std::string> argv, std::vector<std::string> env, int slave_fd) {
  std::vector<char*> argv_pointers = PointerArray(argv);
  std::vector<char*> env_pointers = PointerArray(env);
  const std::string failure_message = "cannot start " + argv[0] + "\n";
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe between fork and exec from here on.
  ::setsid();
  ::ioctl(slave_fd, TIOCSCTTY, 0);
  int fd = slave_fd <= STDERR_FILENO ? ::fcntl(slave_fd, F_DUPFD, STDERR_FILENO + 1) : slave_fd;
  ::dup2(fd, STDIN_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  // Signals the runner ignores or blocks would stay so in the program.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &default_action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
  ssize_t ignored = ::write(STDERR_FILENO, failure_message.data(), failure_message.size());
  (void)ignored;
  ::_exit(127);
}

int ExitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// A started program's process: ended and reaped when it goes out of scope early (the
// console was closed while it ran), so that no process is left behind.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_; }

  // Reaps the program if it has ended (or, with WaitMode::Block, when it ends).
  enum class WaitMode { NoHang, Block };
  bool Reap(WaitMode mode) {
    if (reaped_) return true;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, mode == WaitMode::NoHang ? WNOHANG : 0);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    reaped_ = true;
    exit_status_ = r == pid_ ? ExitStatus(status) : -1;  // -1: someone else reaped it
    return true;
  }
  int exit_status() const { return exit_status_; }

 private:
  pid_t pid_;
  bool reaped_ = false;
  int exit_status_ = -1;
};

// One descriptor that becomes readable when the program has written something, when it
// has ended, and (while input waits to be written) when its terminal takes input again:
// the console waits on it.
class ProgramEvents {
 public:
  ProgramEvents(pid_t pid, int master_fd) : master_fd_(master_fd) {
    epoll_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_) return;
    Control(EPOLL_CTL_ADD, master_fd_, EPOLLIN);
    // Without process descriptors (old kernels) the end of the program is seen when the
    // terminal closes.
    exit_fd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (exit_fd_ && !Control(EPOLL_CTL_ADD, exit_fd_.get(), EPOLLIN)) exit_fd_.Reset();
  }

  bool ok() const { return static_cast<bool>(epoll_); }
  int fd() const { return epoll_.get(); }
  bool sees_exit() const { return static_cast<bool>(exit_fd_); }

  void StopWatchingOutput() {
    if (!master_watched_) return;
    Control(EPOLL_CTL_DEL, master_fd_, 0);
    master_watched_ = false;
  }
  void WatchWritable(bool wanted) {
    if (!master_watched_ || wanted == writable_watched_) return;
    Control(EPOLL_CTL_MOD, master_fd_, wanted ? EPOLLIN | EPOLLOUT : EPOLLIN);
    writable_watched_ = wanted;
  }

 private:
  bool Control(int op, int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(epoll_.get(), op, fd, &event) == 0;
  }

  int master_fd_;
  UniqueFd epoll_;
  UniqueFd exit_fd_;
  bool master_watched_ = true;
  bool writable_watched_ = false;
};

// Keeps the lesson's cursor shape: a program's terminal shows its cursor as it likes.
class CursorVisibilityGuard {
 public:
  explicit CursorVisibilityGuard(pc::TextScreen& screen)
      : screen_(screen), visible_(screen.cursor_visible()) {}
  ~CursorVisibilityGuard() { screen_.SetCursorVisible(visible_); }
  CursorVisibilityGuard(const CursorVisibilityGuard&) = delete;
  CursorVisibilityGuard& operator=(const CursorVisibilityGuard&) = delete;

 private:
  pc::TextScreen& screen_;
  bool visible_;
};

enum class OutputState { Drained, MoreWaiting, Closed };

// Feeds what the program wrote to its screen, up to one turn's worth.
OutputState ReadOutput(int master_fd, ChildScreen& screen, std::size_t& bytes_read) {
  char buffer[4096];
  bytes_read = 0;
  while (bytes_read < kMaxOutputBytesPerTurn) {
    const ssize_t n = ::read(master_fd, buffer, sizeof buffer);
    if (n > 0) {
      screen.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      bytes_read += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return OutputState::Drained;
    // EIO: the program and everything it started have closed the terminal.
    return OutputState::Closed;
  }
  return OutputState::MoreWaiting;
}

void GiveEndOfInput(int master_fd, ChildScreen& screen) {
  char kill_char = kDefaultKillChar;
  char eof_char = kDefaultEofChar;
  termios settings{};
  // On the master side this reads the settings the program gave its terminal.
  if (::tcgetattr(master_fd, &settings) == 0) {
    if (settings.c_cc[VKILL] != _POSIX_VDISABLE)
      kill_char = static_cast<char>(settings.c_cc[VKILL]);
    if (settings.c_cc[VEOF] != _POSIX_VDISABLE) eof_char = static_cast<char>(settings.c_cc[VEOF]);
  }
  screen.SendEndOfInput(kill_char, eof_char);
}

bool program_starts_allowed = true;

int RunOnTerminal(pc::Console& console, std::vector<std::string> argv,
                  pc::ScriptKeys script_keys) {
  if (!program_starts_allowed) return 127;
  pc::TextScreen& screen = console.screen();
  CursorVisibilityGuard cursor_guard(screen);
  ChildScreen child_screen(screen);

  std::optional<PseudoTerminal> pty = OpenPseudoTerminal(child_screen.rows(), child_screen.cols());
  if (!pty) throw RunFailure(failure::kDeviceIoError);
  const int master = pty->master.get();
  // The program may join the console and draw on it; what it leaves is taken back each
  // time its terminal wakes the wait, and once more when it has ended.
  pc::SharedConsoleHost shared_console(console);
  const pid_t pid = StartOnTerminal(std::move(argv), ProgramEnvironment(), pty->slave.get());
  if (pid < 0) throw RunFailure(failure::kDeviceIoError);
  ChildProcess child(pid);
  // Only the program holds the terminal now, so the master reads EIO once it is done.
  pty->slave.Reset();
  ProgramEvents events(pid, master);
  if (!events.ok()) throw RunFailure(failure::kDeviceIoError);

  std::string pending_input;
  bool output_closed = false;
  auto write_input = [&] {
    pending_input += child_screen.TakeInput();
    while (!pending_input.empty()) {
      const ssize_t n = ::write(master, pending_input.data(), pending_input.size());
      if (n > 0) {
        pending_input.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;  // the terminal is full; the rest goes when it takes input again
      } else {
        pending_input.clear();  // the terminal is gone: nobody reads the keys any more
      }
    }
    events.WatchWritable(!pending_input.empty());
  };

  bool input_ended = false;  // the key script had nothing left for the program
  bool first_wait = true;
  bool output_drained = false;
  while (!(child.reaped() && (output_closed || output_drained))) {
    if (output_closed && !child.reaped() && !events.sees_exit()) {
      child.Reap(ChildProcess::WaitMode::Block);
      break;
    }
    pc::WaitResult result;
    try {
      // The screen log shows the screen once as the program starts.
      std::string_view what = first_wait ? "program" : "";
      first_wait = false;
      result = console.Wait({.what = what,
                             .watch = input_ended ? pc::Watch::Nothing : pc::Watch::Keys,
                             .fd = events.fd(),
                             .script_keys = script_keys});
    } catch (const pc::InputExhausted&) {
      input_ended = true;
      GiveEndOfInput(master, child_screen);
      write_input();
      continue;
    }
    if (result == pc::WaitResult::KeyReady) {
      while (auto key = console.ReadKey()) child_screen.SendKey(*key);
      write_input();
      continue;
    }
    // Whatever woke the wait: look at the program's end first, so that all it wrote
    // before it ended is read below.
    child.Reap(ChildProcess::WaitMode::NoHang);
    if (!output_closed) {
      std::size_t bytes_read = 0;
      OutputState state = ReadOutput(master, child_screen, bytes_read);
      if (state == OutputState::Closed) {
        output_closed = true;
        events.StopWatchingOutput();
      }
      output_drained = state == OutputState::Drained;
      // A program that goes on after the script's end is given end of input again each
      // time it writes, so that every read of its terminal ends; only when the last one
      // has been written, so that they cannot pile up behind a full terminal.
      if (input_ended && bytes_read > 0 && !child.reaped() && pending_input.empty()) {
        GiveEndOfInput(master, child_screen);
      }
    }
    shared_console.TakeBack(pc::SharedConsoleHost::GridWidth::MustStay);
    write_input();
  }
  shared_console.TakeBack(pc::SharedConsoleHost::GridWidth::MayChange);
  console.Present();
  return child.exit_status();
}

}  // namespace

int RunCommandLine(pc::Console& console, std::string_view cp437_command_line) {
  const std::string line = CommandLineToUtf8(cp437_command_line);
  console.Trace("run " + line);
  if (!ProgramAllowed(line)) return 127;  // as the shell does for a program it cannot find
  return RunOnTerminal(console, {"/bin/sh", "-c", WithProgramResolved(line)},
                       pc::ScriptKeys::ForLesson);
}

int RunProgramWithText(pc::Console& console, std::string_view cp437_program,
                       std::string_view cp437_text, const std::vector<std::string>& options) {
  const std::string program = CommandLineToUtf8(cp437_program);
  const std::string text = CommandLineToUtf8(cp437_text);
  console.Trace("run " + program + " " + text);
  if (!ProgramAllowed(program)) return 127;
  std::string command = WithProgramResolved(program);
  for (const std::string& option : options) command += " " + ShellQuoted(option);
  return RunOnTerminal(console, {"/bin/sh", "-c", command + " " + ShellQuoted(text)},
                       pc::ScriptKeys::ForLesson);
}

int RunInteractiveShell(pc::Console& console) {
  console.Trace("shell");
  std::string shell = "/bin/sh";
  if (const char* user_shell = std::getenv("SHELL"); user_shell != nullptr && *user_shell != '\0') {
    if (auto found = FindProgram(user_shell)) shell = *found;
  }
  return RunOnTerminal(console, {shell}, pc::ScriptKeys::ToProgram);
}

void AllowProgramStarts(bool allowed) { program_starts_allowed = allowed; }

int ExecInPlace(std::string_view program, const std::vector<std::string>& args) {
  if (!program_starts_allowed || !ProgramAllowed(std::string(program))) return ENOENT;
  std::optional<std::string> path = FindProgram(program);
  if (!path) return ENOENT;
  std::vector<std::string> argv = {*path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argv_pointers = PointerArray(argv);

  // Signals the runner ignores or blocks would stay so in the program; they are put
  // back when it cannot be started.
  constexpr int kInherited[] = {SIGPIPE, SIGINT,  SIGQUIT, SIGHUP,
                                SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD};
  struct sigaction saved[std::size(kInherited)] = {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < std::size(kInherited); ++i) {
    ::sigaction(kInherited[i], nullptr, &saved[i]);
    if (saved[i].sa_handler == SIG_IGN) ::sigaction(kInherited[i], &default_action, nullptr);
  }
  sigset_t none, saved_mask;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, &saved_mask);

  ::execv(argv_pointers[0], argv_pointers.data());
  const int error = errno;

  ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  for (std::size_t i = 0; i < std::size(kInherited); ++i) {
    if (saved[i].sa_handler == SIG_IGN) ::sigaction(kInherited[i], &saved[i], nullptr);
  }
  return error;
}

}  // namespace zel
