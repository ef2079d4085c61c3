/*
 * Carries a console's state between two processes through one snapshot in shared memory.
 * SharedConsoleHost creates the memory file, publishes into it and puts the descriptor number in
 * the environment; JoinSharedConsole maps that descriptor and builds a console whose
 * SharedFrontend publishes on each Present. TakeBack then copies the state out and applies it to
 * the owner's console. Both directions use the same steps: CaptureConsole inside Publish to write,
 * CopyOut and then ApplySnapshot to read. Readers check a private copy, because the other process
 * can change the mapping at any moment.
 */
#include "console/shared_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "console/frontends/terminal_keys.h"

namespace pc {
namespace {

// CopyOut duplicates the struct with memcpy, which is defined only for trivially copyable types; a
// std::string member, for example, would stop the build here.
static_assert(std::is_trivially_copyable_v<ConsoleSnapshot>);

// The byte that wakes the owner; terminal emulators ignore it.
constexpr char kWakeByte = '\0';

std::atomic_ref<std::uint32_t> Sequence(ConsoleSnapshot& snapshot) {
  return std::atomic_ref<std::uint32_t>(snapshot.sequence);
}

// Writes the state into the shared snapshot under its sequence number.
void Publish(Console& console, ConsoleSnapshot& shared) {
  auto sequence = Sequence(shared);
  // Clearing the low bit also recovers from a writer that stopped halfway: 4 goes to 5 and then 6,
  // and a number left at 5 goes to 5 and then 6 as well.
  const std::uint32_t before = sequence.load(std::memory_order_relaxed) & ~1u;
  sequence.store(before + 1, std::memory_order_relaxed);
  // Keeps the state's writes from becoming visible before the odd number, so a reader that sees
  // any of them also finds the number changed.
  std::atomic_thread_fence(std::memory_order_release);
  CaptureConsole(console, shared);  // leaves the header alone
  // The release store makes the whole state visible to a reader that loads this even number with
  // acquire.
  sequence.store(before + 2, std::memory_order_release);
}

// A copy of the shared snapshot and its sequence number; nothing when a writer was at
// work or it is not newer than `seen`.
std::optional<std::uint32_t> CopyOut(ConsoleSnapshot& shared, ConsoleSnapshot& copy, std::uint32_t seen) {
  auto sequence = Sequence(shared);
  const std::uint32_t before = sequence.load(std::memory_order_acquire);
  if ((before & 1u) != 0 || before == seen) return std::nullopt;
  std::memcpy(static_cast<void*>(&copy), &shared, sizeof copy);
  // Keeps the copy's reads before the second look at the number. If 4 was read first and a writer
  // has since stored 5, the copy may mix two states and is dropped.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (sequence.load(std::memory_order_relaxed) != before) return std::nullopt;
  if (copy.magic != ConsoleSnapshot::kMagic || copy.layout_version != ConsoleSnapshot::kLayoutVersion) {
    return std::nullopt;
  }
  return before;
}

// Retries only when a signal interrupts the write. Present ignores a false result, since the state
// is already in shared memory by then.
bool WriteWake(int fd) {
  for (;;) {
    const ssize_t n = ::write(fd, &kWakeByte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// The joined program's frontend: presenting publishes the console to the owner; keys
// come from the terminal the owner gave the program, in raw mode while it waits.
class SharedFrontend final : public Frontend {
 public:
  // Takes over the mapping: the destructor unmaps it, so the creator must not.
  SharedFrontend(ConsoleSnapshot* shared, std::size_t mapped_bytes)
      : shared_(shared), mapped_bytes_(mapped_bytes) {
    terminal_in_ = ::isatty(STDIN_FILENO) == 1;
    terminal_out_ = ::isatty(STDOUT_FILENO) == 1;
  }
  ~SharedFrontend() override {
    Shutdown();
    ::munmap(shared_, mapped_bytes_);
  }

  std::string_view name() const override { return "shared"; }

  void Present(Console& console) override {
    // The state goes out before the wake byte, so an owner woken by the byte finds a complete
    // snapshot. The byte is sent only to a terminal; in a redirected output it would become part
    // of the data.
    Publish(console, *shared_);
    if (terminal_out_) WriteWake(STDOUT_FILENO);
  }

  // Each turn checks for a queued key, then the decoder's deadline, then the caller's, and only
  // then sleeps in poll. Events and timeouts lead back to the top, so these checks stay in one
  // place; only a ready descriptor returns straight from the poll result.
  WaitResult WaitForInput(Console& console, const WaitRequest& request,
                          std::optional<double> deadline_s) override {
    const bool watches_keys = request.watch != Watch::Nothing;
    if (watches_keys) TakeRawMode();
    for (;;) {
      if (watches_keys && !console.keyboard().empty()) return WaitResult::KeyReady;
      const double now_s = console.clock().now_s();
      // The decoder has a deadline of its own; the keys it gives up when that passes are queued
      // before the caller's timeout is considered, so a key due by then wins over TimedOut.
      if (auto expiry = decoder_.deadline_s(); expiry && now_s >= *expiry) {
        for (std::string& key : decoder_.Expire(now_s)) console.keyboard().Push(std::move(key));
        continue;
      }
      if (deadline_s && now_s >= *deadline_s) return WaitResult::TimedOut;
      std::optional<double> until = deadline_s;
      if (auto expiry = decoder_.deadline_s(); expiry && (!until || *expiry < *until)) until = expiry;
      int timeout_ms = -1;
      // Rounded up, since 0.4 ms cut down to 0 would make poll return at once and the loop spin
      // until the deadline. With no deadline, -1 sleeps until an event.
      if (until) timeout_ms = static_cast<int>(std::ceil(std::max(0.0, *until - now_s) * 1000));
      // poll skips negative descriptors. Once the input has ended it would report ready on every
      // call, so it is taken out; a request without a descriptor drops out the same way.
      pollfd fds[2] = {{input_ended_ ? -1 : STDIN_FILENO, POLLIN, 0}, {request.fd, POLLIN, 0}};
      // With no input, deadline or descriptor left, nothing could end a wait for keys, so it
      // throws instead of sleeping forever.
      if (input_ended_ && watches_keys && !until && request.fd < 0) {
        throw InputExhausted(std::string(request.what));
      }
      const int n = ::poll(fds, 2, timeout_ms);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) continue;  // the deadline is looked at above
      if (fds[1].revents != 0) return WaitResult::FdReady;
      if (fds[0].revents != 0) ReadKeys(console);
    }
  }

  void Shutdown() override {
    // raw_ is set only after the terminal accepted the change, so saved_ holds real settings here.
    // Clearing it makes a second call, such as the destructor's, do nothing.
    if (!raw_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    raw_ = false;
  }

 private:
  void TakeRawMode() {
    // The first wait for keys switches the terminal, and it stays raw between waits until
    // Shutdown. Leaving early when raw_ is set keeps saved_ from being overwritten with the raw
    // settings.
    if (raw_ || !terminal_in_ || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Enter then arrives as the carriage return it sends, and Ctrl+S and Ctrl+Q arrive as keys
    // instead of pausing output. ISIG is left alone, so Ctrl+C keeps its usual signal.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) raw_ = true;
  }

  void ReadKeys(Console& console) {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {  // the owner ended the input, or the terminal is gone
      input_ended_ = true;
      return;
    }
    for (std::string& key :
         decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), console.clock().now_s())) {
      console.keyboard().Push(std::move(key));
    }
  }

  ConsoleSnapshot* shared_;
  std::size_t mapped_bytes_;
  bool terminal_in_ = false;
  bool terminal_out_ = false;
  bool raw_ = false;
  bool input_ended_ = false;
  termios saved_{};
  TerminalKeyDecoder decoder_;
};

bool ValidColor(std::int32_t value, int limit) { return value >= 0 && value < limit; }

}  // namespace

// Reads the bitmap before anything else, because fetching it brings the pixels up to date with the
// text. Magic, layout version and sequence are left to the callers.
void CaptureConsole(Console& console, ConsoleSnapshot& snapshot) {
  Bitmap& bitmap = console.bitmap();  // draws the text that changed first
  const VideoAdapter& video = console.video();
  const TextScreen& screen = console.screen();
  snapshot.mode = console.mode();
  snapshot.width_cols = screen.width_cols();
  snapshot.cursor_row = screen.cursor_row();
  snapshot.cursor_col = screen.cursor_col();
  snapshot.cursor_visible = screen.cursor_visible() ? 1 : 0;
  snapshot.text_foreground = screen.foreground();
  snapshot.text_background = screen.background();
  snapshot.border = screen.border();
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kMaxCols; ++col) {
      // Columns beyond the current width get a default cell, so a 40-column snapshot carries no
      // stale text in columns 41 to 80.
      snapshot.cells[row - 1][col - 1] = col <= screen.width_cols() ? screen.cell(row, col) : Cell{};
    }
  }
  for (int i = 0; i < 256; ++i) snapshot.palette[i] = video.ColorRgb(i);
  snapshot.palette_set = video.palette_set();
  snapshot.foreground = video.foreground();
  snapshot.position_x = video.position().x;
  snapshot.position_y = video.position().y;
  const std::size_t count = std::min(bitmap.pixels.size(), ConsoleSnapshot::kMaxPixels);
  // A bitmap above kMaxPixels is cut short and given size 0 by 0, which ApplySnapshot refuses in a
  // graphics mode, so a partial picture is not shown.
  snapshot.width_px = count == bitmap.pixels.size() ? bitmap.width : 0;
  snapshot.height_px = count == bitmap.pixels.size() ? bitmap.height : 0;
  if (count > 0) std::memcpy(snapshot.pixels, bitmap.pixels.data(), count);  // none in text mode
}

// All checks come before the first change, so a refused snapshot leaves the console as it was. The
// later steps rely on them: the mode bounds the pixel copy and the palette loop, and the width
// bounds the cell loops.
bool ApplySnapshot(const ConsoleSnapshot& snapshot, Console& console) {
  const DisplayMode* mode = FindDisplayMode(snapshot.mode);
  if (mode == nullptr) return false;
  const int width = snapshot.width_cols;
  if (mode->graphics() ? width != mode->text_cols : (width != 40 && width != 80)) return false;
  const std::size_t pixels = mode->graphics() ? static_cast<std::size_t>(mode->width_px) * static_cast<std::size_t>(mode->height_px) : 0;
  if (mode->graphics() && (snapshot.width_px != mode->width_px || snapshot.height_px != mode->height_px)) return false;
  if (pixels > ConsoleSnapshot::kMaxPixels) return false;
  if (snapshot.cursor_row < 1 || snapshot.cursor_row > TextScreen::kRows || snapshot.cursor_col < 1 ||
      snapshot.cursor_col > width) {
    return false;
  }
  // Text foregrounds run to 31 because 16 to 31 are the blinking forms; the graphics foreground is
  // limited by the mode's own number of colours.
  if (!ValidColor(snapshot.text_foreground, 32) || !ValidColor(snapshot.text_background, 16) ||
      !ValidColor(snapshot.border, 16) || !ValidColor(snapshot.foreground, mode->colors) ||
      !ValidColor(snapshot.palette_set, 2)) {
    return false;
  }

  TextScreen& screen = console.screen();
  VideoAdapter& video = console.video();
  // SetWidth clears the screen, so it must come before the cells and cursor are set, and it is
  // skipped when mode and width already match.
  if (console.mode() != snapshot.mode || screen.width_cols() != width) {
    const bool mode_changed = console.mode() != snapshot.mode;
    video.Select(snapshot.mode);
    screen.SetWidth(width);
    if (mode_changed) console.Trace("mode " + std::to_string(snapshot.mode));
  }
  if (snapshot.mode == 1) video.SelectColorSet(snapshot.palette_set);
  for (int i = 0; i < mode->colors; ++i) video.SetPaletteRgb(i, snapshot.palette[i]);
  video.SetForeground(snapshot.foreground);
  video.SetPosition({snapshot.position_x, snapshot.position_y});
  if (pixels > 0) std::memcpy(video.bitmap().pixels.data(), snapshot.pixels, pixels);

  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= width; ++col) {
      const Cell cell = snapshot.cells[row - 1][col - 1];
      if (screen.cell(row, col) != cell) screen.SetCell(row, col, cell);
    }
  }
  if (screen.foreground() != snapshot.text_foreground || screen.background() != snapshot.text_background) {
    screen.SetColors(snapshot.text_foreground, snapshot.text_background);
  }
  if (screen.border() != snapshot.border) screen.SetBorder(snapshot.border);
  // After a character in column 80 the cursor is held at 81 but reads as 80. A snapshot with 80
  // therefore compares equal, and skipping Locate keeps the pending wrap.
  if (screen.cursor_row() != snapshot.cursor_row || screen.cursor_col() != snapshot.cursor_col) {
    screen.Locate(snapshot.cursor_row, snapshot.cursor_col);
  }
  screen.SetCursorVisible(snapshot.cursor_visible != 0);
  // The pixels came with the text already drawn into them.
  console.MarkTextDrawn();
  return true;
}

