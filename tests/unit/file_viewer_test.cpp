// The file viewer: pages and the status row as the keys move through them, colour
// codes, files plain and encoded, and the inline lines up to ".END".
#include <gtest/gtest.h>

#include "runner/script/lesson_codec.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/text/file_viewer.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

const std::string kHelp = "Esc=Exit viewer, use up/down arrows, PgUp, PgDn to scroll";

// The status row with the position a page shows.
std::string StatusRow(const std::string& position) {
  return kHelp + std::string(64 - kHelp.size(), ' ') + position;
}

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

class FileViewer : public RunnerFixture {
 protected:
  // Runs ".VIE" on `line` with the keys typed; the screen of every page the viewer
  // waited on is kept in `pages_`. False when it still waited as the keys ran out.
  bool View(const std::string& line, const std::string& keys) {
    Boot(keys);
    pages_.clear();
    console().SetWaitObserver([this](std::string_view what) {
      if (what == "viewer") pages_.push_back(Screen());
    });
    state().CurrentLine = line;
    state().StatusFlag = zel::kStatusOk;
    try {
      zel::ViewCommand(state());
    } catch (const pc::InputExhausted&) {
      return false;
    }
    return true;
  }

  // Puts lines into the script buffer after the ".VIE" line, as if loaded.
  void Script(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) state().ScriptBuffer[i + 1] = lines[i];
    state().LineCount = static_cast<int>(lines.size());
    state().LastLine = state().LineCount;
    state().LineCursor = 1;
  }

  // Runs the inline form over the script lines.
  bool ViewInline(const std::vector<std::string>& lines, const std::string& keys) {
    Boot(keys);
    Script(lines);
    state().CurrentLine = ".VIE";
    try {
      zel::ViewCommand(state());
    } catch (const pc::InputExhausted&) {
      return false;
    }
    return true;
  }

  // The rows of a screen dump, 1 to 25.
  static std::string RowOf(const std::string& screen, int row) {
    ZelRun run;
    run.screen = screen;
    return run.Row(row);
  }

  std::uint8_t Attr(int row, int col) { return console().screen().cell(row, col).attr; }

  std::vector<std::string> pages_;
};

TEST_F(FileViewer, PagesThroughThirtyLines) {
  WriteDosLines(dir() / "THIRTY.TXT", Numbered(30));
  ASSERT_TRUE(View(".VIE (*thirty.txt*)", "{UP}{DOWN}{UP}{PGDN}{PGDN}{PGDN}{PGDN}{PGUP}x{ESC}"));
  // Up at the top redraws the same page; Down and PgDn stop at the last line; a key
  // that is not a paging key shows no new page.
  const int tops[] = {1, 1, 2, 1, 13, 25, 30, 30, 18};
  ASSERT_EQ(pages_.size(), std::size(tops));
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const int top = tops[i];
    SCOPED_TRACE("page with line " + std::to_string(top) + " on top");
    for (int row = 1; row <= 24; ++row) {
      const int line = top + row - 1;
      EXPECT_EQ(RowOf(pages_[i], row), line <= 30 ? "Line " + std::to_string(line) : "");
    }
    EXPECT_EQ(RowOf(pages_[i], 25), StatusRow(" " + std::to_string(top) + " / 30"));
  }
  // Esc leaves the last page with the status row blanked, in 7 on 0.
  EXPECT_EQ(Row(1), "Line 18");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(Attr(25, 1), 0x07);
  EXPECT_EQ(console().screen().attribute(), 0x07);
  EXPECT_EQ(state().StatusFlag, zel::kStatusOk);
}

TEST_F(FileViewer, StatusRowIsBlackOnGrey) {
  WriteDosLines(dir() / "A.TXT", {"one"});
  EXPECT_FALSE(View(".VIE (*A.TXT*)", ""));
  EXPECT_EQ(Row(25), StatusRow(" 1 / 1"));
  for (int col : {1, 64, 80}) EXPECT_EQ(Attr(25, col), 0x70) << col;
  EXPECT_EQ(Attr(1, 1), 0x07);
}

