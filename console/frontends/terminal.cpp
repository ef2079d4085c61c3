#include "console/frontends/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/display_image.h"
#include "console/frontends/sdl_speaker.h"
#include "console/frontends/terminal_keys.h"
#include "console/frontends/terminal_charset.h"
#include "console/frontends/terminal_control.h"
#include "console/frontends/terminal_paint.h"
#include "console/frontends/terminal_pictures.h"

namespace pc {
namespace {

constexpr std::string_view kBell = "\a";
// Questions to the terminal: whether it knows the SGR mouse mode, the size of its cells
// in pixels, and its device attributes (4 among them: it draws sixel images). Every
// terminal answers the last, so its answer ends the wait for all.
constexpr std::string_view kAskTheTerminal = "\x1b[?1006$p\x1b[16t\x1b[c";
// How long a terminal that does not answer is waited for.
constexpr double kAnswerTimeout_s = 0.5;
// The device attribute of a terminal that draws sixel images.
constexpr int kSixelAttribute = 4;
// The window report of a cell's size in pixels.
constexpr int kCellSizeReport = 6;
// The SGR mouse report's button numbers.
constexpr int kSgrLeftButton = 0;
constexpr int kSgrRightButton = 2;

constexpr const char* kControllingTerminal = "/dev/tty";

std::string_view EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

class TerminalFrontend final : public Frontend {
 public:
  explicit TerminalFrontend(std::string graphics) : graphics_choice_(std::move(graphics)) {}
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;
  ~TerminalFrontend() override {
    Shutdown();
    if (own_fd_ >= 0) ::close(own_fd_);
  }

  bool TakeOver(std::string& error);

  std::string_view name() const override { return "terminal"; }
  void Present(Console& console) override;
  WaitResult WaitForInput(Console& console, const WaitRequest& request,
                          std::optional<double> deadline_s) override;
  void Poll(Console& console) override;
  Speaker* speaker() override { return speaker_.get(); }
  // The bell, for a beep when the audio device cannot sound.
  void Beep() override {
    if (taken_) WriteAll(g_tty.out_fd, kBell);
  }
  void Shutdown() override;

 private:
  void QuerySize();
  // Asks the terminal what it can do and waits a moment for its answer.
  void AskTheTerminal();
  // Reads what the terminal has sent: keys into the keyboard buffer, mouse reports onto
  // the console's mouse device (clicks only when the wait watches the mouse).
  void ReadKeys(Console& console, Watch watch);
  void HandleReport(const TerminalReport& report, Console* console, Watch watch);
  // What was learnt before the console existed.
  void Announce(Console& console);

  bool taken_ = false;
  int own_fd_ = -1;  // the controlling terminal, when opened for want of standard input and output
  std::unique_ptr<Speaker> speaker_ = MakeSdlSpeaker();  // opens the device at the first tone
  TerminalKeyDecoder decoder_;
  // Chooses how to draw, from what the terminal is and said; before the first frame.
  void ChooseLook(const TerminalDescription& description);