SharedConsoleHost::SharedConsoleHost(Console& console) : console_(console) {
  // Inherited by the programs started next: no close-on-exec.
  int fd = ::memfd_create("zel-console", 0);
  if (fd < 0) return;
  // Descriptors 0 to 2 are replaced when a program gets its terminal. F_DUPFD picks the lowest
  // free number from 3 up and leaves the copy inheritable.
  if (fd <= STDERR_FILENO) {  // would be taken by the program's terminal
    const int moved = ::fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
    if (fd < 0) return;
  }
  void* mapped = MAP_FAILED;
  if (::ftruncate(fd, sizeof(ConsoleSnapshot)) == 0) {
    mapped = ::mmap(nullptr, sizeof(ConsoleSnapshot), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (mapped == MAP_FAILED) {
    ::close(fd);
    return;
  }
  // Both members are set only once every step has succeeded, so a failed setup leaves them at -1
  // and null, which the destructor and TakeBack test.
  fd_ = fd;
  shared_ = static_cast<ConsoleSnapshot*>(mapped);
  // The new file is all zeros and no constructor runs on it, so the header is written by hand. The
  // sequence starts at 0 and the first Publish leaves it at 2.
  shared_->magic = ConsoleSnapshot::kMagic;
  shared_->layout_version = ConsoleSnapshot::kLayoutVersion;
  Publish(console_, *shared_);
  seen_sequence_ = Sequence(*shared_).load(std::memory_order_relaxed);
  // The old value is copied before setenv, which may invalidate the pointer from getenv.
  if (const char* previous = std::getenv(kSharedConsoleVariable)) previous_variable_ = previous;
  ::setenv(kSharedConsoleVariable, std::to_string(fd_).c_str(), 1);
}

SharedConsoleHost::~SharedConsoleHost() {
  if (fd_ < 0) return;
  if (previous_variable_) {
    ::setenv(kSharedConsoleVariable, previous_variable_->c_str(), 1);
  } else {
    ::unsetenv(kSharedConsoleVariable);
  }
  ::munmap(shared_, sizeof(ConsoleSnapshot));
  ::close(fd_);
}

bool SharedConsoleHost::TakeBack(GridWidth width) {
  if (shared_ == nullptr) return false;
  if (!copy_) copy_ = std::make_unique<ConsoleSnapshot>();
  const std::optional<std::uint32_t> sequence = CopyOut(*shared_, *copy_, seen_sequence_);
  if (!sequence) return false;
  // Returning before seen_sequence_ moves on leaves the state unseen, so a later call with
  // MayChange can still take it.
  if (width == GridWidth::MustStay && copy_->width_cols != console_.screen().width_cols()) return false;
  // Recorded before the state is applied, so a snapshot that ApplySnapshot refuses is not tried
  // again until a newer one is published.
  seen_sequence_ = *sequence;
  return ApplySnapshot(*copy_, console_);
}

std::unique_ptr<Console> JoinSharedConsole() {
  const char* variable = std::getenv(kSharedConsoleVariable);
  if (variable == nullptr) return nullptr;
  int fd = -1;
  const char* end = variable + std::strlen(variable);
  auto [ptr, error] = std::from_chars(variable, end, fd);
  // The whole value must be a number: "7x" stops before the end and an empty value fails to parse.
  if (error != std::errc() || ptr != end || fd < 0) return nullptr;
  struct stat st {};
  // The size is checked before mapping, because touching pages beyond the end of a file raises
  // SIGBUS.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) < sizeof(ConsoleSnapshot)) {
    return nullptr;
  }
  void* mapped = ::mmap(nullptr, sizeof(ConsoleSnapshot), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  ::close(fd);  // the mapping stays; nothing this program starts needs the descriptor
  auto* shared = static_cast<ConsoleSnapshot*>(mapped);
  auto copy = std::make_unique<ConsoleSnapshot>();
  const std::uint32_t none = 1;  // never a complete snapshot's number
  auto console = std::make_unique<Console>(std::make_unique<RealClock>(),
                                           std::make_unique<SharedFrontend>(shared, sizeof(ConsoleSnapshot)));
  // On failure the local console is destroyed along with the frontend it was given, which unmaps
  // the memory.
  if (!CopyOut(*shared, *copy, none) || !ApplySnapshot(*copy, *console)) return nullptr;
  return console;
}

}  // namespace pc
