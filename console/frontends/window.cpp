#include "console/frontends/window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/display_image.h"
#include "console/frontends/screenshot_folder.h"
#include "console/frontends/sdl_speaker.h"
#include "console/frontends/window_keys.h"
#include "console/png_writer.h"

namespace pc {
namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The library functions the window needs, taken from the library when the window
// opens. Each pointer has the type of the function it stands for.
#define ZEL_WINDOW_SDL_FUNCTIONS(X)                                                       \
  X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError)                \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_SetWindowTitle) X(SDL_SetWindowSize)     \
  X(SDL_GetWindowSize) X(SDL_SetWindowFullscreen) X(SDL_GetWindowFlags)                   \
  X(SDL_GetWindowDisplayIndex) X(SDL_GetDisplayUsableBounds) X(SDL_CreateRenderer)        \
  X(SDL_DestroyRenderer) X(SDL_GetRendererOutputSize) X(SDL_CreateTexture)                \
  X(SDL_DestroyTexture) X(SDL_UpdateTexture) X(SDL_SetRenderDrawColor) X(SDL_RenderClear) \
  X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_WaitEventTimeout) X(SDL_PollEvent)         \
  X(SDL_PushEvent) X(SDL_RegisterEvents) X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_Quit) \
  X(SDL_GetCurrentVideoDriver)

struct SdlVideo {
#define ZEL_DECLARE(name) decltype(&::name) name = nullptr;
  ZEL_WINDOW_SDL_FUNCTIONS(ZEL_DECLARE)
#undef ZEL_DECLARE
};

// Loads the library once per process; it stays loaded, as the speaker's does.
bool LoadSdlVideo(SdlVideo& sdl, std::string& error) {
  static void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    error = std::string("cannot load ") + kSdlLibrary + (why ? std::string(": ") + why : "");
    return false;
  }
#define ZEL_TAKE(name)                                                      \
  sdl.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));   \
  if (!sdl.name) {                                                          \
    error = std::string(kSdlLibrary) + " lacks " #name;                     \
    return false;                                                           \
  }
  ZEL_WINDOW_SDL_FUNCTIONS(ZEL_TAKE)
#undef ZEL_TAKE
  return true;
}

// The PC's blink rates at its 70 frames a second: the cursor is on for 8 frames and off
// for 8, blinking text shows for 16 frames and hides for 16.
constexpr double kCursorPhase_s = 8.0 / 70.0;
constexpr double kTextBlinkPhase_s = 16.0 / 70.0;
// The BIOS's underline cursor: the 14th and 15th of the 16 lines of a text cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;
// How long the window's title says that a screenshot was written.
constexpr double kTitleNote_s = 3.0;
// When no thread can watch a started program's output, the wait looks at it this often.
constexpr int kDescriptorPoll_ms = 10;
// Screenshots are numbered from 1 in their folder; the first free number is taken.
constexpr int kMaxScreenshots = 9999;

