/*
 * Runs a private Xvfb server, works its windows through xdotool and direct X calls, and runs
 * programs in the background beside it. The server object forks Xvfb, learns the display number
 * over a pipe and hands it to each later command or connection. A window is first searched for by
 * title and then addressed by the id found. Server and background programs are child processes,
 * which their destructors stop and collect.
 */
#include "support/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/zel_run.h"

namespace zeltest {
namespace fs = std::filesystem;
namespace {

// The few X library functions the tests use, loaded once.
struct Xlib {
  decltype(&::XOpenDisplay) OpenDisplay = nullptr;
  decltype(&::XCloseDisplay) CloseDisplay = nullptr;
  decltype(&::XInternAtom) InternAtom = nullptr;
  decltype(&::XSendEvent) SendEvent = nullptr;
  decltype(&::XSync) Sync = nullptr;
  decltype(&::XGetImage) GetImage = nullptr;
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  bool ok = false;
};

// The static is filled on the first call and shared afterwards. ok stays false when the library or
// one of the symbols is missing, and Connection then holds null, so a non-null display also means
// that the function pointers are set.
const Xlib& X() {
  static const Xlib x = [] {
    Xlib x;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return x;
    // Casts the symbol to the type of the pointer it fills. The result feeds the && chain below,
    // which stops at the first name not found.
    auto take = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
      return f != nullptr;
    };
    x.ok = take(x.OpenDisplay, "XOpenDisplay") && take(x.CloseDisplay, "XCloseDisplay") &&
           take(x.InternAtom, "XInternAtom") && take(x.SendEvent, "XSendEvent") &&
           take(x.Sync, "XSync") && take(x.GetImage, "XGetImage") &&
           take(x.GetWindowAttributes, "XGetWindowAttributes");
    return x;
  }();
  return x;
}

// One connection for one errand.
class Connection {
 public:
  // Null when the library could not be loaded or the server does not answer, so users test get()
  // before any X call.
  explicit Connection(const std::string& display)
      : display_(X().ok ? X().OpenDisplay(display.c_str()) : nullptr) {}
  ~Connection() {
    if (display_) X().CloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

bool OnPath(const std::string& tool) {
  return RunCommand({"sh", "-c", "command -v " + tool + " >/dev/null 2>&1"}) == 0;
}

}  // namespace

// Uses libpng's simplified reading in two steps: begin reads the header and so the size, finish
// decodes the pixels. A missing library gives nothing, just as an unreadable file does.
std::optional<Picture> ReadPng(const fs::path& path) {
  struct Png {
    decltype(&::png_image_begin_read_from_file) begin = nullptr;
    decltype(&::png_image_finish_read) finish = nullptr;
    decltype(&::png_image_free) free = nullptr;
  };
  static const std::optional<Png> png = []() -> std::optional<Png> {
    void* lib = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return std::nullopt;
    Png p;
    p.begin = reinterpret_cast<decltype(p.begin)>(dlsym(lib, "png_image_begin_read_from_file"));
    p.finish = reinterpret_cast<decltype(p.finish)>(dlsym(lib, "png_image_finish_read"));
    p.free = reinterpret_cast<decltype(p.free)>(dlsym(lib, "png_image_free"));
    if (!p.begin || !p.finish || !p.free) return std::nullopt;
    return p;
  }();
  if (!png) return std::nullopt;
  png_image image{};
  // libpng refuses the structure unless the version is set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png->begin(&image, path.c_str())) return std::nullopt;
  // Must be set before the size is computed: the format decides the bytes per pixel, here three,
  // and finish converts the file's own format to it.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png->finish(&image, nullptr, bytes.data(), 0, nullptr)) {
    png->free(&image);
    return std::nullopt;
  }
  Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  picture.rgb.reserve(bytes.size() / 3);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    // Packs three bytes into one value: 0x12, 0x34, 0x56 become 0x123456.
    picture.rgb.push_back((std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2]);
  }
  png->free(&image);
  return picture;
}

// Reports the first thing missing. libpng is not among the checks; without it ReadPng returns
// nothing.
std::string WindowTestsUnavailable() {
  if (!OnPath("Xvfb")) return "Xvfb is not installed (Debian package xvfb)";
  if (!OnPath("xdotool")) return "xdotool is not installed";
  if (!X().ok) return "the X library libX11.so.6 cannot be loaded";
  return {};
}

// Waits up to 15 seconds for Xvfb to report its number. On every failure display_ stays empty,
// which started() reports as false, and error_ says why.
XvfbServer::XvfbServer(int width_px, int height_px) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  pid_ = fork();
  if (pid_ < 0) {
    error_ = "fork failed";
    return;
  }
  if (pid_ == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    dup2(ready[1], 3);  // -displayfd: the server writes its number there when it is ready
    // In a process group of its own the server does not get the signals a terminal sends to the
    // tests' group, such as Ctrl-C.
    setpgid(0, 0);
    const std::string screen = std::to_string(width_px) + "x" + std::to_string(height_px) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only when Xvfb could not be executed. _exit skips the exit handlers and buffered
    // output copied from the parent.
    _exit(127);
  }
  // With the parent's write end left open, the read below would never see end of file when Xvfb
  // dies early.
  close(ready[1]);
  std::string number;
  pollfd pfd{ready[0], POLLIN, 0};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The number may come in pieces, so only the newline marks it complete. The 200 ms poll lets the
  // loop look at the time limit again.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
    if (poll(&pfd, 1, 200) <= 0) continue;
    char buffer[32];
    ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start";
    return;
  }
  // "99" and a newline become the display name ":99".
  number.erase(number.find('\n'));
  display_ = ":" + number;
}