TEST_F(FileViewer, ColourCodesSetTheColoursForWhatFollowsOnThePage) {
  WriteDosLines(dir() / "C.TXT", {"Total: (~C14,1~)yes(~C7,0~) done", "(~C14,1~)on", "still",
                                  "a (~ b", "x(~C12~)hidden", "(~C2,4~)"});
  EXPECT_FALSE(View(".VIE (*C.TXT*)", ""));
  EXPECT_EQ(Row(1), "Total: yes done");
  EXPECT_EQ(Attr(1, 1), 0x07);
  EXPECT_EQ(Attr(1, 8), 0x1E);
  EXPECT_EQ(Attr(1, 10), 0x1E);
  EXPECT_EQ(Attr(1, 11), 0x07);
  // Colours set by a code stay for the following lines.
  EXPECT_EQ(Row(2), "on");
  EXPECT_EQ(Attr(3, 1), 0x1E);
  // Without "~)" the line is shown as written.
  EXPECT_EQ(Row(4), "a (~ b");
  // Without a comma after the code the rest of the line is not shown.
  EXPECT_EQ(Row(5), "x");
  EXPECT_EQ(Row(6), "");
  // The status row has its own colours whatever the page set.
  EXPECT_EQ(Attr(25, 1), 0x70);
}

TEST_F(FileViewer, AColourTheScreenRejectsIsARunTimeFailure) {
  WriteDosLines(dir() / "C.TXT", {"(~C40,1~)x"});
  Boot("");
  state().CurrentLine = ".VIE (*C.TXT*)";
  try {
    zel::ViewCommand(state());
    FAIL() << "no failure";
  } catch (const zel::RunFailure& failure) {
    EXPECT_EQ(failure.number(), zel::failure::kIllegalFunctionCall);
  }
}

TEST_F(FileViewer, LongLinesAreCutAtTheScreenEdge) {
  const std::string long_line = std::string(79, 'a') + "bc" + std::string(40, 'd');
  WriteDosLines(dir() / "L.TXT", {long_line, "(~C1,0~)" + std::string(85, 'e') + "(~C14,1~)", "next"});
  EXPECT_FALSE(View(".VIE (*L.TXT*)", ""));
  EXPECT_EQ(Row(1), std::string(79, 'a') + "b");
  EXPECT_EQ(Row(2), std::string(80, 'e'));
  // A code past the edge still sets the colours.
  EXPECT_EQ(Row(3), "next");
  EXPECT_EQ(Attr(3, 1), 0x1E);
}

TEST_F(FileViewer, AFileOfMoreThanFiveHundredLinesIsShownWhole) {
  WriteDosLines(dir() / "BIG.TXT", Numbered(600));
  std::string keys;
  for (int i = 0; i < 50; ++i) keys += "{PGDN}";
  EXPECT_FALSE(View(".VIE (*BIG.TXT*)", keys));
  EXPECT_EQ(Row(1), "Line 600");
  EXPECT_EQ(Row(25), StatusRow(" 600 / 600"));
}

TEST_F(FileViewer, AnEncodedFileIsShownDecodedWithoutItsHeader) {
  const std::vector<std::string> plain = {"Secret (~C14,1~)answer", "second line"};
  for (int key : {0, 77, 252}) {
    SCOPED_TRACE(key);
    std::vector<std::string> encoded = {zel::EncodedHeaderLine(key)};
    for (const auto& line : plain) encoded.push_back(*zel::EncodeLine(line, key));
    WriteDosLines(dir() / "E.TXT", encoded);
    EXPECT_FALSE(View(".VIE (*E.TXT*)", ""));
    EXPECT_EQ(Row(1), "Secret answer");
    EXPECT_EQ(Row(2), "second line");
    EXPECT_EQ(Row(25), StatusRow(" 1 / 2"));
    EXPECT_EQ(state().LineKey, 0);  // the lesson's own key is not touched
  }
}

TEST_F(FileViewer, EmptyFilesAndEmptyFirstLinesArePlain) {
  WriteFile(dir() / "EMPTY.TXT", "");
  ASSERT_TRUE(View(".VIE (*EMPTY.TXT*)", "{DOWN}{PGDN}{ESC}"));
  ASSERT_EQ(pages_.size(), 3u);
  for (const auto& page : pages_) EXPECT_EQ(RowOf(page, 25), StatusRow(" 1 / 0"));
  WriteDosLines(dir() / "GAP.TXT", {"", "after the gap"});
  EXPECT_FALSE(View(".VIE (*GAP.TXT*)", ""));
  EXPECT_EQ(Row(2), "after the gap");
  EXPECT_EQ(Row(25), StatusRow(" 1 / 2"));
}

TEST_F(FileViewer, AMissingFileIsReportedAndNothingShown) {
  WriteDosLines(dir() / "OTHER.TXT", {"x"});
  ASSERT_TRUE(View(".VIE (*Missing.txt*)", "typed{ENTER}"));
  EXPECT_TRUE(pages_.empty());
  EXPECT_EQ(Row(1), "ERROR GETTING FILE NAMED:Missing.txt Press Enter: typed");
  EXPECT_EQ(state().StatusFlag, zel::kStatusOk);
}

