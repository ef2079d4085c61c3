/*
 * Runs the "." lines of a lesson script. The dispatcher upper-cases `CurrentLine` outside its
 * literal, puts the command word in `CommandWord` and walks one table of words and handlers, then
 * passes the line on to the graphics commands. Handlers take no arguments of their own: they read
 * their parameters from `CurrentLine`, often cutting it down to the literal in place, and share
 * colours, flags and the platform through `RunnerState`. So a handler must take what it needs from
 * the line before it shortens it, and code that calls `ClearScreen` directly must mind what
 * `CurrentLine` holds.
 */
#include "runner/text/dot_commands.h"

#include "runner/core/arguments.h"
#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/text_mode_switch.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/mouse/mouse_driver.h"
#include "runner/platform/platform.h"
#include "runner/text/border_frame.h"
#include "runner/text/box_drawing.h"
#include "runner/text/file_viewer.h"
#include "runner/text/function_keys.h"
#include "runner/text/info_fields.h"
#include "runner/text/result_recording.h"
#include "runner/text/text_output.h"

namespace zel {
namespace {

// Print items separated for zone printing start at the next 14-column zone.
constexpr int kPrintZoneCols = 14;

// Zones start at columns 1, 15, 29 and so on. From column 60 the next start is (59 / 14 + 1) * 14
// + 1 = 71; on an 80-column screen an item of 10 characters still fits there, while one of 11 goes
// to a new line instead. The first item is printed where the cursor stands.
void PrintInZone(Platform& p, const std::string& item, bool first) {
  if (!first) {
    int col = p.CursorCol();
    int next_zone = ((col - 1) / kPrintZoneCols + 1) * kPrintZoneCols + 1;
    int width = p.WidthCols();
    if (next_zone + static_cast<int>(item.size()) - 1 > width) {
      p.NewLine();
    } else {
      p.Print(std::string(static_cast<std::size_t>(next_zone - col), ' '));
    }
  }
  p.Print(item);
}

// Reports a bad music string and lets the lesson go on.
void PlayTrap(RunnerState& s, const RunFailure& failure, std::string_view music) {
  Platform& p = s.platform;
  s.NoteScriptError("Play statement error: " + std::string(music));
  p.PrintLine("Play statement error");
  PrintInZone(p, NumberText(failure.number()) + " ", true);
  PrintInZone(p, NumberText(failure.location()) + " ", false);
  PrintInZone(p, std::string(music), false);
  p.NewLine();
}


// The count of ".BLA" and ".SKI": the number after the first blank, 1 without one.
int LineCount(const std::string& line) {
  auto after = TextAfterFirstBlank(line);
  return after ? RoundedValue(*after) : 1;
}

// Leaves by exception, so neither the rest of the table nor the graphics dispatch runs after it.
void EndCommand(RunnerState&) { throw ProgramEnd{}; }

// Sends `s.colors` to the platform in the form the display mode takes. Mode 2 gets no colours at
// all, and mode 1 passes the lesson's background in the place where text mode passes the border,
// with 0 as the background.
void ApplyColors(RunnerState& s) {
  const TextColors& c = s.colors;
  switch (s.ScreenMode) {
    case 2:
      return;
    case 1:
      s.platform.SetColors(c.foreground, 0, c.background);
      return;
    case 9:
      s.platform.SetGraphicsColors(c.foreground, c.background);
      return;
    default:
      s.platform.SetColors(c.foreground, c.background, c.border);
  }
}

void ColorCommand(RunnerState& s) {
  const std::string& line = s.CurrentLine;
  const std::size_t b = line.find(' ');
  // Every ".COL" starts from the default colours, so a number left out does not keep its value
  // from an earlier command. "REV" and "NOR" set the platform directly and leave these defaults in
  // `s.colors`.
  s.colors = TextColors{};
  if (line.find("REV") != std::string::npos) {
    s.platform.SetColors(0, 7);
    return;
  }
  if (line.find("NOR") != std::string::npos) {
    s.platform.SetColors(7, 0);
    return;
  }
  // Positions of the first blank and the two commas; the numbers lie between them.
  const std::size_t start = b == std::string::npos ? 0 : b + 1;
  const std::size_t c1 = line.find(',');
  const std::size_t c2 = c1 == std::string::npos ? std::string::npos : line.find(',', c1 + 1);
  auto between = [&](std::size_t from, std::size_t to) {
    if (from > line.size()) return std::string_view();
    return std::string_view(line).substr(from, to == std::string::npos ? std::string::npos : to - from);
  };
  // The number of commas decides which colours are read: ".COL 14" sets the foreground, ".COL
  // 14,1" the background too, and ".COL 14,1,4" also the border.
  if (c1 == std::string::npos) {
    s.colors.foreground = RoundedValue(between(start, std::string::npos));
  } else if (c2 == std::string::npos) {
    s.colors.foreground = RoundedValue(between(start, c1));
    s.colors.background = RoundedValue(between(c1 + 1, std::string::npos));
  } else {
    s.colors.foreground = RoundedValue(between(start, c1));
    s.colors.background = RoundedValue(between(c1 + 1, c2));
    s.colors.border = RoundedValue(between(c2 + 1, std::string::npos));
  }
  if (s.colors.foreground < 0 || s.colors.foreground > 31) return;
  ApplyColors(s);
}

void CenterCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  // The width is measured on the text as it is shown, not as it is written in the script. With 20
  // characters on an 80-column screen the centre is (80 - 20) / 2 = 30, and a text too wide to
  // centre starts at column 1.
  const std::string text = ShownText(s, s.CurrentLine);
  const double centre = (s.ScreenWidth - static_cast<double>(text.size())) / 2;
  int col = RoundedInteger(centre < 1 ? 1 : centre);
  if (col < 1) col = 1;
  s.platform.Locate(s.platform.CursorRow(), col);
  s.platform.PrintLine(text);
}

// Shows the parameter, or the usual prompt when it is empty, and waits for one key. The key goes
// through `LastKey`, which must be set before the Alt and function key checks; a pending Esc is
// tested first and so wins over a function key. Either one clears `LessonFileName`.
void PauseCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  if (s.CurrentLine.empty()) s.CurrentLine = s.PressEnterPrompt;
  s.CurrentLine = ShownText(s, s.CurrentLine);
  s.NoNewline = 1;
  s.platform.Print(s.CurrentLine);
  s.NoNewline = 0;
  s.platform.SetCursorVisible(true);
  const bool mouse = s.mouse_enabled == 1;
  // The pointer is shown only for the wait, during which a click counts as Enter; the show and
  // hide calls must stay paired.
  if (mouse) {
    MouseWindow(s, 1, 48, 1, 80);
    MouseShow(s);
  }
  s.LastKey = KeyWait(s.platform, wait_name::kPause,
                      mouse ? KeyWait::Clicks::AsEnter : KeyWait::Clicks::Ignored)
                  .Next();
  if (mouse) MouseHide(s);
  TranslateAltKey(s);
  FunctionKeyCheck(s);
  if (s.EscPending == 1) {
    s.LessonFileName.clear();
    return;
  }
  if (s.FunctionKeyPending > 0) {
    FunctionKeyAction(s);
    s.LessonFileName.clear();
  }
}