  std::string graphics_choice_;  // auto, symbols, sixel, kitty, iterm or none
  TerminalPainter painter_;
  std::optional<MouseReportingGuard> mouse_reporting_;
  bool sixel_answered_ = false;  // the terminal says it draws sixel images
  int cell_width_px_ = 0;        // a cell's size as the terminal said, 0 when it did not
  int cell_height_px_ = 0;
  bool mouse_answered_ = false;  // the terminal knows mouse reporting
  bool announced_ = false;
  std::vector<std::string> early_keys_;  // typed while the terminal was asked
  int held_buttons_ = 0;
  bool click_arrived_ = false;  // a click for the wait that watches the mouse
};

bool TerminalFrontend::TakeOver(std::string& error) {
  if (g_tty.active) {
    error = "the terminal is already in use by another console";
    return false;
  }
  // Standard input and output when both are the terminal, else the controlling
  // terminal (output piped into a file, input from /dev/null).
  g_tty.in_fd = STDIN_FILENO;
  g_tty.out_fd = STDOUT_FILENO;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    own_fd_ = ::open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (own_fd_ < 0) {
      error = "no terminal: standard input and output are not one, and there is no controlling terminal";
      return false;
    }
    g_tty.in_fd = g_tty.out_fd = own_fd_;
  }
  const TerminalDescription description = DescribeTerminal(g_tty.out_fd);
  if (!description.cursor_addressing) {
    const std::string_view term = EnvOrEmpty("TERM");
    error = "the terminal (TERM=" + std::string(term.empty() ? "unset" : term) +
            ") cannot place the cursor, which the terminal frontend needs; use --frontend=window on a "
            "desktop, or --frontend=headless with a key script (--keys)";
    return false;
  }
  termios saved{};
  if (::tcgetattr(g_tty.in_fd, &saved) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  g_tty.saved = saved;
  g_tty.raw = RawMode(saved);
  g_tty.wake_read_fd = pipe_fds[0];
  g_tty.wake_write_fd = pipe_fds[1];
  g_tty.resized = 0;
  g_tty.owner_pid = ::getpid();
  static const bool at_exit_registered = std::atexit(RestoreAtExit) == 0;
  (void)at_exit_registered;

  g_tty.active = 1;
  InstallSignalHandlers();
  if (::tcsetattr(g_tty.in_fd, TCSADRAIN, &g_tty.raw) != 0) {
    error = std::string("cannot set the terminal to raw mode: ") + std::strerror(errno);
    g_tty.active = 0;
    RestoreSignalHandlers();
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    g_tty.wake_read_fd = g_tty.wake_write_fd = -1;
    return false;
  }
  taken_ = true;
  WriteAll(g_tty.out_fd, kTakeOverScreen);
  mouse_reporting_.emplace();
  AskTheTerminal();
  ChooseLook(description);
  QuerySize();
  return true;
}

void TerminalFrontend::ChooseLook(const TerminalDescription& description) {
  TerminalLook look;
  look.depth = ColorDepthFor(EnvOrEmpty("COLORTERM"), EnvOrEmpty("TERM"), description.colors);
  look.glyphs = GlyphTable::ForCodeset(LocaleCodeset(), Cp437ToUnicode);
  const std::optional<PixelProtocol> known = ImageProtocolOfEnvironment(environ);
  look.symbols = !look.glyphs.utf8() ? SymbolSet::Ascii
                 : known == PixelProtocol::Kitty ? SymbolSet::Sextants
                                                 : SymbolSet::Blocks;
  const std::string& choice = graphics_choice_;
  if (choice == "symbols") {
    look.pictures = PictureKind::Symbols;
  } else if (choice == "sixel") {
    look.pictures = PictureKind::Sixel;
  } else if (choice == "kitty") {
    look.pictures = PictureKind::Kitty;
  } else if (choice == "iterm") {
    look.pictures = PictureKind::Iterm;
  } else if (choice == "none") {
    look.pictures = PictureKind::None;
  } else if (sixel_answered_) {
    look.pictures = PictureKind::Sixel;
  } else if (known) {
    look.pictures = *known == PixelProtocol::Kitty ? PictureKind::Kitty : PictureKind::Iterm;
  } else {
    look.pictures = PictureKind::Symbols;
  }
  painter_ = TerminalPainter(std::move(look));
}

void TerminalFrontend::AskTheTerminal() {
  if (!WriteAll(g_tty.out_fd, kAskTheTerminal)) return;
  const double until_s = MonotonicNow_s() + kAnswerTimeout_s;
  bool attributes_came = false;
  while (!attributes_came) {
    const double now_s = MonotonicNow_s();
    if (now_s >= until_s) break;
    pollfd pfd{g_tty.in_fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, TimeoutMs(now_s, until_s));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(pfd.revents & POLLIN)) break;
    char buffer[512];
    const ssize_t n = ::read(g_tty.in_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (std::string& key : decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), 0)) {
      early_keys_.push_back(std::move(key));
    }
    for (const TerminalReport& report : decoder_.TakeReports()) {
      if (report.kind == TerminalReport::Kind::DeviceAttributes) attributes_came = true;
      HandleReport(report, nullptr, Watch::Nothing);
    }
  }
}

