#include "runner/text/file_viewer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/script/lesson_codec.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/text_mode_switch.h"
#include "runner/platform/dos_files.h"
#include "runner/platform/keys.h"
#include "runner/platform/platform.h"
#include "runner/text/dot_commands.h"

namespace zel {
namespace {

// Names the viewer's wait in screen logs and when a key script runs out.
constexpr std::string_view kViewerWait = "viewer";
// Rows 1 to 24 show the lines; row 25 is the status row.
constexpr int kPageRows = 24;
constexpr int kStatusRow = 25;
// The status row is as wide as the 80-column screen; the position stands from this
// column on.
constexpr int kStatusWidthCols = 80;
constexpr int kPositionCol = 65;
constexpr std::string_view kKeyHelp = "Esc=Exit viewer, use up/down arrows, PgUp, PgDn to scroll";
// PgUp and PgDn move by half a page.
constexpr int kPageStepLines = 12;
// The inline lines, the ".END" line counted, that the line buffer has room for.
constexpr int kMaxInlineLines = 500;
// Colours of the status row, and those the viewer leaves behind.
constexpr int kStatusForeground = 0;
constexpr int kStatusBackground = 7;
constexpr int kPlainForeground = 7;
constexpr int kPlainBackground = 0;

// Puts a text in `CurrentLine` for as long as it lives: the ".CLS" routine that clears
// each page reads its fill character from `CurrentLine`, and the viewer never fills.
class CurrentLineGuard {
 public:
  CurrentLineGuard(RunnerState& s, std::string line) : s_(s), saved_(std::exchange(s.CurrentLine, std::move(line))) {}
  ~CurrentLineGuard() { s_.CurrentLine = std::move(saved_); }
  CurrentLineGuard(const CurrentLineGuard&) = delete;
  CurrentLineGuard& operator=(const CurrentLineGuard&) = delete;

