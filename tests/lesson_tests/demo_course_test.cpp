// The demo course of examples/demo as a newcomer walks through it, with a search path
// that holds none of the system's programs: what each screen says must be true of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// The entries of a screen log: what waited, and the screen at that moment.
struct LogEntry {
  std::string what;
  std::string screen;
};

std::vector<LogEntry> Entries(const std::string& log) {
  std::vector<LogEntry> entries;
  std::size_t at = 0;
  while ((at = log.find("--- ", at)) != std::string::npos) {
    const std::size_t line_end = log.find('\n', at);
    const std::string head = log.substr(at + 4, line_end - at - 4);
    const std::size_t next = log.find("\n--- ", line_end);
    entries.push_back({head.substr(head.find(' ') + 1),
                       log.substr(line_end + 1, next == std::string::npos ? std::string::npos : next - line_end)});
    at = next == std::string::npos ? log.size() : next + 1;
  }
  return entries;
}

TEST(DemoCourse, EveryStepSaysWhatIsTrueOfIt) {
  TempDir dir;
  fs::copy(fs::path(ZEL_SOURCE_DIR) / "examples" / "demo", dir.path());
  ZelInvocation inv;
  inv.dir = dir.path();
  inv.words = {"DEMO"};
  inv.options = {"--seed=1"};
  // The welcome, the walk, the viewer paged on and left, the picture, two bank
  // questions (for this seed) and the pause after them, the quiz, the grade report, the
  // menu's end.
  inv.keys =
      "{ENTER}{WAIT 60}{ENTER}{PGDN}{ESC}{ENTER}366{ENTER}VEMOLI{ENTER}{ENTER}Paris{ENTER}linux{ENTER}"
      "5{ENTER}red,green,blue{ENTER}Beethoven{ENTER}Practice makes perfect.{ENTER}{ENTER}E{ENTER}";
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/usr/bin:/bin", 1);
  const ZelRun run = RunZel(inv);
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  const std::vector<LogEntry> entries = Entries(run.screen_log);
  bool told_of_esc = false, function_key = false, bank_response_kept = false;
  std::vector<std::string> viewer_pages;
  for (const LogEntry& entry : entries) {
    EXPECT_EQ(entry.screen.find("perfect.Well typed."), std::string::npos) << entry.screen;
    EXPECT_EQ(entry.screen.find("Press Esc at any time"), std::string::npos) << entry.screen;
    EXPECT_EQ(entry.screen.find("not found"), std::string::npos) << entry.screen;
    told_of_esc |= entry.screen.find("Press Esc at a pause") != std::string::npos;
    function_key |= entry.screen.find("F10") != std::string::npos;
    if (entry.what == "viewer") viewer_pages.push_back(entry.screen);
    // The last bank question's response is on the screen at a pause.
    bank_response_kept |= entry.what == "pause" && entry.screen.find("chosen at random") != std::string::npos &&
                          entry.screen.find("Well typed.") != std::string::npos;
  }
  EXPECT_TRUE(told_of_esc);
  EXPECT_TRUE(function_key);
  EXPECT_TRUE(bank_response_kept);
  // The viewer's text is long enough to page.
  ASSERT_EQ(viewer_pages.size(), 2u);
  EXPECT_NE(viewer_pages[0], viewer_pages[1]);
  EXPECT_NE(run.trace.find("run ZELPCX HOUSE.PCX"), std::string::npos) << run.trace;
}

}  // namespace
}  // namespace zeltest
