// The terminal frontend writes the Unicode characters of the lesson's code page: a
// tmux pane shows them as a person would see them.
#include <gtest/gtest.h>

#include <string>

#include "support/tmux_pane.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

TEST(CodePageTerminal, ShowsTheCharactersOfTheCodePage) {
  ASSERT_TRUE(TmuxInstalled()) << "tmux is not installed (scripts/install-deps.sh)";
  struct Case {
    int code_page;
    std::string lesson_line;
    std::string shown;
  };
  const Case cases[] = {
      {850, "Caf\x82 \xB5rbol \xD0", "Café Árbol ð"},
      {866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0", "Привет мир"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TempDir dir;
    WriteDosLines(dir / "LESSON.ZEL", {c.lesson_line, ".PAU"});
    TmuxPane pane(dir.path(), dir.path());
    ASSERT_TRUE(pane.started()) << pane.start_error();
    ASSERT_TRUE(pane.WaitFor("$")) << pane.Screen();
    pane.Type(std::string("clear; ") + ZEL_BINARY + " --frontend=terminal --codepage=" +
              std::to_string(c.code_page) + " LESSON; echo END-$?");
    pane.Press("Enter");
    ASSERT_TRUE(pane.WaitFor("Press Enter:")) << pane.Screen();
    EXPECT_EQ(pane.Row(1), c.shown);
    pane.Press("Enter");
    EXPECT_TRUE(pane.WaitFor("END-0")) << pane.Screen();
  }
}

}  // namespace
}  // namespace zeltest
