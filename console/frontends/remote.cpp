#include "console/frontends/remote.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/display_image.h"
#include "console/frontends/remote_protocol.h"
#include "console/frontends/window_keys.h"
#include "console/transcript.h"

namespace pc {
namespace {

using remote::Kind;
using remote::PutU16;
using remote::PutU8;

// The rows of pixels compared as one: a changed region covers whole bands, and bands
// that change together are sent as one region.
constexpr int kBandRows = 16;
// The BIOS's underline cursor: the 14th and 15th of the 16 lines of a text cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

std::uint32_t Packed(Rgb c) {
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// The key's place on the keyboard (KeyboardEvent.code) as the window library's scan
// code, for the main block, which the ALT-key table goes by.
int ScancodeOfPlace(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return SDL_SCANCODE_A + (code[3] - 'A');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return code[5] == '0' ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (code[5] - '1');
  }
  static constexpr std::array<std::pair<std::string_view, int>, 11> kPunctuation = {{
      {"Backquote", SDL_SCANCODE_GRAVE},       {"Minus", SDL_SCANCODE_MINUS},
      {"Equal", SDL_SCANCODE_EQUALS},          {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
      {"BracketRight", SDL_SCANCODE_RIGHTBRACKET}, {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"Semicolon", SDL_SCANCODE_SEMICOLON},   {"Quote", SDL_SCANCODE_APOSTROPHE},
      {"Comma", SDL_SCANCODE_COMMA},           {"Period", SDL_SCANCODE_PERIOD},
      {"Slash", SDL_SCANCODE_SLASH},
  }};
  for (const auto& [name, scancode] : kPunctuation) {
    if (name == code) return scancode;
  }
  return SDL_SCANCODE_UNKNOWN;
}

// The key's meaning (KeyboardEvent.key) as the window library's key code: the named
// keys, and the character of a character key (letters in lower case, as the library
// reports them).
std::int32_t KeycodeOfMeaning(std::string_view key, std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 13> kNamed = {{
      {"Enter", SDLK_RETURN},   {"Escape", SDLK_ESCAPE},     {"Backspace", SDLK_BACKSPACE},
      {"Tab", SDLK_TAB},        {"ArrowUp", SDLK_UP},        {"ArrowDown", SDLK_DOWN},
      {"ArrowLeft", SDLK_LEFT}, {"ArrowRight", SDLK_RIGHT},  {"Home", SDLK_HOME},
      {"End", SDLK_END},        {"PageUp", SDLK_PAGEUP},     {"PageDown", SDLK_PAGEDOWN},
      {"Insert", SDLK_INSERT},
  }};
  if (key == "Delete") return SDLK_DELETE;
  if (key == "Enter" && code == "NumpadEnter") return SDLK_KP_ENTER;
  for (const auto& [name, keycode] : kNamed) {
    if (name == key) return keycode;
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    const int n = std::atoi(std::string(key.substr(1)).c_str());
    if (n >= 1 && n <= 12) return SDLK_F1 + (n - 1);
  }
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return static_cast<unsigned char>(c);
  }
  return SDLK_UNKNOWN;
}

// Where the answer being typed begins, and the screen's scrolls and clears then.
struct TypingStart {
  int row;
  int col;
  std::uint64_t scrolls;
  std::uint64_t clears;
};

bool IsTypingWait(std::string_view what) { return what == "answer" || what == "line"; }

// The text typed since `start`: the cells from there up to the cursor, row after row
// when the answer wrapped. A character in the last column, after which the cursor
// waits to wrap, counts too.
std::string TypedSince(const TextScreen& screen, const TypingStart& start) {
  if (screen.clear_count() != start.clears) return {};
  const std::uint64_t scrolled = screen.scroll_count() - start.scrolls;
  const long first_row = static_cast<long>(start.row) - static_cast<long>(std::min<std::uint64_t>(scrolled, TextScreen::kRows));
  const int width = screen.width_cols();
  const int end_row = screen.cursor_row();
  std::string text;
  for (int row = static_cast<int>(std::max(first_row, 1L)); row <= end_row; ++row) {
    const int from = row == first_row ? start.col : 1;
    int to = width;
    if (row == end_row) {
      const std::uint8_t last = screen.cell(row, width).ch;
      const bool wrap_waits = screen.cursor_col() == width && last != ' ' && last != 0;
      to = wrap_waits ? width : screen.cursor_col() - 1;
    }
    for (int col = from; col <= to; ++col) {
      const std::uint8_t ch = screen.cell(row, col).ch;
      AppendUtf8(text, ch == 0 ? U' ' : Cp437ToUnicode(ch));
    }
  }
  return text;
}

// A key the page saw: a named key or a character, as PC keys.
std::vector<std::string> TranslatePageKey(unsigned modifier_bits, std::string_view code,
                                          std::string_view key) {
  KeyModifiers modifiers;
  for (KeyModifier m : {KeyModifier::Shift, KeyModifier::Ctrl, KeyModifier::LeftAlt,
                        KeyModifier::RightAlt, KeyModifier::NumLock}) {
    if (modifier_bits & static_cast<unsigned>(m)) modifiers = modifiers | m;
  }
  const KeyDown down = TranslateKeyDown(KeycodeOfMeaning(key, code), ScancodeOfPlace(code), modifiers);
  std::vector<std::string> out;
  if (down.key) out.push_back(*down.key);
  // A character key's text; named keys ("Shift", "F11", ...) have names of several
  // letters, a character is one code point.
  if (!down.key && down.text == TextOfThisPress::Keep) {
    std::size_t pos = 0;
    if (DecodeUtf8(key, pos) && pos == key.size()) {
      for (std::string& k : TranslateTextInput(key)) out.push_back(std::move(k));
    }
  }
  return out;
}

class RemoteFrontend;

class RemoteSpeaker final : public Speaker {
 public:
  explicit RemoteSpeaker(RemoteFrontend& frontend) : frontend_(frontend) {}
  SpeakerStatus Sound(std::span<const Tone> tones) override { return Send(0, tones); }
  SpeakerStatus Beep(const Tone& tone) override { return Send(1, {&tone, 1}); }

