/*
 * Carries the runner's requests to the console and turns bad positions, colours and music strings
 * into the illegal function call failure, while an unknown mode, colour set or code page is
 * reported as false. Line input has the most logic of its own: InputLine runs EditLine with a
 * filter that changes nothing, and EditLine draws its keys from one KeyWait, so a whole line
 * counts as a single wait.
 */
#include "runner/platform/platform.h"

#include "console/console.h"
#include "console/cp437.h"
#include "runner/core/failure.h"
#include "runner/platform/keys.h"
#include "runner/platform/program_start.h"

namespace zel {

// The header states its row count as a number of its own; this stops the build if the text
// screen's count ever differs.
static_assert(Platform::kTextRows == pc::TextScreen::kRows);
namespace {

// The longest line the keyboard input of the PC accepts.
constexpr std::size_t kMaxInputLine = 255;

}  // namespace

void Platform::Print(std::string_view cp437) { console_.screen().Print(cp437); }

void Platform::PrintLine(std::string_view cp437) {
  console_.screen().Print(cp437);
  console_.screen().NewLine();
}

void Platform::NewLine() { console_.screen().NewLine(); }

void Platform::Locate(int row, int col) {
  pc::TextScreen& screen = console_.screen();
  // The right limit is the current width, so a column valid in a wide text mode can fail in a
  // narrow one.
  if (row < 1 || row > pc::TextScreen::kRows || col < 1 || col > screen.width_cols()) {
    throw RunFailure(failure::kIllegalFunctionCall);
  }
  screen.Locate(row, col);
}

void Platform::Locate(int row, int col, bool cursor_visible) {
  // Comes first because it throws on a bad position, and the cursor's visibility then stays as it
  // was.
  Locate(row, col);
  SetCursorVisible(cursor_visible);
}

void Platform::SetCursorVisible(bool visible) { console_.screen().SetCursorVisible(visible); }

int Platform::CursorRow() const { return console_.screen().cursor_row(); }
int Platform::CursorCol() const { return console_.screen().cursor_col(); }
int Platform::WidthCols() const { return console_.screen().width_cols(); }

void Platform::SetColors(int foreground, int background) {
  pc::TextScreen& screen = console_.screen();
  SetColors(foreground, background, screen.border());
}

void Platform::SetColors(int foreground, int background, int border) {
  // All three values are checked before the screen is touched, so a refused call changes no
  // colour.
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15 || border < 0 ||
      border > 15) {
    throw RunFailure(failure::kIllegalFunctionCall);
  }
  pc::TextScreen& screen = console_.screen();
  screen.SetColors(foreground, background);
  screen.SetBorder(border);
}

void Platform::SetGraphicsColors(int foreground, int background) {
  pc::VideoAdapter& video = console_.video();
  // A refused foreground skips the background call, and the text screen's colours change only
  // after the adapter has accepted both values.
  if (video.SetForeground(foreground) != pc::ColorStatus::Ok ||
      video.SetBackground(background) != pc::ColorStatus::Ok) {
    throw RunFailure(failure::kIllegalFunctionCall);
  }
  console_.screen().SetColors(foreground, 0);
}

void Platform::ClearScreen() { console_.screen().Clear(); }

void Platform::TextMode(int width_cols) { console_.SelectTextMode(width_cols); }

std::optional<std::string> Platform::ReadKey() { return console_.ReadKey(); }

std::string Platform::InputLine(std::string_view wait_what) {
  // The result can be dereferenced unchecked because this filter returns every key it gets, and
  // EditLine gives nothing only when its filter does.
  return *EditLine(wait_what, [](std::string key) { return std::optional<std::string>(std::move(key)); });
}

