#include "console/console.h"

#include <algorithm>
#include <string>

#include "console/font.h"

namespace pc {

Console::Console(std::unique_ptr<Clock> clock, std::unique_ptr<Frontend> frontend)
    : clock_(std::move(clock)), frontend_(std::move(frontend)) {}

Console::~Console() {
  if (frontend_) frontend_->Shutdown();
}

void Console::SelectTextMode(int width_cols) {
  if (mode() != 0 || screen_.width_cols() != width_cols) {
    bool mode_changed = mode() != 0;
    video_.Select(0);
    painter_.reset();
    if (mode_changed) screen_.SetColors(7, 0);
    screen_.SetWidth(width_cols);
    if (mode_changed) Trace("mode 0");
  }
}

ModeStatus Console::SelectMode(int mode_number) {
  if (mode_number == 0) {
    SelectTextMode(TextScreen::kMaxCols);
    return ModeStatus::Ok;
  }
  const int previous = mode();
  if (video_.Select(mode_number) != ModeStatus::Ok) return ModeStatus::NoSuchMode;
  painter_.reset();
  screen_.SetColors(video_.foreground(), 0);
  screen_.SetWidth(video_.mode().text_cols);
  MarkTextDrawn();
  if (mode_number != previous) Trace("mode " + std::to_string(mode_number));
  return ModeStatus::Ok;
}

Bitmap& Console::bitmap() {
  DrawChangedText();
  return video_.bitmap();
}

void Console::ClearScreen() {
  screen_.Clear();
  if (!video_.mode().graphics()) return;
  video_.ClearGraphics();
  MarkTextDrawn();
}

// How the pixels of a mode sit in video memory and in its image blocks: the colour
// adapter's modes and the 2-colour ones pack the bits of a pixel side by side, the
// enhanced adapter's 16-colour and 4-attribute modes (and the 16-colour mode of the
// video graphics array) keep one bit plane per bit of colour, the 256-colour mode
// takes one byte per pixel.
PaintMode PaintModeOf(const DisplayMode& mode) {
  PaintMode paint;
  paint.width_px = mode.width_px;
  paint.height_px = mode.height_px;
  paint.colors = mode.colors;
  paint.pixel_aspect = ScreenPixelAspect(mode.width_px, mode.height_px);
  paint.default_foreground = std::min(mode.colors, 16) - 1;
  switch (mode.number) {
    case 1:
      paint.bits_per_pixel = 2;
      break;
    case 7:
    case 8:
    case 9:
    case 12:
      paint.layout = PixelLayout::Planar;
      paint.bits_per_pixel = 4;
      break;
    case 10:
      paint.layout = PixelLayout::Planar;
      paint.bits_per_pixel = 2;
      break;
    case 13:
      paint.bits_per_pixel = 8;
      break;
    default:
      paint.bits_per_pixel = 1;
  }
  return paint;
}

GraphicsPainter* Console::painter() {
  if (!video_.mode().graphics()) return nullptr;
  Bitmap& pixels = bitmap();
  if (!painter_) painter_ = std::make_unique<GraphicsPainter>(pixels, PaintModeOf(video_.mode()));
  painter_->SetForeground(video_.foreground());
  painter_->SetPosition(video_.position().x, video_.position().y);
  return painter_.get();
}

void Console::MarkTextDrawn() {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kMaxCols; ++col) drawn_cells_[row - 1][col - 1] = screen_.cell(row, col);
  }
  drawn_change_count_ = screen_.change_count();
  drawn_scroll_count_ = screen_.scroll_count();
  screen_.ForgetWritten();
}

void Console::DrawChangedText() {
  if (!video_.mode().graphics() || screen_.change_count() == drawn_change_count_) return;
  drawn_change_count_ = screen_.change_count();
  const int rows = std::min(video_.mode().text_rows, TextScreen::kRows);
  const std::uint64_t scrolled = screen_.scroll_count() - drawn_scroll_count_;
  drawn_scroll_count_ = screen_.scroll_count();
  if (scrolled > 0) ScrollTextPixels(static_cast<int>(std::min<std::uint64_t>(scrolled, rows)));
  // A cell is drawn again when it changed, and when it was written with what it held:
  // on the PC a character, a blank too, paints its whole cell over the drawing.
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= screen_.width_cols(); ++col) {
      const Cell cell = screen_.cell(row, col);
      Cell& drawn = drawn_cells_[row - 1][col - 1];
      if (cell == drawn && !screen_.written(row, col)) continue;
      DrawCell(row, col, cell);
      drawn = cell;
    }
  }
  screen_.ForgetWritten();
}

void Console::ScrollTextPixels(int rows) {
  const DisplayMode& mode = video_.mode();
  Bitmap& pixels = video_.bitmap();
  const int text_rows = std::min(mode.text_rows, TextScreen::kRows);
  const int area_px = std::min(text_rows * mode.cell_height_px, pixels.height);
  const int shift_px = std::min(rows * mode.cell_height_px, area_px);
  const std::size_t row_bytes = static_cast<std::size_t>(pixels.width);
  std::move(pixels.pixels.begin() + static_cast<std::ptrdiff_t>(shift_px * row_bytes),
            pixels.pixels.begin() + static_cast<std::ptrdiff_t>(area_px * row_bytes),
            pixels.pixels.begin());
  std::fill(pixels.pixels.begin() + static_cast<std::ptrdiff_t>((area_px - shift_px) * row_bytes),
            pixels.pixels.begin() + static_cast<std::ptrdiff_t>(area_px * row_bytes), 0);
  std::move(drawn_cells_.begin() + rows, drawn_cells_.begin() + text_rows, drawn_cells_.begin());
  for (int row = text_rows - rows; row < text_rows; ++row) drawn_cells_[row].fill(Cell{' ', 0x07});
}

