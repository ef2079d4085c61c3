/*
 * Turns successive states of the console's screen into lines to be read in order, by comparing
 * each row with the text remembered from the last look. AtWait and AtEnd both call TakeChanges,
 * which first brings the remembered rows into step with clears and scrolls, then notes a new mode
 * or a drawing, then adds the rows that differ. What it finds passes through Add, which drops
 * needless blanks; at a menu wait MarkMenuChoices then rewrites the fresh lines.
 */
#include "console/transcript.h"

#include <algorithm>

#include "console/console.h"
#include "console/cp437.h"

namespace pc {
namespace {

// Box frames, shadows and shading carry no words: they read as blanks.
bool IsFrameGlyph(char32_t c) { return c >= 0x2500 && c <= 0x259F; }

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string RowText(const TextScreen& screen, int row) {
  std::string text;
  for (int col = 1; col <= screen.width_cols(); ++col) {
    const char32_t c = Cp437ToUnicode(screen.cell(row, col).ch);
    AppendUtf8(text, IsFrameGlyph(c) ? U' ' : c);
  }
  return Trimmed(text);
}

// Whether the pixels of a graphics screen show more than its text: a pixel lit in a
// cell that holds no character.
bool ShowsDrawing(Console& console) {
  const DisplayMode& mode = console.video().mode();
  const Bitmap& pixels = console.bitmap();
  const TextScreen& screen = console.screen();
  for (int y = 0; y < pixels.height; ++y) {
    const int row = y / mode.cell_height_px + 1;
    for (int x = 0; x < pixels.width; ++x) {
      if (pixels.At(x, y) == 0) continue;
      const int col = x / mode.cell_width_px + 1;
      // With 480 lines and 16-pixel cells, y = 400 gives row 26, below the 25-row grid: a lit
      // pixel there must be drawing, and cell() is not asked for it.
      if (row > TextScreen::kRows || col > screen.width_cols()) return true;
      const std::uint8_t ch = screen.cell(row, col).ch;
      if (ch == ' ' || ch == 0) return true;
    }
  }
  return false;
}

std::string_view WaitNote(std::string_view what) {
  if (what == "pause") return "(press Enter)";
  if (what == "answer") return "(type the answer, then press Enter)";
  if (what == "line") return "(type a line, then press Enter)";
  if (what == "viewer") return "(Up, Down, PgUp and PgDn scroll; Esc goes back)";
  return {};
}

}  // namespace

void Transcript::Add(std::vector<TranscriptLine>& out, TranscriptLine line) {
  const bool blank = line.kind == TranscriptLine::Kind::Blank;
  // A cleared screen reads as one blank line, and none before the first words.
  if (blank && (!wrote_any_ || last_blank_)) return;
  // Both flags outlast the call, so a clear that opens one wait adds nothing if the last wait
  // ended on a blank line.
  wrote_any_ = true;
  last_blank_ = blank;
  out.push_back(std::move(line));
}

void Transcript::TakeChanges(Console& console, std::vector<TranscriptLine>& out) {
  const TextScreen& screen = console.screen();
  if (screen.clear_count() != clear_count_) {
    clear_count_ = screen.clear_count();
    scroll_count_ = screen.scroll_count();
    shown_.fill({});
    typing_row_ = 0;
    drawing_told_ = false;
    Add(out, {TranscriptLine::Kind::Blank, {}});
  }
  if (const std::uint64_t scrolled = screen.scroll_count() - scroll_count_; scrolled > 0) {
    scroll_count_ = screen.scroll_count();
    const std::size_t rows = std::min<std::uint64_t>(scrolled, shown_.size());
    // Text that only moved up must not count as new: after 2 scrolls the text of row 3 is
    // remembered as row 1, and the last 2 rows start empty.
    std::move(shown_.begin() + static_cast<std::ptrdiff_t>(rows), shown_.end(), shown_.begin());
    std::fill(shown_.end() - static_cast<std::ptrdiff_t>(rows), shown_.end(), std::string());
    // The prompt moves up with the screen, from row 25 to 24 after one scroll; a result of 0 or
    // less matches no row.
    typing_row_ -= static_cast<int>(rows);
  }
  const DisplayMode& mode = console.video().mode();
  if (mode.number != mode_) {
    mode_ = mode.number;
    drawing_told_ = false;
    Add(out, {TranscriptLine::Kind::Note,
              mode.graphics() ? "(graphics screen: mode " + std::to_string(mode.number) + ", " +
                                    std::to_string(mode.width_px) + " by " +
                                    std::to_string(mode.height_px) + " pixels, " +
                                    std::to_string(mode.colors) + " colours)"
                              : std::string("(text screen)")});
  }
  if (mode.graphics() && !drawing_told_ && ShowsDrawing(console)) {
    drawing_told_ = true;
    Add(out, {TranscriptLine::Kind::Note, "(a drawing or picture is shown)"});
  }
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    std::string now = RowText(screen, row);
    std::string& before = shown_[static_cast<std::size_t>(row - 1)];
    if (now == before) continue;
    // The row the cursor was left on grows as the answer is typed after its prompt:
    // it adds only what is new.
    const bool grew = row == typing_row_ && !before.empty() && now.starts_with(before);
    // With "Name?" before and "Name? ANN" now, only "ANN" is added. A row changed in another way
    // is given whole.
    std::string added = grew ? Trimmed(now.substr(before.size())) : now;
    before = std::move(now);
    // A row that went blank gives no line but is remembered as blank, so the same text coming back
    // is told again.
    if (!added.empty()) Add(out, {TranscriptLine::Kind::Text, std::move(added)});
  }
  typing_row_ = screen.cursor_row();
}