 private:
  SpeakerStatus Send(unsigned how, std::span<const Tone> tones);
  RemoteFrontend& frontend_;
};

class RemoteFrontend final : public Frontend {
 public:
  explicit RemoteFrontend(int fd) : fd_(fd) {}
  ~RemoteFrontend() override { Close(); }
  RemoteFrontend(const RemoteFrontend&) = delete;
  RemoteFrontend& operator=(const RemoteFrontend&) = delete;

  std::string_view name() const override { return "remote"; }
  void Present(Console& console) override;
  WaitResult WaitForInput(Console& console, const WaitRequest& request,
                          std::optional<double> deadline_s) override;
  void Poll(Console& console) override;
  Speaker* speaker() override { return &speaker_; }
  // The lines that appeared after the last wait go out before the end.
  void Shutdown() override {
    if (console_ && !closed_) SendLines(transcript_.AtEnd(*console_));
    console_ = nullptr;
    Close();
  }

  // Sends one message; a peer that went away closes the frontend.
  void Send(std::string_view message);
  bool closed() const { return closed_; }

 private:
  // Sends messages already framed with their lengths.
  void SendFramed(std::string_view bytes);
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    closed_ = true;
  }
  // The screen as lines for a reader, at each new wait, and the answer as it is typed.
  void SendText(Console& console, const WaitRequest& request);
  void SendLines(const std::vector<TranscriptLine>& lines);

  // The palette index of a colour, added to the palette when it is new. Nothing when
  // the palette is full.
  std::optional<std::uint8_t> IndexOf(Rgb color);
  void ResetPalette();
  // One region of pixels; nothing when the palette cannot take its colours.
  std::optional<std::string> RegionMessage(const RgbImage& image, int x, int y, int w, int h);
  bool AppendRegion(std::string& out, const RgbImage& image, int x, int y, int w, int h);
  // The regions that differ from the picture shown; nothing when the palette is full.
  std::optional<std::string> ChangedRegions(const RgbImage& image);
  std::string CursorMessage(Console& console, const RgbImage& image);
  std::string BlinkMessage(Console& console, const RgbImage& image);
  // Reads what the socket holds without waiting and acts on each whole message.
  void ReadInput(Console& console);
  void HandleMessage(Console& console, std::string_view m);