void LocateCommand(RunnerState& s) {
  const std::string& line = s.CurrentLine;
  const std::size_t p = line.find(' ');
  const std::size_t q = line.find(',');
  if (p == std::string::npos || q == std::string::npos) return;
  // Row and column are read before `TakeLiteralParameter` because `line` refers to `CurrentLine`,
  // which that call changes. A row outside 0 to 25 or a column outside 0 to 79 drops the command
  // with nothing printed.
  const int row = RoundedValue(q > p ? std::string_view(line).substr(p, q - p) : std::string_view());
  if (row < 0 || row > 25) return;
  const int col = RoundedValue(std::string_view(line).substr(q + 1));
  if (col < 0 || col > 79) return;
  TakeLiteralParameter(s.CurrentLine);
  s.platform.Locate(row, col);
  s.platform.Print(ShownText(s, s.CurrentLine));
  s.NoNewline = 0;
}

void PlayCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  // Only a `RunFailure` is reported and survived here; any other exception passes through.
  try {
    s.platform.Play(s.CurrentLine);
  } catch (const RunFailure& failure) {
    PlayTrap(s, failure, s.CurrentLine);
  }
}

void BlankLinesCommand(RunnerState& s) {
  const int count = LineCount(s.CurrentLine);
  s.platform.SetCursorVisible(false);
  // One blank fewer than the screen is wide, so 79 on 80 columns. A count of zero or less prints
  // nothing.
  const std::string blanks(static_cast<std::size_t>(s.ScreenWidth - 1), ' ');
  for (int i = 0; i < count; ++i) s.platform.PrintLine(blanks);
}