std::vector<TranscriptLine> Transcript::AtWait(Console& console, std::string_view what) {
  std::vector<TranscriptLine> out;
  TakeChanges(console, out);
  // The lines hold just this wait's changes, so a menu that stands unchanged gets neither numbers
  // nor a note.
  if (what == "menu") MarkMenuChoices(out, 0);
  if (std::string_view note = WaitNote(what); !note.empty()) {
    Add(out, {TranscriptLine::Kind::Note, std::string(note)});
  }
  return out;
}

std::vector<TranscriptLine> Transcript::AtEnd(Console& console) {
  std::vector<TranscriptLine> out;
  TakeChanges(console, out);
  return out;
}

void MarkMenuChoices(std::vector<TranscriptLine>& lines, std::size_t first) {
  // The choices are the last run of text lines that start with a key and blanks, as
  // many blanks in each, each key once ("B  the box again"); a prompt may follow them.
  auto gap = [](const TranscriptLine& line) -> std::size_t {
    if (line.kind != TranscriptLine::Kind::Text || line.text.size() < 3 ||
        static_cast<unsigned char>(line.text[0]) >= 0x80 || line.text[1] != ' ') {
      return 0;
    }
    // For "B  the box" the first non-blank after the key is at 3, which gives 2 blanks; 0 stands
    // for no choice.
    return line.text.find_first_not_of(' ', 1) - 1;
  };
  std::size_t end = lines.size();
  while (end > first && gap(lines[end - 1]) == 0) --end;
  if (end == first) return;
  const std::size_t choice_gap = gap(lines[end - 1]);
  std::size_t start = end;
  std::string keys;
  // Walks up from the last choice; a line with another gap or a key already seen ends the run.
  while (start > first && gap(lines[start - 1]) == choice_gap &&
         keys.find(lines[start - 1].text[0]) == std::string::npos) {
    keys += lines[--start].text[0];
  }
  if (start == end) return;
  std::string listed;
  for (std::size_t i = start; i < end; ++i) {
    std::string& text = lines[i].text;
    const std::string key(1, text[0]);
    // As the first choice, "B  the box again" becomes "1. the box again (key B)".
    text = std::to_string(i - start + 1) + ". " + Trimmed(text.substr(1)) + " (key " + key + ")";
    listed += (listed.empty() ? "" : ", ") + key;
  }
  lines.push_back({TranscriptLine::Kind::Note, "(choose with a key: " + listed + ")"});
}

}  // namespace pc