// SIGTERM comes first so that Xvfb can remove its lock file and socket. It gets 100 rounds of 20
// ms, about two seconds, before SIGKILL; the waitpid calls keep it from staying a zombie.
XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

int XvfbServer::Xdotool(std::vector<std::string> args, std::string* out) const {
  // env sets DISPLAY for this one command and leaves the environment of the tests alone.
  std::vector<std::string> argv = {"env", "DISPLAY=" + display_, "xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, out);
}

unsigned long XvfbServer::WaitForWindow(const std::string& title) const {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < limit) {
    std::string out;
    if (Xdotool({"search", "--onlyvisible", "--name", title}, &out) == 0) {
      std::istringstream in(out);
      unsigned long window = 0;
      // xdotool prints one id per line and the first is taken. Zero is no valid window in X, so it
      // can stand for "none" in the result.
      if (in >> window && window != 0) return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

std::string XvfbServer::Title(unsigned long window) const {
  std::string out;
  Xdotool({"getwindowname", std::to_string(window)}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::optional<Picture> XvfbServer::Capture(unsigned long window) const {
  Connection connection(display_);
  Display* display = connection.get();
  if (!display) return std::nullopt;
  XWindowAttributes attributes{};
  if (!X().GetWindowAttributes(display, window, &attributes)) return std::nullopt;
  XImage* image = X().GetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Picture picture{attributes.width, attributes.height, {}};
  // With these masks a pixel value already has the layout of Picture, and only the bits above the
  // lowest 24 need cutting off. Any other layout gives nothing rather than swapped colours.
  const bool rgb_order = image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                         image->blue_mask == 0xFF;
  if (rgb_order) {
    picture.rgb.reserve(static_cast<std::size_t>(picture.width_px) * static_cast<std::size_t>(picture.height_px));
    for (int y = 0; y < picture.height_px; ++y) {
      for (int x = 0; x < picture.width_px; ++x) {
        picture.rgb.push_back(static_cast<std::uint32_t>(image->f.get_pixel(image, x, y) & 0xFFFFFF));
      }
    }
  }
  // The image carries its own functions, so no further symbol has to be loaded. It is destroyed
  // before either return below.
  image->f.destroy_image(image);
  if (!rgb_order) return std::nullopt;
  return picture;
}

bool XvfbServer::Press(unsigned long window, const std::vector<std::string>& keys) const {
  // Focus and keys go in one xdotool call, and --sync waits for the focus change, so the first key
  // does not go to another window. Keys are 40 ms apart.
  std::vector<std::string> args = {"windowfocus", "--sync", std::to_string(window), "key", "--delay", "40"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Xdotool(args) == 0;
}

bool XvfbServer::SetLayout(const std::string& layout) const {
  return RunCommand({"setxkbmap", "-display", display_, layout}) == 0;
}

bool XvfbServer::Type(unsigned long window, const std::string& text) const {
  return Xdotool({"windowfocus", "--sync", std::to_string(window), "type", "--delay", "40", text}) == 0;
}

bool XvfbServer::Click(unsigned long window, int x, int y, int button) const {
  return Xdotool({"mousemove", "--sync", "--window", std::to_string(window), std::to_string(x),
                  std::to_string(y), "click", std::to_string(button)}) == 0;
}

// Sends the WM_DELETE_WINDOW message, which the program is free to answer as it likes. True means
// that the event was sent, not that the window has gone.
bool XvfbServer::Close(unsigned long window) const {
  Connection connection(display_);
  Display* display = connection.get();
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = X().InternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(X().InternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  const bool sent = X().SendEvent(display, window, False, NoEventMask, &event) != 0;
  // Pushes the queued event out and waits until the server has handled it, before the connection
  // closes.
  X().Sync(display, False);
  return sent;
}

// Standard error goes to a temporary file rather than a pipe, so the program cannot block on a
// full pipe while nobody reads. Standard output is discarded.
BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const fs::path& dir,
                                     const std::vector<std::string>& environment) {
  char pattern[] = "/tmp/zel-window-stderr-XXXXXX";
  const int err_fd = mkstemp(pattern);
  if (err_fd >= 0) err_path_ = pattern;
  pid_ = fork();
  if (pid_ == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err_fd >= 0 ? err_fd : null_fd, 2);
    // 126 means that the folder could not be entered and 127 below that the program could not be
    // executed; both arrive through Wait like ordinary exit statuses.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // putenv keeps the pointer instead of copying; the strings live on in the child's memory until
    // exec.
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    setpgid(0, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (err_fd >= 0) close(err_fd);
}

BackgroundProgram::~BackgroundProgram() {
  // A set status_ means that the process was already collected and its id may belong to another
  // one, so no signal is sent.
  if (pid_ > 0 && !status_) {
    // Stops the whole group, including the program's own children. The second kill covers a child
    // that has not yet reached setpgid.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (!err_path_.empty()) {
    std::error_code ec;
    fs::remove(err_path_, ec);
  }
}

// Also collects the status once the program has ended, as waitpid can do that only once. Death by
// a signal is reported as 128 plus its number, so SIGTERM, 15, gives 143.
bool BackgroundProgram::running() {
  if (status_ || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

// Polls running(), which stores the status, so a second Wait returns the same value at once.
int BackgroundProgram::Wait(double timeout_s) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (status_) return *status_;
  if (pid_ <= 0) return -1;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Marks the process as collected, so that neither running() nor the destructor touches its id
  // again.
  status_ = -1;
  return -1;
}

// Reads the file at the moment of the call, so it can be used while the program still runs and
// then gives the text so far.
std::string BackgroundProgram::stderr_text() const {
  return err_path_.empty() ? std::string() : ReadFile(err_path_);
}

}  // namespace zeltest