void Console::DrawCell(int row, int col, Cell cell) {
  const DisplayMode& mode = video_.mode();
  const Font& font = FontForHeight(mode.cell_height_px);
  // The attribute's foreground in the mode's colours: any colour lights the pixel of a
  // 2-colour mode; a 4-colour mode takes the low bits, as its colour register does.
  int fg = cell.attr & 0x0F;
  if (mode.colors == 2) fg = fg != 0 ? 1 : 0;
  if (mode.colors == 4) fg &= 3;
  // The monochrome card's ninth column repeats the eighth for the line-drawing codes,
  // so that lines join, and is blank for the others.
  const bool ninth_repeats = cell.ch >= 0xC0 && cell.ch <= 0xDF;
  Bitmap& pixels = video_.bitmap();
  const int x0 = (col - 1) * mode.cell_width_px;
  const int y0 = (row - 1) * mode.cell_height_px;
  for (int y = 0; y < mode.cell_height_px; ++y) {
    for (int x = 0; x < mode.cell_width_px; ++x) {
      bool lit = x < Font::kWidthPx ? font.PixelSet(cell.ch, y, x)
                                    : ninth_repeats && font.PixelSet(cell.ch, y, Font::kWidthPx - 1);
      pixels.Set(x0 + x, y0 + y, static_cast<std::uint8_t>(lit ? fg : 0));
    }
  }
}

WaitResult Console::Wait(const WaitRequest& request) {
  if (!request.what.empty() && request.start == WaitStart::New && wait_observer_) {
    wait_observer_(request.what);
  }
  if (request.watch != Watch::Nothing && !keyboard_.empty()) return WaitResult::KeyReady;
  if (request.watch == Watch::KeysAndMouse && !clicks_.empty()) return WaitResult::Click;
  Present();
  std::optional<double> deadline;
  if (request.timeout_s) deadline = clock_->now_s() + *request.timeout_s;
  return frontend_->WaitForInput(*this, request, deadline);
}

void Console::Sleep(double duration_s) {
  if (duration_s <= 0) return;
  Wait({.what = {}, .watch = Watch::Nothing, .timeout_s = duration_s});
}

std::optional<std::string> Console::ReadKey() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_poll_ >= std::chrono::duration<double>(kPollInterval_s)) {
    last_poll_ = now;
    DrawChangedText();
    frontend_->Poll(*this);
  }
  return keyboard_.Pop();
}

std::optional<MouseButton> Console::TakeClick() {
  if (clicks_.empty()) return std::nullopt;
  MouseButton b = clicks_.front();
  clicks_.pop_front();
  return b;
}

namespace {
// The PC's background music buffer holds 32 notes (rests count as notes).
constexpr std::size_t kBackgroundQueueNotes = 32;
// The PC's beep: 800 Hz for a quarter of a second.
constexpr Tone kPcBeep{.freq_hz = 800, .sound_s = 0.25, .silence_s = 0};
}  // namespace

PlayResult Console::Play(std::string_view music) {
  std::string event = "play ";
  event += music;
  Trace(event);
  std::string error;
  std::optional<Music> parsed = ParseMusic(music, music_state_, error);
  if (!parsed) return PlayResult::BadString;
  Speaker* speaker = frontend_->speaker();
  if (parsed->mode == MusicMode::Foreground) {
    if (!background_ends_s_.empty()) Sleep(background_ends_s_.back() - clock_->now_s());
    background_ends_s_.clear();
    if (speaker) speaker->Sound(parsed->tones);
    Sleep(parsed->duration_s());
    return PlayResult::Ok;
  }
  for (const Tone& tone : parsed->tones) {
    while (!background_ends_s_.empty() && background_ends_s_.front() <= clock_->now_s()) {
      background_ends_s_.pop_front();
    }
    if (background_ends_s_.size() >= kBackgroundQueueNotes) {
      // Wait for the oldest note to end; it leaves the queue even when the wait ends a
      // hair early, so that this never spins.
      Sleep(background_ends_s_.front() - clock_->now_s());
      background_ends_s_.pop_front();
    }
    const double start_s = background_ends_s_.empty()
                               ? clock_->now_s()
                               : std::max(clock_->now_s(), background_ends_s_.back());
    background_ends_s_.push_back(start_s + tone.duration_s());
    if (speaker) speaker->Sound({&tone, 1});
  }
  return PlayResult::Ok;
}

void Console::Beep() {
  Trace("beep");
  Speaker* speaker = frontend_->speaker();
  if (speaker && speaker->Beep(kPcBeep) == SpeakerStatus::Sounding) return;
  frontend_->Beep();
}

void Console::Trace(std::string_view event) {
  if (trace_) trace_(event);
}

}  // namespace pc
