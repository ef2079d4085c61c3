/*
 * Checks how a key script becomes a list of events, how the headless frontend hands those events
 * to a console, and what date and time a virtual clock shows. The parser tests compare whole event
 * lists. The waiting tests pass the parsed events to a frontend and read keys and clicks back
 * through the console, where ordinary keys arrive during a wait and those marked as typed ahead
 * are there from the start. Time is virtual and moves with waits, sleeps and explicit advances, so
 * exact times can be compared without real delay.
 */
#include "console/key_script.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/frontends/headless.h"

namespace pc {
namespace {

using Kind = ScriptEvent::Kind;

// Takes a string because keys such as F1 are two characters, a zero and a code. The expected
// values give the length 2 explicitly, as the zero would otherwise end the literal.
ScriptEvent K(std::string key) { return {Kind::Key, std::move(key)}; }
ScriptEvent Ahead(std::string key) { return {Kind::AheadKey, std::move(key)}; }

// A line end becomes one Enter whether it is written as LF or CR LF, and key names may be in
// either letter case. A brace is typed as {{}, while a closing brace on its own stands for itself.
TEST(KeyScript, ParsesPlainAndNamedKeys) {
  struct Case {
    const char* script;
    std::vector<ScriptEvent> events;
  } cases[] = {
      {"ab", {K("a"), K("b")}},
      {"x\ny\r\nz", {K("x"), K("\r"), K("y"), K("\r"), K("z")}},
      {"{ENTER}{esc}{BS}{TAB}", {K("\r"), K("\x1b"), K("\b"), K("\t")}},
      {"{F1}{F10}", {K(std::string("\0;", 2)), K(std::string("\0D", 2))}},
      {"{UP}{DOWN}{LEFT}{RIGHT}",
       {K(std::string("\0H", 2)), K(std::string("\0P", 2)), K(std::string("\0K", 2)),
        K(std::string("\0M", 2))}},
      {"{PGUP}{PGDN}{HOME}{END}{INS}{DEL}",
       {K(std::string("\0I", 2)), K(std::string("\0Q", 2)), K(std::string("\0G", 2)),
        K(std::string("\0O", 2)), K(std::string("\0R", 2)), K(std::string("\0S", 2))}},
      {"{ALT+A}{alt+1}", {K(std::string("\0\x1e", 2)), K(std::string("\0\x78", 2))}},
      {"{CHR 3}{CHR 255}", {K("\x03"), K("\xff")}},
      {"é£", {K("\x82"), K("\x9c")}},  // UTF-8 typed as code page 437
      {"{{}", {K("{"), K("}")}},
      {"{AHEAD}{ESC}x", {Ahead("\x1b"), K("x")}},
      {"{WAIT 2.5}{CLICK}{RCLICK}",
       {{Kind::Pause, {}, 2.5}, {Kind::LeftClick, {}}, {Kind::RightClick, {}}}},
  };
  for (const auto& c : cases) {
    KeyScriptParse parsed = ParseKeyScript(c.script);
    EXPECT_EQ(parsed.error, "") << c.script;
    EXPECT_EQ(parsed.events, c.events) << c.script;
  }
}

TEST(KeyScript, RejectsMalformedScripts) {
  // Covers unknown names, numbers out of range or missing, an unclosed brace, an {AHEAD} with no
  // key right after it, and a character that code page 437 lacks.
  for (const char* script : {"{NOPE}", "{F11}", "{CHR 256}", "{CHR x}", "{WAIT}", "{WAIT -1}",
                             "{ALT+F1}", "{ENTER", "{AHEAD}", "{AHEAD}{WAIT 1}x", "☃"}) {
    KeyScriptParse parsed = ParseKeyScript(script);
    EXPECT_NE(parsed.error, "") << script;
    // A script with an error yields no events at all, so the error text must be looked at to tell
    // it from an empty script.
    EXPECT_TRUE(parsed.events.empty()) << script;
  }
}

// The headless frontend delivers script keys to reads that wait, on a virtual clock.
class HeadlessWaits : public ::testing::Test {
 protected:
  void Start(const std::string& script) {
    auto clock = std::make_unique<VirtualClock>(2026, 12, 20, 0);
    // The plain pointers are taken before ownership moves to the console. They and the frontend's
    // reference to the clock stay valid because moving a unique_ptr leaves the object where it is.
    clock_ = clock.get();
    auto frontend = std::make_unique<HeadlessFrontend>(*clock, ParseKeyScript(script).events);
    HeadlessFrontend* headless = frontend.get();
    console_ = std::make_unique<Console>(std::move(clock), std::move(frontend));
    // Typing ahead needs the finished console, as the keys go into its buffer.
    headless->TypeAhead(*console_);
  }
  Console& console() { return *console_; }
  double now() const { return clock_->now_s(); }