  int fd_;
  bool closed_ = false;
  RemoteSpeaker speaker_{*this};
  RgbImage shown_;
  int shown_mode_ = -1;
  std::vector<Rgb> palette_;
  std::unordered_map<std::uint32_t, std::uint8_t> palette_index_;
  std::size_t palette_sent_ = 0;
  std::string cursor_sent_;
  std::string blink_sent_;
  std::string wait_sent_;
  std::string input_;
  bool watching_mouse_ = false;
  bool click_arrived_ = false;
  Console* console_ = nullptr;  // the console of the last wait or picture
  Transcript transcript_;
  std::optional<TypingStart> typing_;
  std::string typed_sent_;
};

SpeakerStatus RemoteSpeaker::Send(unsigned how, std::span<const Tone> tones) {
  if (frontend_.closed()) return SpeakerStatus::Unavailable;
  // A long string goes out in parts that each fit a message.
  constexpr std::size_t kTonesPerMessage = 4096;
  for (std::size_t first = 0; first < tones.size(); first += kTonesPerMessage) {
    const std::size_t count = std::min(kTonesPerMessage, tones.size() - first);
    std::string m;
    PutU8(m, static_cast<unsigned>(Kind::Sound));
    PutU8(m, how);
    PutU16(m, static_cast<unsigned>(count));
    for (const Tone& tone : tones.subspan(first, count)) {
      for (double v : {tone.freq_hz, tone.sound_s, tone.silence_s}) {
        const float f = static_cast<float>(v);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        remote::PutU32(m, bits);
      }
    }
    frontend_.Send(m);
  }
  return frontend_.closed() ? SpeakerStatus::Unavailable : SpeakerStatus::Sounding;
}

void RemoteFrontend::Send(std::string_view message) {
  std::string framed;
  framed.reserve(message.size() + remote::kLengthBytes);
  remote::PutU32(framed, static_cast<std::uint32_t>(message.size()));
  framed.append(message);
  SendFramed(framed);
}

void RemoteFrontend::SendFramed(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !closed_) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd_, POLLOUT, 0};
      ::poll(&pfd, 1, -1);
      continue;
    }
    if (n <= 0) closed_ = true;
    else done += static_cast<std::size_t>(n);
  }
}

void RemoteFrontend::ResetPalette() {
  palette_.clear();
  palette_index_.clear();
  palette_sent_ = 0;
}

std::optional<std::uint8_t> RemoteFrontend::IndexOf(Rgb color) {
  const std::uint32_t key = Packed(color);
  if (auto it = palette_index_.find(key); it != palette_index_.end()) return it->second;
  if (palette_.size() >= 256) return std::nullopt;
  const auto index = static_cast<std::uint8_t>(palette_.size());
  palette_.push_back(color);
  palette_index_.emplace(key, index);
  return index;
}

std::optional<std::string> RemoteFrontend::RegionMessage(const RgbImage& image, int x, int y, int w, int h) {
  std::vector<std::uint8_t> indices;
  indices.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      std::optional<std::uint8_t> index = IndexOf(image.At(col, row));
      if (!index) return std::nullopt;
      indices.push_back(*index);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(indices.size()));
  std::string m;
  PutU8(m, static_cast<unsigned>(Kind::Region));
  for (int v : {x, y, w, h}) PutU16(m, static_cast<unsigned>(v));
  const std::size_t head = m.size();
  m.resize(head + packed_size);
  compress2(reinterpret_cast<Bytef*>(m.data() + head), &packed_size, indices.data(),
            static_cast<uLong>(indices.size()), Z_BEST_COMPRESSION);
  m.resize(head + packed_size);
  return m;
}

std::string RemoteFrontend::CursorMessage(Console& console, const RgbImage& image) {
  std::string m;
  PutU8(m, static_cast<unsigned>(Kind::Cursor));
  const TextScreen& screen = console.screen();
  if (console.video().mode().graphics() || !screen.cursor_visible()) {
    PutU8(m, 0);
    for (int i = 0; i < 4; ++i) PutU16(m, 0);
    PutU8(m, 0);
    return m;
  }
  const int cell_w = image.width_px / screen.width_cols();
  const int cell_h = image.height_px / TextScreen::kRows;
  const int first = kCursorFirstLine * cell_h / 16;
  const int last = std::min(kCursorLastLine * cell_h / 16, cell_h - 1);
  const Cell cell = screen.cell(screen.cursor_row(), screen.cursor_col());
  PutU8(m, 1);
  PutU16(m, static_cast<unsigned>((screen.cursor_col() - 1) * cell_w));
  PutU16(m, static_cast<unsigned>((screen.cursor_row() - 1) * cell_h + first));
  PutU16(m, static_cast<unsigned>(cell_w));
  PutU16(m, static_cast<unsigned>(last - first + 1));
  PutU8(m, IndexOf(PcColorRgb(cell.attr & 0x0F)).value_or(0));
  return m;
}