 private:
  RunnerState& s_;
  std::string saved_;
};

bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Waits for Enter after a message; the typed text is shown and ignored.
void WaitForEnter(RunnerState& s) { s.platform.InputLine(wait_name::kLine); }

// The lines of a viewed file, decoded when its first line is the header of an encoded
// file (the header itself is not shown). Nothing, after the message, when the
// directory search does not find the file. The file is read on a channel of its own,
// so that a file being used by ".USE" goes on where it was.
std::optional<std::vector<std::string>> FileLines(RunnerState& s, const std::string& name) {
  if (SearchDosDirectory(name, s.platform.drives()).empty()) {
    s.platform.Print("ERROR GETTING FILE NAMED:" + name + " " + s.PressEnterPrompt);
    s.NoteScriptError("ERROR GETTING FILE NAMED:" + name);
    WaitForEnter(s);
    return std::nullopt;
  }
  std::unique_ptr<LineReader> file = s.platform.OpenText(name);
  std::optional<int> key;
  if (!file->at_end()) {
    const std::string first = file->ReadLine();
    if (!first.empty() && static_cast<unsigned char>(first[0]) == kEncodedHeaderMark) {
      key = LineKeyFromHeader(first);
    } else {
      file->Rewind();
    }
  }
  std::vector<std::string> lines;
  while (!file->at_end()) {
    std::string line = file->ReadLine();
    lines.push_back(key ? DecodeLine(line, *key) : std::move(line));
  }
  return lines;
}

// The script lines after the command up to the ".END" line, read as the interpreter
// loop reads them and stored as they stand. Nothing, after the message, when more than
// 499 lines come first or the script ends; the lines read are consumed either way.
std::optional<std::vector<std::string>> InlineLines(RunnerState& s) {
  std::vector<std::string> lines;
  int count = 0;
  for (;;) {
    const bool script_ended = TakeNextLine(s) == LineTaken::ScriptEnded;
    ++count;
    if (script_ended || count > kMaxInlineLines) {
      s.StatusFlag = kStatusFailed;
      s.platform.PrintLine("Error in .VIEW, too many lines? ");
      s.NoteScriptError("Error in .VIEW, too many lines?");
      s.platform.Print(s.PressEnterPrompt);
      WaitForEnter(s);
      return std::nullopt;
    }
    if (UpcasedAscii(CommandWordOf(s.CurrentLine)) == ".END") return lines;
    lines.push_back(s.CurrentLine);
  }
}

void ShowPage(RunnerState& s, const std::vector<std::string>& lines, int top) {
  Platform& p = s.platform;
  {
    CurrentLineGuard plain_clear(s, ".CLS");
    ClearScreen(s);
  }
  const int count = static_cast<int>(lines.size());
  for (int row = 1; row <= kPageRows && top + row - 1 <= count; ++row) {
    p.Locate(row, 1);
    PrintViewLine(s, lines[static_cast<std::size_t>(top + row - 2)]);
  }
  p.Locate(kStatusRow, 1);
  p.SetColors(kStatusForeground, kStatusBackground);
  p.Print(std::string(kStatusWidthCols, ' '));
  p.Locate(kStatusRow, 1);
  p.Print(kKeyHelp);
  p.Locate(kStatusRow, kPositionCol);
  p.Print(PrintedNumber(top) + "/" + PrintedNumber(count));
  p.SetColors(kPlainForeground, kPlainBackground);
}

// How far a paging key moves the top line; nothing for other keys.
std::optional<int> ScrollLines(const std::string& key) {
  if (key.size() != 2 || key[0] != '\0') return std::nullopt;
  switch (static_cast<std::uint8_t>(key[1])) {
    case keys::kDown: return 1;
    case keys::kPgDn: return kPageStepLines;
    case keys::kUp: return -1;
    case keys::kPgUp: return -kPageStepLines;
    default: return std::nullopt;
  }
}

// Shows the pages until Esc; the last page stays with the status row blanked.
void Browse(RunnerState& s, const std::vector<std::string>& lines) {
  Platform& p = s.platform;
  // The status row needs the 80 columns of the text screen.
  if (p.WidthCols() < kStatusWidthCols) SwitchToTextMode(s);
  const int count = static_cast<int>(lines.size());
  int top = 1;
  for (;;) {
    ShowPage(s, lines, top);
    KeyWait wait(p, kViewerWait);
    for (;;) {
      const std::string key = wait.Next();
      if (key == keys::kEsc) {
        p.Locate(kStatusRow, 1);
        p.Print(std::string(kStatusWidthCols, ' '));
        return;
      }
      if (const std::optional<int> step = ScrollLines(key)) {
        // Down and PgDn stop at the last line, which then stands alone on row 1. An
        // empty file has no last line: its top stays at 1.
        top = std::max(1, std::min(top + *step, count));
        break;
      }
    }
  }
}

}  // namespace

void PrintViewLine(RunnerState& s, std::string_view line) {
  Platform& p = s.platform;
  int room_cols = p.WidthCols() - p.CursorCol() + 1;
  auto show = [&](std::string_view text) {
    if (room_cols <= 0 || text.empty()) return;
    text = text.substr(0, static_cast<std::size_t>(room_cols));
    p.Print(text);
    room_cols -= static_cast<int>(text.size());
  };
  std::string_view t = line;
  for (;;) {
    const std::size_t a = t.find("(~");
    const std::size_t b = a == std::string_view::npos ? a : t.find("~)", a + 1);
    if (b == std::string_view::npos) {
      show(t);
      return;
    }
    show(t.substr(0, a));
    // "(~", one character that names the code, then the foreground.
    const int foreground = RoundedValue(t.substr(std::min(a + 3, t.size())));
    const std::size_t comma = t.find(',', a + 1);
    if (comma == std::string_view::npos) return;
    const int background = RoundedValue(t.substr(comma + 1));
    p.SetColors(foreground, background);
    t = t.substr(b + 2);
  }
}

void ViewCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  const std::optional<std::vector<std::string>> lines =
      OnlyBlanks(s.CurrentLine) ? InlineLines(s) : FileLines(s, s.CurrentLine);
  if (lines) Browse(s, *lines);
}

}  // namespace zel