// Edits at the end of the line only, keeping typed and the screen in step key by key. Both returns
// put back the cursor visibility found on entry, but only Enter moves to a new line.
std::optional<std::string> Platform::EditLine(std::string_view wait_what, const KeyFilter& filter) {
  pc::TextScreen& screen = console_.screen();
  const bool was_visible = screen.cursor_visible();
  screen.SetCursorVisible(true);
  std::string typed;
  KeyWait wait(*this, wait_what);
  for (;;) {
    std::string raw = wait.Next();
    // An empty read is passed over before the filter sees it.
    if (raw.empty()) continue;
    const std::optional<std::string> key = filter(std::move(raw));
    if (!key) {
      screen.SetCursorVisible(was_visible);
      return std::nullopt;
    }
    if (key->empty()) continue;  // a key the filter took away
    // The first byte decides: an extended key begins with 0, so it matches neither Enter nor
    // Backspace and is dropped by the control-key test below.
    const char c = (*key)[0];
    if (c == pc::keys::kEnter) break;
    if (c == pc::keys::kBackspace) {
      // With nothing typed, Backspace must not wipe the prompt that stands before the cursor.
      if (typed.empty()) continue;
      typed.pop_back();
      const int row = screen.cursor_row();
      const int col = screen.cursor_col();
      if (col > 1) {
        screen.Locate(row, col - 1);
        screen.SetCell(row, col - 1, {' ', screen.attribute()});
      }
      continue;
    }
    // Extended keys and other control keys type nothing.
    if (static_cast<unsigned char>(c) < 32 || typed.size() >= kMaxInputLine) continue;
    typed += c;
    screen.Print(std::string_view(&c, 1));
  }
  screen.NewLine();
  screen.SetCursorVisible(was_visible);
  return typed;
}

// Loops until there is a key to return. Only the first pass of this object's life starts a new
// wait; started_ marks every later one as a continuation, even across calls.
std::string KeyWait::Next() {
  pc::Console& console = platform_.console();
  const bool clicks = clicks_ == Clicks::AsEnter;
  for (;;) {
    const pc::WaitResult result =
        console.Wait({.what = what_,
                      .watch = clicks ? pc::Watch::KeysAndMouse : pc::Watch::Keys,
                      .start = started_ ? pc::WaitStart::Continued : pc::WaitStart::New});
    started_ = true;
    if (clicks && result == pc::WaitResult::Click) {
      // The click is taken whichever button it was; one that is not the left button leads back to
      // waiting.
      if (console.TakeClick() == pc::MouseButton::Left) return keys::kEnter;
      continue;
    }
    if (auto key = console.ReadKey()) return *key;
  }
}

// Waits once, without the loop of Next, and ignores mouse clicks whatever clicks_ says. The wait's
// result is not needed, since ReadKey gives nothing when the time ran out without a key.
std::optional<std::string> KeyWait::NextWithin(double timeout_s) {
  pc::Console& console = platform_.console();
  console.Wait({.what = what_,
                .watch = pc::Watch::Keys,
                .timeout_s = timeout_s,
                .start = started_ ? pc::WaitStart::Continued : pc::WaitStart::New});
  started_ = true;
  return console.ReadKey();
}

bool Platform::SelectCodePage(int code_page) { return pc::SetCodePage(code_page); }
int Platform::CodePage() { return pc::CodePage(); }

bool Platform::SelectMode(int mode) { return console_.SelectMode(mode) == pc::ModeStatus::Ok; }
bool Platform::SelectColorSet(int color_set) {
  return console_.video().SelectColorSet(color_set) == pc::ColorStatus::Ok;
}
pc::GraphicsPainter* Platform::Painter() { return console_.painter(); }
void Platform::SetGraphicsPosition(int x, int y) { console_.video().SetPosition({x, y}); }

int Platform::Foreground() const { return console_.screen().foreground(); }
int Platform::Background() const { return console_.screen().background(); }
void Platform::RestoreColors(int foreground, int background) {
  console_.screen().SetColors(foreground, background);
}
void Platform::ClearDisplay() { console_.ClearScreen(); }

std::string Platform::DateText() const { return console_.clock().DateText(); }
std::string Platform::TimeText() const { return console_.clock().TimeText(); }
double Platform::SecondsSinceMidnight() const { return console_.clock().SecondsSinceMidnight(); }

void Platform::AwaitKey(std::string_view what, std::optional<double> timeout_s) {
  console_.Wait({.what = what, .watch = pc::Watch::Keys, .timeout_s = timeout_s});
}

int Platform::RunCommandLine(std::string_view cp437_command_line) {
  // The zel:: is needed here and in the two calls below: inside the class the bare name finds the
  // member function, which hides the free one.
  return zel::RunCommandLine(console_, cp437_command_line);
}
int Platform::RunProgramWithText(std::string_view cp437_program, std::string_view cp437_text,
                                 const std::vector<std::string>& options) {
  return zel::RunProgramWithText(console_, cp437_program, cp437_text, options);
}
int Platform::RunInteractiveShell() { return zel::RunInteractiveShell(console_); }

void Platform::Play(std::string_view music) {
  // Only a bad string becomes a failure; any other result returns quietly.
  if (console_.Play(music) == pc::PlayResult::BadString) {
    throw RunFailure(failure::kIllegalFunctionCall);
  }
}

void Platform::Beep() { console_.Beep(); }

}  // namespace zel