void TerminalFrontend::HandleReport(const TerminalReport& report, Console* console, Watch watch) {
  using Kind = TerminalReport::Kind;
  switch (report.kind) {
    case Kind::DeviceAttributes:
      for (int attribute : report.numbers) {
        if (attribute == kSixelAttribute) sixel_answered_ = true;
      }
      return;
    case Kind::WindowReport:
      if (report.numbers[0] == kCellSizeReport && report.numbers[1] > 0 && report.numbers[2] > 0) {
        cell_height_px_ = report.numbers[1];
        cell_width_px_ = report.numbers[2];
      }
      return;
    case Kind::ModeReport:
      // 1 set, 2 reset, 3 always set, 4 always reset; 0 an unknown mode.
      if (report.numbers.size() == 2 && report.numbers[0] == 1006 && report.numbers[1] >= 1 &&
          report.numbers[1] <= 4) {
        mouse_answered_ = true;
      }
      return;
    case Kind::MousePress:
    case Kind::MouseRelease:
    case Kind::MouseMotion:
      break;
  }
  mouse_answered_ = true;  // a terminal that reports the mouse has one
  if (!console) return;
  console->SetMousePresent(true);
  if (auto cell = painter_.ScreenCellAt(report.row, report.col, console->screen().width_cols())) {
    console->SetPointer({(*cell)[0], (*cell)[1]});
  }
  const int bit = report.button == kSgrLeftButton    ? kLeftButtonHeld
                  : report.button == kSgrRightButton ? kRightButtonHeld
                                                     : 0;
  if (bit == 0 || report.kind == Kind::MouseMotion) return;
  if (report.kind == Kind::MousePress) {
    held_buttons_ |= bit;
  } else {
    const bool was_held = (held_buttons_ & bit) != 0;
    held_buttons_ &= ~bit;
    if (was_held && watch == Watch::KeysAndMouse) {
      console->PushClick(bit == kLeftButtonHeld ? MouseButton::Left : MouseButton::Right);
      click_arrived_ = true;
    }
  }
  console->SetMouseButtons(held_buttons_);
}

void TerminalFrontend::Announce(Console& console) {
  if (announced_) return;
  announced_ = true;
  if (mouse_answered_) console.SetMousePresent(true);
  for (std::string& key : early_keys_) console.keyboard().Push(std::move(key));
  early_keys_.clear();
}

void TerminalFrontend::Shutdown() {
  if (!taken_) return;
  taken_ = false;
  mouse_reporting_.reset();
  WriteAll(g_tty.out_fd, kRestoreScreen);
  ::tcsetattr(g_tty.in_fd, TCSADRAIN, &g_tty.saved);
  RestoreSignalHandlers();
  g_tty.active = 0;
  ::close(g_tty.wake_read_fd);
  ::close(g_tty.wake_write_fd);
  g_tty.wake_read_fd = g_tty.wake_write_fd = -1;
  if (own_fd_ >= 0) ::close(own_fd_);
  own_fd_ = -1;
}

void TerminalFrontend::QuerySize() {
  winsize ws{};
  if (::ioctl(g_tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    // The cell's pixels from the window's, else as the terminal answered.
    int cell_width_px = ws.ws_xpixel / ws.ws_col;
    int cell_height_px = ws.ws_ypixel / ws.ws_row;
    if (cell_width_px <= 0 || cell_height_px <= 0) {
      cell_width_px = cell_width_px_;
      cell_height_px = cell_height_px_;
    }
    painter_.SetTerminalSize(ws.ws_row, ws.ws_col, cell_width_px, cell_height_px);
  } else {
    painter_.SetTerminalSize(TextScreen::kRows, TextScreen::kMaxCols);
  }
}

void TerminalFrontend::Present(Console& console) {
  if (!taken_) return;
  if (g_tty.resized) {
    g_tty.resized = 0;
    QuerySize();  // a new size draws everything; the same size keeps what is shown
  }
  if (g_tty.redraw) {
    g_tty.redraw = 0;
    painter_.Invalidate();
  }
  Announce(console);
  std::string out;
  if (console.video().mode().graphics()) {
    const RgbImage picture = RenderDisplay(console);
    const GraphicsPicture graphics{picture, console.screen(), console.video().mode(),
                                   console.video().ColorRgb(0)};
    out = painter_.Update(graphics);
  } else {
    out = painter_.Update(console.screen());
  }
  if (!out.empty() && !WriteAll(g_tty.out_fd, out)) throw FrontendClosed();
}

void TerminalFrontend::ReadKeys(Console& console, Watch watch) {
  char buffer[4096];
  ssize_t n = ::read(g_tty.in_fd, buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
    throw FrontendClosed();  // EIO: the terminal hung up
  }
  if (n == 0) throw FrontendClosed();
  for (std::string& key :
       decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), console.clock().now_s())) {
    console.keyboard().Push(std::move(key));
  }
  for (const TerminalReport& report : decoder_.TakeReports()) HandleReport(report, &console, watch);
}

