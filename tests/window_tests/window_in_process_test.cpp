// The window frontend in this process, on a private X server: keys pressed at the
// window arrive in the console's keyboard buffer as PC keys, the pointer's cell and the
// clicks reach the console, a started program's output ends a wait. Skips when Xvfb or
// xdotool are not installed.
#include "console/frontends/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "support/x_display.h"
#include "support/zel_run.h"

namespace pc {
namespace {

class WindowInProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = zeltest::WindowTestsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    server_ = std::make_unique<zeltest::XvfbServer>();
    ASSERT_TRUE(server_->started()) << server_->error();
    const char* old = std::getenv("DISPLAY");
    if (old) saved_display_ = old;
    setenv("DISPLAY", server_->display().c_str(), 1);
    std::string error;
    std::unique_ptr<Frontend> frontend = MakeWindowFrontend({.title = "window-test"}, error);
    ASSERT_TRUE(frontend) << error;
    console_ = std::make_unique<Console>(std::make_unique<RealClock>(), std::move(frontend));
    console_->Present();
    window_ = server_->WaitForWindow("window-test");
    ASSERT_NE(window_, 0ul);
  }
  void TearDown() override {
    console_.reset();
    if (saved_display_) {
      setenv("DISPLAY", saved_display_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  // The keys that arrive within a few seconds, until `count` have come.
  std::vector<std::string> KeysArriving(std::size_t count, double limit_s = 10) {
    std::vector<std::string> keys;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    while (keys.size() < count && std::chrono::steady_clock::now() < limit) {
      console_->Wait({.what = "pause", .timeout_s = 0.2});
      while (auto key = console_->ReadKey()) keys.push_back(*key);
    }
    return keys;
  }

  std::unique_ptr<zeltest::XvfbServer> server_;
  std::optional<std::string> saved_display_;
  std::unique_ptr<Console> console_;
  unsigned long window_ = 0;
};

TEST_F(WindowInProcess, PressedKeysArriveAsPcKeys) {
  // The screenshot of F12 goes into the current folder when the user's configuration
  // names no pictures folder.
  zeltest::TempDir folder;
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  ASSERT_TRUE(server_->Press(window_, {"a", "shift+b", "alt+q", "alt+x", "ctrl+c", "F1", "F10",
                                       "Up", "Next", "Home", "Delete", "KP_Home", "Escape", "Tab",
                                       "BackSpace", "Return", "F12", "F11"}));
  const std::vector<std::string> expected = {
      OrdinaryKey('a'), OrdinaryKey('B'), ExtendedKey(16),  ExtendedKey(45),
      OrdinaryKey(3),   ExtendedKey(59),  ExtendedKey(68),   ExtendedKey(72),  ExtendedKey(81),
      ExtendedKey(71),  ExtendedKey(83),  ExtendedKey(71),   OrdinaryKey(27),  OrdinaryKey(9),
      OrdinaryKey(8),   OrdinaryKey(13)};
  EXPECT_EQ(KeysArriving(expected.size()), expected);
  EXPECT_EQ(KeysArriving(1, 1.0), std::vector<std::string>{});  // F12 and F11 give none
  EXPECT_TRUE(std::filesystem::exists(folder / "screen001.png"));
  std::filesystem::current_path(was);
}

TEST_F(WindowInProcess, OnAFrenchKeyboardAccentsArriveInCodePage437AndAltGoesByThePlace) {
  if (!server_->SetLayout("fr")) GTEST_SKIP() << "setxkbmap cannot switch the layout";
  // é and è have keys of their own there; € has no place in the code page; the key
  // labelled Q stands where the PC's A is.
  ASSERT_TRUE(server_->Press(window_, {"eacute", "egrave", "EuroSign", "q", "alt+q", "alt+a"}));
  EXPECT_EQ(KeysArriving(5), (std::vector<std::string>{OrdinaryKey(130), OrdinaryKey(138), OrdinaryKey('q'),
                                                      ExtendedKey(30), ExtendedKey(16)}));
}

TEST_F(WindowInProcess, TheMouseIsThereAndItsPointerIsInTextCells) {
  // Text mode at twice the size in a 4:3 shape: 16 x 38.4 window pixels a cell.
  ASSERT_TRUE(server_->Click(window_, 16 * 9 + 4, 384 + 10, 1));  // column 10, row 11
  // A click that no wait watches is dropped.
  console_->Wait({.what = "pause", .watch = Watch::Keys, .timeout_s = 0.5});
  EXPECT_EQ(console_->pointer(), (PointerCell{11, 10}));
  EXPECT_FALSE(console_->TakeClick());
  ASSERT_TRUE(server_->Click(window_, 16 * 79 + 2, 38 * 24 + 20, 3));  // column 80, row 25
  WaitResult result = WaitResult::TimedOut;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (result != WaitResult::Click && std::chrono::steady_clock::now() < limit) {
    result = console_->Wait({.what = "pause", .watch = Watch::KeysAndMouse, .timeout_s = 0.5});
  }
  ASSERT_EQ(result, WaitResult::Click);
  EXPECT_EQ(console_->TakeClick(), MouseButton::Right);
  EXPECT_EQ(console_->pointer(), (PointerCell{25, 80}));
}

TEST_F(WindowInProcess, ADescriptorThatBecomesReadableEndsTheWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    [[maybe_unused]] ssize_t n = write(fds[1], "x", 1);
  });
  const double start_s = console_->clock().now_s();
  const WaitResult result = console_->Wait({.what = "program", .watch = Watch::Keys, .timeout_s = 10, .fd = fds[0]});
  const double waited_s = console_->clock().now_s() - start_s;
  writer.join();
  EXPECT_EQ(result, WaitResult::FdReady);
  EXPECT_LT(waited_s, 5);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(WindowInProcess, ATimedWaitEndsAtItsDeadline) {
  const double start_s = console_->clock().now_s();
  EXPECT_EQ(console_->Wait({.what = "wait", .timeout_s = 0.3}), WaitResult::TimedOut);
  EXPECT_GE(console_->clock().now_s() - start_s, 0.3);
}

TEST_F(WindowInProcess, ClosingTheWindowEndsTheWait) {
  ASSERT_TRUE(server_->Close(window_));
  EXPECT_THROW(
      {
        for (int i = 0; i < 50; ++i) console_->Wait({.what = "pause", .timeout_s = 0.1});
      },
      FrontendClosed);
  // And every wait after it.
  EXPECT_THROW(console_->Wait({.what = "pause", .timeout_s = 0.1}), FrontendClosed);
}

}  // namespace
}  // namespace pc
