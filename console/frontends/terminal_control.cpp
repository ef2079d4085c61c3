#include "console/frontends/terminal_control.h"

#include <poll.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>

namespace pc {

TerminalState g_tty;

namespace {

// Signals that end the program: the terminal is given back, then the signal does what
// it did before. Only taken over where the program left them at their default.
constexpr std::array kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals of a crash: the terminal is given back, then whatever handled them before
// (the default core dump, or a sanitizer's report) handles them.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct SavedAction {
  int signal = 0;
  struct sigaction action {};
};
// The end and crash signals, SIGTSTP and SIGWINCH.
std::array<SavedAction, kEndSignals.size() + kCrashSignals.size() + 2> g_saved_actions;
std::size_t g_saved_count = 0;

const struct sigaction* PreviousAction(int sig) {
  for (std::size_t i = 0; i < g_saved_count; ++i) {
    if (g_saved_actions[i].signal == sig) return &g_saved_actions[i].action;
  }
  return nullptr;
}

// write(2) until all is out; async-signal-safe.
void WriteFromSignal(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void RestoreTerminalFromSignal() {
  if (!g_tty.active || ::getpid() != g_tty.owner_pid) return;
  if (g_tty.mouse_reporting) WriteFromSignal(g_tty.out_fd, kMouseReportingOff);
  WriteFromSignal(g_tty.out_fd, kRestoreScreen);
  ::tcsetattr(g_tty.in_fd, TCSANOW, &g_tty.saved);
}

void WakeTheWait() {
  if (g_tty.wake_write_fd >= 0) {
    char byte = 'w';
    [[maybe_unused]] ssize_t n = ::write(g_tty.wake_write_fd, &byte, 1);
  }
}

extern "C" void OnEndOrCrashSignal(int sig) {
  const int saved_errno = errno;
  RestoreTerminalFromSignal();
  g_tty.active = 0;
  if (const struct sigaction* previous = PreviousAction(sig)) {
    ::sigaction(sig, previous, nullptr);
  } else {
    ::signal(sig, SIG_DFL);
  }
  // Blocked while this handler runs: delivered, with the earlier action, on return. A
  // fault that recurs on return meets the earlier action as well.
  ::raise(sig);
  errno = saved_errno;
}

extern "C" void OnStopSignal(int sig) {
  const int saved_errno = errno;
  // Ctrl+Z: give the terminal back while stopped, take it again when continued.
  RestoreTerminalFromSignal();
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(sig, &stop, &ours);
  ::raise(sig);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, sig);
  ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);  // stops here until continued
  ::sigaction(sig, &ours, nullptr);
  if (g_tty.active && ::getpid() == g_tty.owner_pid) {
    ::tcsetattr(g_tty.in_fd, TCSANOW, &g_tty.raw);
    WriteFromSignal(g_tty.out_fd, kTakeOverScreen);
    if (g_tty.mouse_reporting) WriteFromSignal(g_tty.out_fd, kMouseReportingOn);
    g_tty.redraw = 1;  // the next Present draws everything
    g_tty.resized = 1;
    WakeTheWait();
  }
  errno = saved_errno;
}

extern "C" void OnResizeSignal(int) {
  const int saved_errno = errno;
  g_tty.resized = 1;
  WakeTheWait();
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), bool only_over_default) {
  struct sigaction previous {};
  if (::sigaction(sig, nullptr, &previous) != 0) return;
  if (only_over_default && previous.sa_handler != SIG_DFL) return;
  struct sigaction ours {};
  ours.sa_handler = handler;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART;
  g_saved_actions[g_saved_count++] = {sig, previous};
  ::sigaction(sig, &ours, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  g_saved_count = 0;
  for (int sig : kEndSignals) Install(sig, OnEndOrCrashSignal, /*only_over_default=*/true);
  for (int sig : kCrashSignals) Install(sig, OnEndOrCrashSignal, /*only_over_default=*/false);
  Install(SIGTSTP, OnStopSignal, /*only_over_default=*/true);
  Install(SIGWINCH, OnResizeSignal, /*only_over_default=*/false);
}

void RestoreSignalHandlers() {
  for (std::size_t i = g_saved_count; i-- > 0;) {
    ::sigaction(g_saved_actions[i].signal, &g_saved_actions[i].action, nullptr);
  }
  g_saved_count = 0;
}

void RestoreAtExit() { RestoreTerminalFromSignal(); }

termios RawMode(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG stays: Ctrl+C ends the program, Ctrl+Z suspends it, as in any terminal program.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

int TimeoutMs(double from_s, double to_s) {
  const double ms = std::ceil((to_s - from_s) * 1000.0);
  if (ms <= 0) return 0;
  if (ms >= INT_MAX) return INT_MAX;
  return static_cast<int>(ms);
}

double MonotonicNow_s() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace pc