void TerminalFrontend::Poll(Console& console) {
  if (!taken_) throw FrontendClosed();
  Announce(console);
  pollfd pfd{g_tty.in_fd, POLLIN, 0};
  if (::poll(&pfd, 1, 0) > 0) {
    if (pfd.revents & POLLIN) {
      ReadKeys(console, Watch::Keys);
    } else if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw FrontendClosed();
    }
  }
  // An Esc on its own is the Esc key once no sequence has followed it in time.
  for (std::string& key : decoder_.Expire(console.clock().now_s())) console.keyboard().Push(std::move(key));
  Present(console);
}

WaitResult TerminalFrontend::WaitForInput(Console& console, const WaitRequest& request,
                                          std::optional<double> deadline_s) {
  if (!taken_) throw FrontendClosed();
  Announce(console);
  const bool watches_keys = request.watch != Watch::Nothing;
  for (;;) {
    if (watches_keys && !console.keyboard().empty()) return WaitResult::KeyReady;
    const double now_s = console.clock().now_s();
    if (deadline_s && now_s >= *deadline_s) return WaitResult::TimedOut;
    int timeout_ms = deadline_s ? TimeoutMs(now_s, *deadline_s) : -1;
    const std::optional<double> sequence_deadline_s = decoder_.deadline_s();
    if (sequence_deadline_s) {
      const int sequence_ms = TimeoutMs(now_s, *sequence_deadline_s);
      timeout_ms = timeout_ms < 0 ? sequence_ms : std::min(timeout_ms, sequence_ms);
    }

    std::array<pollfd, 3> fds{{{g_tty.in_fd, POLLIN, 0}, {g_tty.wake_read_fd, POLLIN, 0},
                               {request.fd, POLLIN, 0}}};
    const nfds_t count = request.fd >= 0 ? 3 : 2;
    const int ready = ::poll(fds.data(), count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw FrontendClosed();
    }
    if (ready == 0) {
      // Nothing came: an unfinished escape sequence counts as what it is on its own.
      for (std::string& key : decoder_.Expire(console.clock().now_s())) {
        console.keyboard().Push(std::move(key));
      }
      continue;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(g_tty.wake_read_fd, drain, sizeof drain) > 0) {
      }
      Present(console);  // a new size or a return from Ctrl+Z: draw everything again
    }
    if (fds[0].revents & POLLIN) {
      ReadKeys(console, request.watch);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw FrontendClosed();
    }
    if (watches_keys && !console.keyboard().empty()) return WaitResult::KeyReady;
    if (click_arrived_) {
      click_arrived_ = false;
      return WaitResult::Click;
    }
    if (count == 3 && fds[2].revents != 0) return WaitResult::FdReady;
  }
}

}  // namespace

bool TerminalFrontendAvailable() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return true;
  const int fd = ::open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::unique_ptr<Frontend> MakeTerminalFrontend(std::string& error, const std::string& graphics) {
  auto frontend = std::make_unique<TerminalFrontend>(graphics);
  if (!frontend->TakeOver(error)) return nullptr;
  return frontend;
}

}  // namespace pc