std::string RemoteFrontend::BlinkMessage(Console& console, const RgbImage& image) {
  std::string cells;
  unsigned count = 0;
  const TextScreen& screen = console.screen();
  const int cell_w = image.width_px / screen.width_cols();
  const int cell_h = image.height_px / TextScreen::kRows;
  if (!console.video().mode().graphics()) {
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int col = 1; col <= screen.width_cols(); ++col) {
        const Cell cell = screen.cell(row, col);
        if ((cell.attr & 0x80) == 0) continue;
        PutU16(cells, static_cast<unsigned>((col - 1) * cell_w));
        PutU16(cells, static_cast<unsigned>((row - 1) * cell_h));
        PutU8(cells, IndexOf(PcColorRgb((cell.attr >> 4) & 0x07)).value_or(0));
        ++count;
      }
    }
  }
  std::string m;
  PutU8(m, static_cast<unsigned>(Kind::Blink));
  PutU16(m, static_cast<unsigned>(cell_w));
  PutU16(m, static_cast<unsigned>(cell_h));
  PutU16(m, count);
  return m + cells;
}

bool RemoteFrontend::AppendRegion(std::string& out, const RgbImage& image, int x, int y, int w, int h) {
  std::optional<std::string> region = RegionMessage(image, x, y, w, h);
  if (!region) return false;
  remote::PutU32(out, static_cast<std::uint32_t>(region->size()));
  out += *region;
  return true;
}

std::optional<std::string> RemoteFrontend::ChangedRegions(const RgbImage& image) {
  std::string out;
  auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  static_assert(sizeof(Rgb) == 3, "rows are compared as bytes");
  int top = -1;  // the first row of the changed bands so far
  int left = image.width_px;
  int right = -1;
  for (int band = 0;; band += kBandRows) {
    const bool past_the_end = band >= image.height_px;
    int band_left = image.width_px;
    int band_right = -1;
    for (int y = band; y < std::min(band + kBandRows, image.height_px); ++y) {
      const Rgb* now = &image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width_px)];
      const Rgb* was = &shown_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width_px)];
      if (std::memcmp(now, was, sizeof(Rgb) * static_cast<std::size_t>(image.width_px)) == 0) continue;
      int x = 0;
      while (same(now[x], was[x])) ++x;
      int last = image.width_px - 1;
      while (same(now[last], was[last])) --last;
      band_left = std::min(band_left, x);
      band_right = std::max(band_right, last);
    }
    if (band_right >= 0) {
      if (top < 0) top = band;
      left = std::min(left, band_left);
      right = std::max(right, band_right);
      continue;
    }
    // Bands that change together go out as one region.
    const int bottom = std::min(band, image.height_px);
    if (top >= 0 && !AppendRegion(out, image, left, top, right - left + 1, bottom - top)) return std::nullopt;
    if (past_the_end) break;
    top = -1;
    left = image.width_px;
    right = -1;
  }
  return out;
}

void RemoteFrontend::SendLines(const std::vector<TranscriptLine>& lines) {
  std::string m;
  PutU8(m, static_cast<unsigned>(Kind::Text));
  PutU8(m, static_cast<unsigned>(remote::TextPart::Lines));
  for (const TranscriptLine& line : lines) m += line.text + '\n';
  if (!lines.empty()) Send(m);
}

void RemoteFrontend::SendText(Console& console, const WaitRequest& request) {
  // Animation frames would only repeat what the first look at the screen said.
  if (request.start == WaitStart::New && !request.what.empty() && request.what != "frame") {
    SendLines(transcript_.AtWait(console, request.what));
  }
  if (!IsTypingWait(request.what)) {
    typing_.reset();
    return;
  }
  const TextScreen& screen = console.screen();
  const bool starts = request.start == WaitStart::New || !typing_;
  if (starts) typing_ = TypingStart{screen.cursor_row(), screen.cursor_col(), screen.scroll_count(), screen.clear_count()};
  std::string typed = TypedSince(screen, *typing_);
  if (!starts && typed == typed_sent_) return;
  std::string m;
  PutU8(m, static_cast<unsigned>(Kind::Text));
  PutU8(m, static_cast<unsigned>(remote::TextPart::Typed));
  Send(m + typed);
  typed_sent_ = std::move(typed);
}

