#include "console/frontends/plain.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/frontends/terminal_keys.h"
#include "console/transcript.h"
#include "console/write_all.h"

namespace pc {
namespace {

// The terminal's settings before the frontend took its keys, given back however the
// process ends: at exit, and on Ctrl+C and the other ending signals, which then end it
// as they would have.
termios g_saved_terminal{};
volatile sig_atomic_t g_terminal_taken = 0;

void GiveTerminalBack() {
  if (g_terminal_taken) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
  g_terminal_taken = 0;
}

extern "C" void OnEndSignal(int sig) {
  const int saved_errno = errno;
  GiveTerminalBack();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

void TakeTerminal() {
  if (!isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
  // The keys come one by one, unechoed; Ctrl+C still ends the run.
  termios raw = g_saved_terminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
  g_terminal_taken = 1;
  static const bool at_exit = std::atexit(GiveTerminalBack) == 0;
  (void)at_exit;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) {
      ::signal(sig, OnEndSignal);
    }
  }
}

int TimeoutMs(double now_s, double deadline_s) {
  return static_cast<int>(std::ceil(std::max(0.0, deadline_s - now_s) * 1000));
}

class PlainFrontend final : public Frontend {
 public:
  explicit PlainFrontend(VirtualClock* virtual_clock) : virtual_clock_(virtual_clock) { TakeTerminal(); }
  ~PlainFrontend() override { GiveTerminalBack(); }

  std::string_view name() const override { return "plain"; }
  void Present(Console& console) override { console_ = &console; }
  WaitResult WaitForInput(Console& console, const WaitRequest& request,
                          std::optional<double> deadline_s) override;
  // The terminal's bell; a transcript written to a file or a pipe stays plain text.
  void Beep() override {
    if (isatty(STDOUT_FILENO)) WriteAll(STDOUT_FILENO, "\a");
  }
  void Shutdown() override {
    if (console_) Write(transcript_.AtEnd(*console_));
    console_ = nullptr;
    GiveTerminalBack();
  }

 private:
  void Write(const std::vector<TranscriptLine>& lines) {
    std::string out;
    for (const TranscriptLine& line : lines) out += line.text + "\n";
    if (!out.empty() && !WriteAll(STDOUT_FILENO, out)) throw FrontendClosed();
  }
  // Reads what standard input has, waiting up to `timeout_ms` (-1: until it comes), and
  // decodes it into keys. The end of input settles a sequence left unfinished.
  void ReadInput(int timeout_ms);
  // Settles a sequence left unfinished once its time has run out, or at the end of
  // the input, where nothing more can come.
  void Settle() {
    if (!decoder_.deadline_s()) return;
    const double now_s = at_end_ ? *decoder_.deadline_s() : real_clock_.now_s();
    for (std::string& key : decoder_.Expire(now_s)) keys_.push_back(std::move(key));
  }

  VirtualClock* virtual_clock_;
  RealClock real_clock_;  // the time of the key decoder's sequences
  Console* console_ = nullptr;
  Transcript transcript_;
  TerminalKeyDecoder decoder_;
  std::deque<std::string> keys_;
  bool at_end_ = false;
};

void PlainFrontend::ReadInput(int timeout_ms) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&pfd, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    Settle();
    return;
  }
  char buffer[4096];
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    at_end_ = true;
    Settle();
    return;
  }
  for (std::string& key : decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                                        real_clock_.now_s())) {
    keys_.push_back(std::move(key));
  }
  decoder_.TakeReports();  // mouse reports mean nothing here
}

WaitResult PlainFrontend::WaitForInput(Console& console, const WaitRequest& request,
                                       std::optional<double> deadline_s) {
  console_ = &console;
  // Animation frames would only repeat what the first look at the screen said.
  if (request.start == WaitStart::New && !request.what.empty() && request.what != "frame") {
    Write(transcript_.AtWait(console, request.what));
  }
  const bool program = request.fd >= 0;
  // Keys from a pipe answer only the waits that last until the student acts: a timed
  // wait (an animation's frame, a pause with a time limit) runs out on the virtual
  // clock, as it does for a student who types nothing, and leaves the keys for later.
  const bool timed_script_wait = virtual_clock_ && !program && deadline_s;
  const bool wants_keys = request.watch != Watch::Nothing && !timed_script_wait &&
                          (!program || request.script_keys == ScriptKeys::ToProgram);
  for (;;) {
    if (wants_keys && !keys_.empty()) {
      // A started program takes every key there is; a wait of the lesson one at a time.
      do {
        console.keyboard().Push(std::move(keys_.front()));
        keys_.pop_front();
      } while (program && !keys_.empty());
    }
    if (request.watch != Watch::Nothing && !console.keyboard().empty()) return WaitResult::KeyReady;
    const double now_s = console.clock().now_s();
    if (deadline_s && now_s >= *deadline_s) return WaitResult::TimedOut;

    if (virtual_clock_ && (!wants_keys || at_end_)) {
      if (wants_keys && !deadline_s) throw InputExhausted(std::string(request.what));
      if (!program) {
        if (deadline_s) virtual_clock_->AdvanceTo(*deadline_s);
        return WaitResult::TimedOut;
      }
    }
    if (virtual_clock_ && !program) {
      ReadInput(-1);  // the script's next key, however long it takes to come
      continue;
    }
    if (!virtual_clock_ && at_end_ && wants_keys && !deadline_s && !program) throw FrontendClosed();

    int timeout_ms = deadline_s ? TimeoutMs(now_s, *deadline_s) : -1;
    if (std::optional<double> sequence_s = decoder_.deadline_s()) {
      const int sequence_ms = TimeoutMs(real_clock_.now_s(), *sequence_s);
      timeout_ms = timeout_ms < 0 ? sequence_ms : std::min(timeout_ms, sequence_ms);
    }
    pollfd fds[2] = {{at_end_ ? -1 : STDIN_FILENO, POLLIN, 0}, {request.fd, POLLIN, 0}};
    int ready;
    do {
      ready = ::poll(fds, program ? 2 : 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) throw FrontendClosed();
    if (ready == 0) {
      Settle();
      if (virtual_clock_ && deadline_s && !decoder_.deadline_s()) virtual_clock_->AdvanceTo(*deadline_s);
      continue;
    }
    if (fds[0].revents != 0) ReadInput(0);
    if (program && fds[1].revents != 0) return WaitResult::FdReady;
  }
}

}  // namespace

bool PlainInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

std::unique_ptr<Frontend> MakePlainFrontend(VirtualClock* virtual_clock) {
  return std::make_unique<PlainFrontend>(virtual_clock);
}

}  // namespace pc
