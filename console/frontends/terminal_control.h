// Control of the terminal that the terminal frontend draws on: taking it over and giving
// it back, its raw mode, writing to it, and the signal handlers that give it back when
// the program ends, crashes or is stopped and that wake the frontend's wait on a resize.
#pragma once

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "console/write_all.h"

namespace pc {

// Taking the terminal over: the alternate screen (the shell's screen comes back
// untouched), no wrap at the right edge (a terminal narrower than the console clips
// it instead of scrolling), the cursor hidden until the console shows it, a blank page.
constexpr std::string_view kTakeOverScreen = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
// Giving it back: colours reset, wrap on, cursor shown, the shell's screen back.
constexpr std::string_view kRestoreScreen = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Mouse reporting: presses and releases, motion while a button is held, in the SGR form
// that has no limit on the column.
constexpr std::string_view kMouseReportingOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseReportingOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// What the signal handlers need, set before they are installed. One console owns the
// terminal at a time.
struct TerminalState {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t redraw = 0;  // the terminal no longer shows the last frame
  volatile sig_atomic_t mouse_reporting = 0;  // the terminal sends mouse reports
  // A child forked to start a program inherits the handlers until its exec; it must
  // not touch the terminal settings of its parent.
  pid_t owner_pid = 0;
  int in_fd = STDIN_FILENO;
  int out_fd = STDOUT_FILENO;
  termios saved{};
  termios raw{};
  int wake_read_fd = -1;  // the self-pipe: a resize or a resume wakes the wait
  int wake_write_fd = -1;
};
// The terminal this process owns, shared with its signal handlers.
extern TerminalState g_tty;

// The handlers of the end, crash, stop and resize signals, and the actions they replace.
void InstallSignalHandlers();
void RestoreSignalHandlers();
// Gives the terminal back; for a program that calls exit() without unwinding.
void RestoreAtExit();

// The raw mode made from the terminal's own settings.
termios RawMode(const termios& saved);

// Milliseconds from one time to another for poll(), 0 when past.
int TimeoutMs(double from_s, double to_s);

// Seconds of the monotonic clock.
double MonotonicNow_s();

// The terminal's mouse reporting, on for the guard's lifetime.
class MouseReportingGuard {
 public:
  MouseReportingGuard() {
    WriteAll(g_tty.out_fd, kMouseReportingOn);
    g_tty.mouse_reporting = 1;
  }
  ~MouseReportingGuard() {
    g_tty.mouse_reporting = 0;
    WriteAll(g_tty.out_fd, kMouseReportingOff);
  }
  MouseReportingGuard(const MouseReportingGuard&) = delete;
  MouseReportingGuard& operator=(const MouseReportingGuard&) = delete;
};

}  // namespace pc