void RemoteFrontend::Present(Console& console) {
  if (closed_) return;
  console_ = &console;
  RgbImage image = RenderDisplay(console);
  if (image.width_px <= 0 || image.height_px <= 0) return;
  std::string out;
  auto add = [&out](std::string_view m) {
    remote::PutU32(out, static_cast<std::uint32_t>(m.size()));
    out.append(m);
  };

  const bool new_size = image.width_px != shown_.width_px || image.height_px != shown_.height_px ||
                        console.mode() != shown_mode_;
  std::optional<std::string> regions;
  if (!new_size) regions = ChangedRegions(image);
  // A new size, or a colour that the palette cannot take, starts the palette anew and
  // the picture with it.
  if (!regions) {
    ResetPalette();
    regions = std::string();
    AppendRegion(*regions, image, 0, 0, image.width_px, image.height_px);
  }
  const std::string cursor = CursorMessage(console, image);
  const std::string blink = BlinkMessage(console, image);

  if (new_size) {
    std::string m;
    PutU8(m, static_cast<unsigned>(Kind::Mode));
    PutU16(m, static_cast<unsigned>(image.width_px));
    PutU16(m, static_cast<unsigned>(image.height_px));
    PutU8(m, static_cast<unsigned>(console.mode()));
    PutU8(m, static_cast<unsigned>(console.screen().width_cols()));
    PutU8(m, TextScreen::kRows);
    add(m);
  }
  if (palette_.size() != palette_sent_) {
    std::string m;
    PutU8(m, static_cast<unsigned>(Kind::Palette));
    PutU16(m, static_cast<unsigned>(palette_.size()));
    for (const Rgb& c : palette_) {
      PutU8(m, c.r);
      PutU8(m, c.g);
      PutU8(m, c.b);
    }
    add(m);
    palette_sent_ = palette_.size();
  }
  out += *regions;
  if (cursor != cursor_sent_) add(cursor_sent_ = cursor);
  if (blink != blink_sent_) add(blink_sent_ = blink);
  if (out.empty()) return;

  shown_ = std::move(image);
  shown_mode_ = console.mode();
  SendFramed(out);
}

void RemoteFrontend::HandleMessage(Console& console, std::string_view m) {
  if (!remote::CheckInputMessage(m).empty()) return;  // zelserve ends such a session first
  switch (static_cast<Kind>(static_cast<std::uint8_t>(m[0]))) {
    case Kind::Key: {
      const std::size_t code_len = static_cast<std::uint8_t>(m[2]);
      for (std::string& key : TranslatePageKey(static_cast<std::uint8_t>(m[1]), m.substr(3, code_len),
                                               m.substr(3 + code_len))) {
        console.keyboard().Push(std::move(key));
      }
      break;
    }
    case Kind::Typed:
      for (std::string& key : TranslateTextInput(m.substr(1))) console.keyboard().Push(std::move(key));
      break;
    case Kind::Mouse: {
      const int action = static_cast<std::uint8_t>(m[1]);
      const int button = static_cast<std::uint8_t>(m[2]);
      const int x = static_cast<int>(remote::GetU16(m, 3));
      const int y = static_cast<int>(remote::GetU16(m, 5));
      const DisplayMode& mode = console.video().mode();
      const int cols = console.screen().width_cols();
      const int cell_w = std::max(1, mode.width_px / cols);
      const int cell_h = std::max(1, mode.cell_height_px);
      console.SetPointer({std::clamp(y / cell_h + 1, 1, TextScreen::kRows), std::clamp(x / cell_w + 1, 1, cols)});
      console.SetMouseButtons(static_cast<std::uint8_t>(m[7]) & (kLeftButtonHeld | kRightButtonHeld));
      // A click reaches only a wait that watches the mouse; elsewhere it is dropped.
      if (action == 2 && watching_mouse_ && (button == 0 || button == 2)) {
        console.PushClick(button == 0 ? MouseButton::Left : MouseButton::Right);
        click_arrived_ = true;
      }
      break;
    }
    default:
      break;  // the page's size: nothing on the PC depends on it
  }
}