TEST_F(FileViewer, ViewingAFileLeavesTheUsedFileWhereItWas) {
  WriteDosLines(dir() / "USED.ZEL", {"first", "second"});
  WriteDosLines(dir() / "A.TXT", {"shown"});
  Boot("{ESC}");
  state().used_file = state().platform.OpenText("USED.ZEL");
  state().UsedFileActive = 1;
  zel::ReadUsedFileLine(state());
  state().CurrentLine = ".VIE (*A.TXT*)";
  zel::ViewCommand(state());
  EXPECT_EQ(Row(1), "shown");
  zel::ReadUsedFileLine(state());
  EXPECT_EQ(state().CurrentLine, "second");
}

TEST_F(FileViewer, InlineLinesRunToTheEndLineAsTheyStand) {
  ASSERT_TRUE(ViewInline({"one (.ANS)", ".cls C=65", "three &", "joined", ".End here", "after"},
                         "{ESC}"));
  EXPECT_EQ(Row(1), "one (.ANS)");
  EXPECT_EQ(Row(2), ".cls C=65");
  EXPECT_EQ(Row(3), "three joined");
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(state().StatusFlag, zel::kStatusOk);
  // The lesson goes on after the ".END" line.
  zel::FetchLine(state());
  EXPECT_EQ(state().CurrentLine, "after");
}

TEST_F(FileViewer, TheEndLineDoesNotFillTheScreen) {
  // The page is cleared as ".CLS" clears, but never filled.
  EXPECT_FALSE(ViewInline({"text", ".END C=65"}, ""));
  EXPECT_EQ(Row(1), "text");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(25), StatusRow(" 1 / 1"));
}

TEST_F(FileViewer, InlineLinesFailPastTheBufferOrTheScript) {
  struct Case {
    int lines;      // text lines before the ".END" line
    bool with_end;  // whether the script has one
    bool shown;
  };
  const Case cases[] = {{499, true, true}, {500, true, false}, {3, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::vector<std::string> lines = Numbered(c.lines);
    if (c.with_end) lines.push_back(".END");
    lines.push_back("after");
    // Shown, the viewer still waits when the keys run out; the error waits for Enter.
    EXPECT_EQ(ViewInline(lines, c.shown ? "" : "{ENTER}"), !c.shown);
    if (c.shown) {
      EXPECT_EQ(Row(25), StatusRow(" 1 / 499"));
      EXPECT_EQ(state().EndOfLesson, 0);
      continue;
    }
    EXPECT_EQ(state().StatusFlag, zel::kStatusFailed);
    EXPECT_EQ(Row(1), "Error in .VIEW, too many lines?");
    EXPECT_EQ(Row(2), "Press Enter:");
    EXPECT_EQ(state().EndOfLesson, c.with_end ? 0 : 1);
  }
}

TEST_F(FileViewer, ANarrowScreenGivesWayToTheTextScreen) {
  // The status row needs 80 columns; on the 40 columns of mode 1 it could not stand.
  WriteDosLines(dir() / "A.TXT", {"one"});
  Boot("");
  console().SelectMode(1);
  state().ScreenMode = 1;
  state().ScreenWidth = 40;
  state().CurrentLine = ".VIE (*A.TXT*)";
  EXPECT_THROW(zel::ViewCommand(state()), pc::InputExhausted);
  EXPECT_EQ(console().mode(), 0);
  EXPECT_EQ(state().ScreenMode, 0);
  EXPECT_EQ(state().ScreenWidth, 80);
  EXPECT_EQ(Row(1), "one");
  EXPECT_EQ(Row(25), StatusRow(" 1 / 1"));
}

TEST_F(FileViewer, InlineLinesComeFromTheUsedFileAndThenTheScript) {
  WriteDosLines(dir() / "USED.ZEL", {"from the used file"});
  Boot("{ESC}");
  Script({"from the script", ".END", "after"});
  state().used_file = state().platform.OpenText("USED.ZEL");
  state().UsedFileActive = 1;
  state().CurrentLine = ".VIE (*   *)";
  zel::ViewCommand(state());
  EXPECT_EQ(Row(1), "from the used file");
  EXPECT_EQ(Row(2), "from the script");
  EXPECT_EQ(state().UsedFileActive, 0);
}

}  // namespace
}  // namespace zeltest