void WaitCommand(RunnerState& s) {
  auto after = TextAfterFirstBlank(s.CurrentLine);
  if (!after) return;
  const int seconds = RoundedValue(*after);
  if (seconds < 0) return;  // a negative time does not wait
  std::optional<double> timeout;
  // Zero seconds leaves `timeout` empty, so the wait is passed no time limit.
  if (seconds > 0) timeout = seconds;
  // A key ends the wait early and stays in the keyboard buffer for the next read.
  s.platform.AwaitKey(wait_name::kTimedWait, timeout);
}

void SkipLinesCommand(RunnerState& s) {
  const int count = LineCount(s.CurrentLine);
  for (int i = 0; i < count; ++i) s.platform.NewLine();
}

void NoCommand(RunnerState&) {}

// `word` must have the form `CommandWordOf` yields after upper-casing, since it is compared whole.
// `ends_dispatch` keeps the line from the later rows and the graphics commands.
struct DotRow {
  std::string_view word;
  void (*run)(RunnerState&);
  bool ends_dispatch;
};

// ".REM" and ".VOI" are accepted and do nothing.
constexpr DotRow kDotCommands[] = {
    {".CLS", ClearScreen, true},        {".END", EndCommand, true},
    {".COL", ColorCommand, false},      {".CEN", CenterCommand, false},
    {".PAU", PauseCommand, false},      {".LOC", LocateCommand, false},
    {".INF", InfCommand, false},        {".PLA", PlayCommand, false},
    {".USE", UseCommand, false},        {".BLA", BlankLinesCommand, false},
    {".WAI", WaitCommand, false},       {".SLE", WaitCommand, false},
    {".SKI", SkipLinesCommand, false},  {".REC", RecordCommand, false},
    {".BOX", BoxCommand, false},        {".VIE", ViewCommand, false},
    {".FUN", FunctionCommand, false},   {".BOR", BorderCommand, false},
    {".TAL", TalkCommand, false},       {".REM", NoCommand, false},
    {".VOI", NoCommand, false},
};

}  // namespace

bool IsDotCommandWord(std::string_view word) {
  for (const DotRow& row : kDotCommands) {
    if (row.word == word) return true;
  }
  return IsGraphicsCommandWord(word);
}

void ClearScreen(RunnerState& s) {
  const TextColors& c = s.colors;
  // The colours are set before clearing so that the cleared screen takes them; other modes keep
  // the colours in force.
  if (s.ScreenMode == 0) {
    s.platform.SetColors(c.foreground, c.background, c.border);
  } else if (s.ScreenMode == 9) {
    s.platform.SetGraphicsColors(c.foreground, c.background);
  }
  const std::size_t fill = s.CurrentLine.find("C=");
  if (fill == std::string::npos) {
    // A graphics screen is cleared with its drawings.
    if (s.ScreenMode != 0) {
      s.platform.ClearDisplay();
    } else {
      s.platform.ClearScreen();
    }
    return;
  }
  // "C=65" fills the screen with the letter A. The code must fit one character, so anything
  // outside 0 to 255 raises an illegal function call before a row is drawn.
  const int code = RoundedValue(std::string_view(s.CurrentLine).substr(fill + 2));
  if (code < 0 || code > 255) throw RunFailure(failure::kIllegalFunctionCall);
  const std::string row(static_cast<std::size_t>(s.ScreenWidth), static_cast<char>(code));
  s.platform.Locate(1, 1);
  for (int r = 1; r <= 25; ++r) {
    s.platform.Locate(r, 1);
    s.platform.Print(row);
  }
  s.platform.Locate(1, 1);
}

void DispatchDotCommand(RunnerState& s) {
  s.platform.SetCursorVisible(false);
  UpcaseOutsideLiteral(s.CurrentLine);
  s.CommandWord = CommandWordOf(s.CurrentLine);
  // Each row is tested in turn, also after a handler has run (a handler may leave
  // another command in `CommandWord`); only ".CLS" and ".END" end the dispatch.
  for (const DotRow& row : kDotCommands) {
    // `CommandWord` is read afresh for each row, so a word left by a handler runs in this same
    // pass only if its row comes later in the table; the order of the rows therefore matters.
    if (s.CommandWord != row.word) continue;
    row.run(s);
    if (row.ends_dispatch) return;
  }
  // Also reached after a text command has run, with whatever `CommandWord` then holds.
  DispatchGraphicsCommand(s);
}

}  // namespace zel