void RemoteFrontend::ReadInput(Console& console) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      closed_ = true;
      break;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t at = 0;
  while (input_.size() - at >= remote::kLengthBytes) {
    const std::uint32_t length = remote::GetU32(input_, at);
    if (length > remote::kMaxInputMessage) {
      closed_ = true;  // not the peer this frontend talks to
      break;
    }
    if (input_.size() - at - remote::kLengthBytes < length) break;
    HandleMessage(console, std::string_view(input_).substr(at + remote::kLengthBytes, length));
    at += remote::kLengthBytes + length;
  }
  input_.erase(0, at);
}

int TimeoutMs(double from_s, double to_s) {
  const double ms = std::ceil((to_s - from_s) * 1000.0);
  if (ms <= 0) return 0;
  if (ms >= INT_MAX) return INT_MAX;
  return static_cast<int>(ms);
}

WaitResult RemoteFrontend::WaitForInput(Console& console, const WaitRequest& request,
                                        std::optional<double> deadline_s) {
  if (closed_) throw FrontendClosed();
  console_ = &console;
  SendText(console, request);
  const bool watches_keys = request.watch != Watch::Nothing;
  watching_mouse_ = request.watch == Watch::KeysAndMouse;
  click_arrived_ = false;
  // Each new wait for the student is told; a wait that goes on with one (the keys of a
  // typed line) only when what it watches changed.
  std::string wait;
  PutU8(wait, static_cast<unsigned>(Kind::Wait));
  PutU8(wait, static_cast<unsigned>(request.watch));
  wait.append(request.what.substr(0, 32));
  if (request.start == WaitStart::New || wait != wait_sent_) Send(wait_sent_ = wait);
  Present(console);
  for (;;) {
    ReadInput(console);
    if (closed_) throw FrontendClosed();
    if (watches_keys && !console.keyboard().empty()) return WaitResult::KeyReady;
    if (click_arrived_) return WaitResult::Click;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {request.fd, POLLIN, 0}};
    const nfds_t count = request.fd >= 0 ? 2 : 1;
    if (count == 2 && ::poll(&fds[1], 1, 0) > 0 && fds[1].revents != 0) return WaitResult::FdReady;
    const double now_s = console.clock().now_s();
    if (deadline_s && now_s >= *deadline_s) return WaitResult::TimedOut;
    // Idle until the page or the program says something, or the deadline.
    const int timeout_ms = deadline_s ? TimeoutMs(now_s, *deadline_s) : -1;
    if (::poll(fds, count, timeout_ms) < 0 && errno != EINTR) closed_ = true;
    if (count == 2 && fds[1].revents != 0) return WaitResult::FdReady;
  }
}

// A lesson that runs without waiting: the page's keys go into the keyboard buffer, clicks
// are dropped (no wait watches them), and the page is shown what changed.
void RemoteFrontend::Poll(Console& console) {
  if (closed_) throw FrontendClosed();
  watching_mouse_ = false;
  ReadInput(console);
  if (closed_) throw FrontendClosed();
  Present(console);
}

}  // namespace

bool RemoteFrontendAvailable() {
  const char* value = std::getenv(remote::kSocketVariable);
  return value && *value;
}

std::unique_ptr<Frontend> MakeRemoteFrontendOn(int socket_fd) {
  return std::make_unique<RemoteFrontend>(socket_fd);
}

std::unique_ptr<Frontend> MakeRemoteFrontend(std::string& error) {
  const char* value = std::getenv(remote::kSocketVariable);
  if (!value || !*value) {
    error = std::string("no socket to the page (") + remote::kSocketVariable + " is not set)";
    return nullptr;
  }
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  struct stat st{};
  if (*end != '\0' || fd < 0 || fd > INT_MAX || ::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    error = std::string(remote::kSocketVariable) + " names no socket";
    return nullptr;
  }
  // Programs the lesson starts never see the socket.
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  ::unsetenv(remote::kSocketVariable);
  return MakeRemoteFrontendOn(static_cast<int>(fd));
}

}  // namespace pc