 private:
  VirtualClock* clock_ = nullptr;
  std::unique_ptr<Console> console_;
};

TEST_F(HeadlessWaits, AheadKeysAreInTheBufferAtOnceOthersOnlyForAWait) {
  Start("{AHEAD}{ESC}a");
  EXPECT_EQ(console().ReadKey(), "\x1b");
  EXPECT_EQ(console().ReadKey(), std::nullopt);  // "a" waits for a read that waits
  EXPECT_EQ(console().Wait({.what = "pause"}), WaitResult::KeyReady);
  EXPECT_EQ(console().ReadKey(), "a");
  // With the script used up and no timeout, nothing could end this wait, so it throws instead of
  // hanging.
  EXPECT_THROW(console().Wait({.what = "pause"}), InputExhausted);
}

TEST_F(HeadlessWaits, AScriptPauseLetsATimedWaitRunOut) {
  Start("{WAIT 10}x");
  EXPECT_EQ(console().Wait({.what = "wait", .timeout_s = 2.0}), WaitResult::TimedOut);
  EXPECT_DOUBLE_EQ(now(), 2.0);
  // The pause began with the first wait, which used 2 of its 10 seconds; this wait passes the
  // other 8.
  EXPECT_EQ(console().Wait({.what = "pause"}), WaitResult::KeyReady);
  EXPECT_DOUBLE_EQ(now(), 10.0);  // the key arrived ten seconds after the pause began
}

TEST_F(HeadlessWaits, AKeyEndsATimedWaitEarlyAndStaysInTheBuffer) {
  Start("x");
  // The key is due at once, so none of the five seconds pass. The wait reports the key without
  // taking it.
  EXPECT_EQ(console().Wait({.what = "wait", .timeout_s = 5.0}), WaitResult::KeyReady);
  EXPECT_DOUBLE_EQ(now(), 0.0);
  EXPECT_EQ(console().ReadKey(), "x");
}

TEST_F(HeadlessWaits, ClicksReachOnlyWaitsThatWatchTheMouse) {
  Start("{CLICK}a{RCLICK}");
  EXPECT_EQ(console().Wait({.what = "pause"}), WaitResult::KeyReady);  // the click is dropped
  EXPECT_EQ(console().ReadKey(), "a");
  // The earlier click is gone, so the one reported here is the right click after the "a".
  EXPECT_EQ(console().Wait({.what = "pause", .watch = Watch::KeysAndMouse}), WaitResult::Click);
  EXPECT_EQ(console().TakeClick(), MouseButton::Right);
}

TEST_F(HeadlessWaits, SleepPassesVirtualTimeWithoutTakingKeys) {
  Start("k");
  // A sleep is no wait for input, so the "k" stays in the script.
  console().Sleep(3.5);
  EXPECT_DOUBLE_EQ(now(), 3.5);
  EXPECT_EQ(console().ReadKey(), std::nullopt);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST(VirtualClockText, ShowsTheSecondItWasSetTo) {
  VirtualClock clock(2026, 12, 31, 14 * 3600 + 5 * 60 + 9);
  EXPECT_EQ(clock.TimeText(), "14:05:09");
  EXPECT_EQ(clock.DateText(), "12-31-2026");
  // Ten hours after 14:05:09 is 24:05:09, which turns the day, the month and the year.
  clock.Advance(10 * 3600);  // past midnight: the next day
  EXPECT_EQ(clock.TimeText(), "00:05:09");
  EXPECT_EQ(clock.DateText(), "01-01-2027");
  EXPECT_LE(clock.SecondsSinceMidnight(), 309.0);  // the timer reads in whole ticks
  // Five minutes and nine seconds are 309 seconds; a tick is about 0.055 seconds, so rounding down
  // stays above 308.9.
  EXPECT_GT(clock.SecondsSinceMidnight(), 308.9);
}

}  // namespace
}  // namespace pc
