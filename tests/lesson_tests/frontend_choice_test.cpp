// Which frontend zel runs in when none that shows the lesson can be had: a display that
// does not answer, no terminal, no key script. Each run is in a session without a
// controlling terminal, as under a service or a CI job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/zel_run.h"

namespace zeltest {
namespace {

// A display number no X server of the tests answers on.
constexpr const char* kDeadDisplay = ":4243";

class FrontendChoice : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DISPLAY", kDeadDisplay, 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }

  ZelRun Run(const std::vector<std::string>& lesson, const std::string& frontend) {
    WriteDosLines(dir_ / "LESSON.ZEL", lesson);
    ZelInvocation inv;
    inv.dir = dir_.path();
    inv.words = {"LESSON"};
    inv.options = {"--frontend=" + frontend};
    return RunZel(inv);
  }

  TempDir dir_;
};

TEST_F(FrontendChoice, AWindowAskedForThatCannotOpenEndsTheRun) {
  const ZelRun run = Run({"Hello"}, "window");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderr_text.find("zel: no window: cannot open the display"), std::string::npos)
      << run.stderr_text;
}

TEST_F(FrontendChoice, AutoSaysWhyThereIsNoWindowAndGoesOn) {
  const ZelRun run = Run({"Hello"}, "auto");
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("zel: no window: cannot open the display"), std::string::npos)
      << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("; running in headless\n"), std::string::npos) << run.stderr_text;
}

TEST_F(FrontendChoice, AWaitWithNeitherTerminalNorKeyScriptIsNamedInOneLine) {
  ::unsetenv("DISPLAY");
  const ZelRun run = Run({"Hello", ".PAU"}, "auto");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.stderr_text,
            "zel: the lesson waits for the student (pause), but there is no terminal or window to "
            "type in and no key script (--keys)\n");
}

}  // namespace
}  // namespace zeltest