// The video drivers of the desktops the environment names, "x11,wayland" or one of
// them; empty when it names none.
std::string DesktopVideoDrivers() {
  std::string drivers;
  for (auto [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += driver;
  }
  return drivers;
}

int TimeoutMs(double from_s, double to_s) {
  const double ms = std::ceil((to_s - from_s) * 1000.0);
  if (ms <= 0) return 0;
  if (ms >= INT_MAX) return INT_MAX;
  return static_cast<int>(ms);
}

KeyModifiers ModifiersOf(Uint16 mod) {
  KeyModifiers out;
  if (mod & KMOD_SHIFT) out = out | KeyModifier::Shift;
  if (mod & KMOD_CTRL) out = out | KeyModifier::Ctrl;
  if (mod & KMOD_LALT) out = out | KeyModifier::LeftAlt;
  if (mod & (KMOD_RALT | KMOD_MODE)) out = out | KeyModifier::RightAlt;
  if (mod & KMOD_NUM) out = out | KeyModifier::NumLock;
  return out;
}

// Watches a descriptor on a thread of its own while a wait lasts, and wakes the wait
// through the library's event queue once it is readable (or closed).
class DescriptorWatch {
 public:
  DescriptorWatch(const SdlVideo& sdl, int fd, Uint32 wake_event) : fd_(fd) {
    if (fd < 0) return;
    if (::pipe2(stop_fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    try {
      thread_ = std::thread([this, &sdl, wake_event] { Watch(sdl, wake_event); });
    } catch (const std::system_error&) {
      CloseStopPipe();
    }
  }
  ~DescriptorWatch() {
    if (thread_.joinable()) {
      const char byte = 's';
      [[maybe_unused]] ssize_t n = ::write(stop_fds_[1], &byte, 1);
      thread_.join();
    }
    CloseStopPipe();
  }
  DescriptorWatch(const DescriptorWatch&) = delete;
  DescriptorWatch& operator=(const DescriptorWatch&) = delete;

  bool watching() const { return fd_ >= 0; }
  // Without a thread the wait looks at the descriptor itself, this often.
  std::optional<int> poll_interval_ms() const {
    if (fd_ < 0 || thread_.joinable()) return std::nullopt;
    return kDescriptorPoll_ms;
  }
  bool ready() {
    if (fd_ < 0) return false;
    if (ready_.load()) return true;
    if (thread_.joinable()) return false;
    pollfd pfd{fd_, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && pfd.revents != 0;
  }

 private:
  void Watch(const SdlVideo& sdl, Uint32 wake_event) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
    for (;;) {
      const int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      ready_.store(true);
      SDL_Event event{};
      event.type = wake_event;
      sdl.SDL_PushEvent(&event);
    }
  }
  void CloseStopPipe() {
    for (int& fd : stop_fds_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

  int fd_;
  int stop_fds_[2] = {-1, -1};
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

class WindowFrontend final : public Frontend {
 public:
  explicit WindowFrontend(const WindowOptions& options) : options_(options) {}
  WindowFrontend(const WindowFrontend&) = delete;
  WindowFrontend& operator=(const WindowFrontend&) = delete;
  ~WindowFrontend() override { Shutdown(); }

  bool Open(std::string& error);

  std::string_view name() const override { return "window"; }
  void Present(Console& console) override;
  WaitResult WaitForInput(Console& console, const WaitRequest& request,
                          std::optional<double> deadline_s) override;
  void Poll(Console& console) override;
  // None once the window is shut: the program is ending.
  Speaker* speaker() override { return speaker_.get(); }
  void Shutdown() override;

 private:
  // The display as the monitor shows it at `now_s`: blinking text and the cursor as
  // their phases stand.
  RgbImage Render(Console& console, double now_s);
  // Puts the picture in the window again (after an exposure, a new size, fullscreen).
  void Draw();
  void FitWindowTo(const RgbImage& image);
  // When the picture next changes by itself (a blink), if anything blinks.
  std::optional<double> NextBlink_s(double now_s) const;
  void HandleEvent(Console& console, const SDL_Event& event);
  void HandleKeyDown(Console& console, const SDL_KeyboardEvent& key);
  void UpdatePointer(Console& console, int x, int y);
  void TakeScreenshot(Console& console);
  void SetTitle(const std::string& title);

  WindowOptions options_;
  SdlVideo sdl_;
  bool video_started_ = false;
  bool closed_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 wake_event_ = 0;
  std::unique_ptr<Speaker> speaker_ = MakeSdlSpeaker();  // opens the device at the first tone

  // The room the desktop leaves for the window.
  int room_width_px_ = INT_MAX;
  int room_height_px_ = INT_MAX;
  FrameLayout layout_;
  std::vector<std::uint32_t> frame_;  // the picture as last drawn, layout_ in size
  RgbImage shown_;                    // the display image it was drawn from
  bool needs_draw_ = true;
  bool blinks_ = false;  // the last image had blinking text or a visible text cursor

  bool watching_mouse_ = false;
  bool click_arrived_ = false;
  TextOfThisPress text_of_press_ = TextOfThisPress::Keep;
  std::optional<double> title_reset_s_;
  double now_s_ = 0;  // the console's clock as the current wait last read it
};

bool WindowFrontend::Open(std::string& error) {
  if (!LoadSdlVideo(sdl_, error)) return false;
  // The console's program owns SIGINT and SIGTERM; the library must not take them.
  sdl_.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Pixels stay pixels when fullscreen scales the picture.
  sdl_.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A lesson may run long without a word to the screen saver's idea of activity.
  sdl_.SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Only a driver that shows the window on a desktop: left to itself the library goes
  // on to one that draws where nobody sees it when the display does not answer.
  const std::string drivers = DesktopVideoDrivers();
  if (drivers.empty()) {
    error = "no desktop to open it on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  sdl_.SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  // The console's picture is drawn in memory and only copied to the window: the software
  // renderer on the window's own surface does that without loading an OpenGL stack
  // (with its compiler) that would take more start-up time and memory than the rest of
  // the program. The environment's SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION
  // still choose otherwise.
  sdl_.SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  sdl_.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (sdl_.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open the display: ") + sdl_.SDL_GetError();
    return false;
  }
  video_started_ = true;
  const char* driver = sdl_.SDL_GetCurrentVideoDriver();
  if (!driver || (drivers + ",").find(std::string(driver) + ",") == std::string::npos) {
    error = std::string("cannot open the display: the ") + (driver ? driver : "unknown") +
            " video driver shows no window on a desktop";
    Shutdown();
    return false;
  }
  SDL_Rect usable{};
  if (sdl_.SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    room_width_px_ = usable.w;
    room_height_px_ = usable.h;
  }
  const DisplayMode& text_mode = *FindDisplayMode(0);
  const int scale = FittingScale(text_mode.width_px, text_mode.height_px, options_.scale,
                                 options_.aspect, room_width_px_, room_height_px_);
  layout_ = LayoutFor(text_mode.width_px, text_mode.height_px, scale, options_.aspect);
  window_ = sdl_.SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, layout_.width_px, layout_.height_px,
                                  SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = std::string("cannot open a window: ") + sdl_.SDL_GetError();
    Shutdown();
    return false;
  }
  renderer_ = sdl_.SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = sdl_.SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = std::string("cannot draw in the window: ") + sdl_.SDL_GetError();
    Shutdown();
    return false;
  }
  wake_event_ = sdl_.SDL_RegisterEvents(1);
  if (wake_event_ == static_cast<Uint32>(-1)) {
    error = "the window library has no event left for the program";
    Shutdown();
    return false;
  }
  sdl_.SDL_StartTextInput();
  return true;
}

void WindowFrontend::Shutdown() {
  closed_ = true;
  if (!video_started_) return;
  video_started_ = false;
  if (texture_) sdl_.SDL_DestroyTexture(texture_);
  if (renderer_) sdl_.SDL_DestroyRenderer(renderer_);
  if (window_) {
    sdl_.SDL_StopTextInput();
    sdl_.SDL_DestroyWindow(window_);
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  sdl_.SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The library as a whole lets go only at its end: the speaker's device first, then
  // what the window left (the message bus connection of the input methods).
  speaker_.reset();
  sdl_.SDL_Quit();
}

RgbImage WindowFrontend::Render(Console& console, double now_s) {
  RgbImage image = RenderDisplay(console);
  blinks_ = false;
  if (console.video().mode().graphics()) return image;  // no cursor and no blink there

  const TextScreen& screen = console.screen();
  const int cell_width_px = image.width_px / screen.width_cols();
  const int cell_height_px = image.height_px / TextScreen::kRows;
  auto fill = [&](int row, int col, int first_line, int last_line, Rgb rgb) {
    for (int y = first_line; y <= last_line; ++y) {
      const std::size_t start = static_cast<std::size_t>((row - 1) * cell_height_px + y) *
                                    static_cast<std::size_t>(image.width_px) +
                                static_cast<std::size_t>((col - 1) * cell_width_px);
      std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(start), cell_width_px, rgb);
    }
  };

  const bool text_hidden = static_cast<long long>(std::floor(now_s / kTextBlinkPhase_s)) % 2 == 1;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= screen.width_cols(); ++col) {
      const Cell cell = screen.cell(row, col);
      if ((cell.attr & 0x80) == 0) continue;
      blinks_ = true;
      if (text_hidden) fill(row, col, 0, cell_height_px - 1, PcColorRgb((cell.attr >> 4) & 0x07));
    }
  }
  if (screen.cursor_visible()) {
    blinks_ = true;
    const bool cursor_on = static_cast<long long>(std::floor(now_s / kCursorPhase_s)) % 2 == 0;
    if (cursor_on) {
      const int row = screen.cursor_row();
      const int col = screen.cursor_col();
      const Cell cell = screen.cell(row, col);
      const int first = kCursorFirstLine * cell_height_px / 16;
      const int last = std::min(kCursorLastLine * cell_height_px / 16, cell_height_px - 1);
      fill(row, col, first, last, PcColorRgb(cell.attr & 0x0F));
    }
  }
  return image;
}

std::optional<double> WindowFrontend::NextBlink_s(double now_s) const {
  if (!blinks_) return std::nullopt;
  return (std::floor(now_s / kCursorPhase_s) + 1) * kCursorPhase_s;
}

void WindowFrontend::FitWindowTo(const RgbImage& image) {
  const int scale = FittingScale(image.width_px, image.height_px, options_.scale, options_.aspect,
                                 room_width_px_, room_height_px_);
  const FrameLayout layout = LayoutFor(image.width_px, image.height_px, scale, options_.aspect);
  const bool new_size = layout.width_px != layout_.width_px || layout.height_px != layout_.height_px;
  layout_ = layout;
  if (texture_ && !new_size) return;
  if (texture_) sdl_.SDL_DestroyTexture(texture_);
  texture_ = sdl_.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    layout_.width_px, layout_.height_px);
  if (new_size && !(sdl_.SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    sdl_.SDL_SetWindowSize(window_, layout_.width_px, layout_.height_px);
  }
}

void WindowFrontend::Present(Console& console) {
  if (closed_ || !renderer_) return;
  RgbImage image = Render(console, console.clock().now_s());
  const bool same = texture_ && image.width_px == shown_.width_px &&
                    image.height_px == shown_.height_px && image.pixels == shown_.pixels;
  if (same) {
    if (needs_draw_) Draw();
    return;
  }
  if (image.width_px <= 0 || image.height_px <= 0) return;
  if (!texture_ || image.width_px != shown_.width_px || image.height_px != shown_.height_px) {
    FitWindowTo(image);
  }
  frame_.resize(static_cast<std::size_t>(layout_.width_px) * static_cast<std::size_t>(layout_.height_px));
  ScaleImage(image, layout_, frame_.data());
  shown_ = std::move(image);
  if (texture_) {
    sdl_.SDL_UpdateTexture(texture_, nullptr, frame_.data(),
                           layout_.width_px * static_cast<int>(sizeof(std::uint32_t)));
  }
  Draw();
}

void WindowFrontend::Draw() {
  needs_draw_ = false;
  if (!renderer_ || !texture_) return;
  int out_w = 0;
  int out_h = 0;
  if (sdl_.SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) {
    out_w = layout_.width_px;
    out_h = layout_.height_px;
  }
  const PixelRect placed = PlaceInOutput(layout_, out_w, out_h);
  const SDL_Rect dest{placed.x, placed.y, placed.width_px, placed.height_px};
  sdl_.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_.SDL_RenderClear(renderer_);
  sdl_.SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  sdl_.SDL_RenderPresent(renderer_);
}

void WindowFrontend::SetTitle(const std::string& title) {
  if (window_) sdl_.SDL_SetWindowTitle(window_, title.c_str());
}

void WindowFrontend::TakeScreenshot(Console& console) {
  namespace fs = std::filesystem;
  std::string note;
  const std::string folder = ScreenshotFolder();
  for (int n = 1; n <= kMaxScreenshots; ++n) {
    char number[32];
    std::snprintf(number, sizeof number, "screen%03d.png", n);
    const std::string name = folder.empty() ? std::string(number) : folder + "/" + number;
    // Claims the name, so that two programs in one folder never write the same file.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      note = std::string("no screenshot: ") + std::strerror(errno);
      break;
    }
    ::close(fd);
    std::string error;
    if (WriteDisplayPng(console, name, error)) {
      std::error_code ec;
      const fs::path where = fs::absolute(name, ec);
      note = "screenshot " + (ec ? name : where.string());
    } else {
      std::error_code ec;
      fs::remove(name, ec);
      note = "no screenshot: " + error;
    }
    break;
  }
  if (note.empty()) note = "no screenshot: every screenNNN.png name is taken";
  SetTitle(options_.title + " - " + note);
  title_reset_s_ = now_s_ + kTitleNote_s;
}

void WindowFrontend::UpdatePointer(Console& console, int x, int y) {
  if (!window_ || !renderer_) return;
  int win_w = 0;
  int win_h = 0;
  int out_w = 0;
  int out_h = 0;
  sdl_.SDL_GetWindowSize(window_, &win_w, &win_h);
  if (sdl_.SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || win_w <= 0 || win_h <= 0) {
    out_w = win_w = layout_.width_px;
    out_h = win_h = layout_.height_px;
  }
  // Window points to output pixels (they differ on a high-density screen).
  const int out_x = static_cast<int>(static_cast<std::int64_t>(x) * out_w / win_w);
  const int out_y = static_cast<int>(static_cast<std::int64_t>(y) * out_h / win_h);
  const PixelRect placed = PlaceInOutput(layout_, out_w, out_h);
  const TextCell cell = CellAtOutputPoint(layout_, placed, out_x, out_y, console.screen().width_cols(),
                                          console.video().mode().cell_height_px);
  console.SetPointer({cell.row, cell.col});
}

void WindowFrontend::HandleKeyDown(Console& console, const SDL_KeyboardEvent& key) {
  const KeyDown down = TranslateKeyDown(key.keysym.sym, key.keysym.scancode, ModifiersOf(key.keysym.mod));
  text_of_press_ = down.text;
  if (down.key) console.keyboard().Push(*down.key);
  if (key.repeat) return;  // the window's own keys act once per press
  switch (down.command) {
    case WindowCommand::None: break;
    case WindowCommand::Screenshot: TakeScreenshot(console); break;
    case WindowCommand::ToggleFullscreen: {
      const bool full = (sdl_.SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      sdl_.SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      if (full) sdl_.SDL_SetWindowSize(window_, layout_.width_px, layout_.height_px);
      needs_draw_ = true;
      break;
    }
  }
}

void WindowFrontend::HandleEvent(Console& console, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: needs_draw_ = true; break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(console, event.key);
      break;
    case SDL_TEXTINPUT:
      if (text_of_press_ == TextOfThisPress::Drop) {
        text_of_press_ = TextOfThisPress::Keep;
        break;
      }
      for (std::string& key : TranslateTextInput(event.text.text)) console.keyboard().Push(std::move(key));
      break;
    case SDL_MOUSEMOTION:
      UpdatePointer(console, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONUP:
      UpdatePointer(console, event.button.x, event.button.y);
      // A click reaches only a wait that watches the mouse; elsewhere it is dropped.
      if (!watching_mouse_) break;
      if (event.button.button == SDL_BUTTON_LEFT) {
        console.PushClick(MouseButton::Left);
        click_arrived_ = true;
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        console.PushClick(MouseButton::Right);
        click_arrived_ = true;
      }
      break;
    default:
      break;  // the wake event of a descriptor, and the rest
  }
}

void WindowFrontend::Poll(Console& console) {
  if (closed_) throw FrontendClosed();
  now_s_ = console.clock().now_s();
  watching_mouse_ = false;  // no wait watches the mouse between lines
  SDL_Event event;
  while (!closed_ && sdl_.SDL_PollEvent(&event)) HandleEvent(console, event);
  if (closed_) throw FrontendClosed();
  Present(console);
}

WaitResult WindowFrontend::WaitForInput(Console& console, const WaitRequest& request,
                                        std::optional<double> deadline_s) {
  if (closed_) throw FrontendClosed();
  const bool watches_keys = request.watch != Watch::Nothing;
  watching_mouse_ = request.watch == Watch::KeysAndMouse;
  click_arrived_ = false;
  DescriptorWatch descriptor(sdl_, request.fd, wake_event_);
  SDL_Event event;
  for (;;) {
    now_s_ = console.clock().now_s();
    while (!closed_ && sdl_.SDL_PollEvent(&event)) HandleEvent(console, event);
    if (closed_) throw FrontendClosed();
    if (watches_keys && !console.keyboard().empty()) return WaitResult::KeyReady;
    if (click_arrived_) return WaitResult::Click;
    if (descriptor.ready()) return WaitResult::FdReady;
    now_s_ = console.clock().now_s();
    if (deadline_s && now_s_ >= *deadline_s) return WaitResult::TimedOut;
    if (title_reset_s_ && now_s_ >= *title_reset_s_) {
      title_reset_s_.reset();
      SetTitle(options_.title);
    }
    Present(console);

    std::optional<double> wake_s = deadline_s;
    for (std::optional<double> other : {NextBlink_s(now_s_), title_reset_s_}) {
      if (other && (!wake_s || *other < *wake_s)) wake_s = other;
    }
    int timeout_ms = wake_s ? TimeoutMs(now_s_, *wake_s) : -1;
    if (std::optional<int> poll_ms = descriptor.poll_interval_ms()) {
      timeout_ms = timeout_ms < 0 ? *poll_ms : std::min(timeout_ms, *poll_ms);
    }
    if (sdl_.SDL_WaitEventTimeout(&event, timeout_ms)) HandleEvent(console, event);
  }
}

}  // namespace

bool WindowDisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::unique_ptr<Frontend> MakeWindowFrontend(const WindowOptions& options, std::string& error) {
  auto frontend = std::make_unique<WindowFrontend>(options);
  if (!frontend->Open(error)) return nullptr;
  return frontend;
}

}  // namespace pc
