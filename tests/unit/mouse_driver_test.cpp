#include "runner/mouse/mouse_driver.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/console.h"
#include "console/frontends/headless.h"

namespace zel {
namespace {

// A console with a mouse device and nothing else of the runner.
class MouseDriverTest : public testing::Test {
 protected:
  MouseDriverTest() {
    auto clock = std::make_unique<pc::VirtualClock>();
    auto frontend = std::make_unique<pc::HeadlessFrontend>(*clock, std::vector<pc::ScriptEvent>{});
    console_ = std::make_unique<pc::Console>(std::move(clock), std::move(frontend));
  }
  void WithMouse() { console_->SetMousePresent(true); }
  MouseRegisters Call(std::int16_t function, std::int16_t b = 0, std::int16_t c = 0,
                      std::int16_t d = 0) {
    MouseRegisters regs{function, b, c, d};
    MouseDriverCall(state_, *console_, regs);
    return regs;
  }
  MouseReport Poll(MouseReport report = {}) {
    MousePoll(state_, *console_, report);
    return report;
  }

  std::unique_ptr<pc::Console> console_;
  MouseModuleState state_;
};

TEST_F(MouseDriverTest, WithoutADeviceTheFirstCallMarksItAbsentAndLaterCallsAreSkipped) {
  const MouseRegisters reset = Call(0, 5, 6, 7);
  EXPECT_EQ(state_.MouseChecked, -1);
  EXPECT_EQ(state_.MouseReady, 0);
  EXPECT_EQ(reset, (MouseRegisters{0, 5, 6, 7}));  // the driver was not called

  // A mouse found absent stays absent, even when one turns up later.
  WithMouse();
  EXPECT_EQ(Call(3, 1, 2, 3), (MouseRegisters{3, 1, 2, 3}));
  EXPECT_EQ(Call(0), (MouseRegisters{0, 0, 0, 0}));
  EXPECT_EQ(state_.MouseChecked, -1);
  EXPECT_EQ(state_.MouseReady, 0);
}

TEST_F(MouseDriverTest, AResetThatFindsAMouseMakesTheDriverReady) {
  WithMouse();
  const MouseRegisters reset = Call(0);
  EXPECT_EQ(reset.function, -1);
  EXPECT_EQ(reset.b, 2);  // two buttons
  EXPECT_EQ(state_.MouseChecked, 0);
  EXPECT_EQ(state_.MouseReady, -1);
  // The next call looks for the device again.
  console_->SetMousePresent(false);
  Call(1);
  EXPECT_EQ(state_.MouseChecked, -1);
  EXPECT_EQ(state_.MouseReady, 0);
}

TEST_F(MouseDriverTest, TheFourStatesDecideWhetherTheDriverIsCalled) {
  struct Case {
    std::int16_t checked, ready;
    bool present;
    std::int16_t want_checked, want_ready;
    bool driver_called;
  };
  const Case cases[] = {
      {0, 0, true, 0, -1, true},       // nothing known: check, call, answered
      {0, 0, false, -1, 0, false},     // nothing known, no device: absent
      {0, -1, true, 0, -1, true},      // answered before: check again, call
      {0, -1, false, -1, 0, false},    // answered before, device gone
      {-1, -1, true, -1, -1, true},    // a later reset found nothing: called unchecked
      {-1, -1, false, -1, -1, true},   // ... even without the device
      {-1, 0, true, -1, 0, false},     // no driver: skipped
      {-1, 0, false, -1, 0, false},
  };
  for (const Case& c : cases) {
    state_ = {};
    state_.MouseChecked = c.checked;
    state_.MouseReady = c.ready;
    console_->SetMousePresent(c.present);
    console_->SetPointerPixels({16, 24});
    // A poll hands back the pointer when the driver is called; the registers stay
    // as they were when it is not.
    const MouseRegisters out = Call(3, 0, 100, 100);
    EXPECT_EQ(state_.MouseChecked, c.want_checked) << c.checked << "/" << c.ready << " " << c.present;
    EXPECT_EQ(state_.MouseReady, c.want_ready) << c.checked << "/" << c.ready << " " << c.present;
    EXPECT_EQ(out.c == 16 && out.d == 24, c.driver_called) << c.checked << "/" << c.ready << " " << c.present;
  }
}

TEST(MouseConversion, UnitsToCellsRoundHalvesToEven) {
  struct Case {
    int units;
    int cell;
  };
  const Case cases[] = {
      {0, 1},    {3, 1},    {4, 2},     // 1.5 goes to 2
      {5, 2},    {8, 2},    {11, 2},   {12, 2},  // 2.5 goes to 2
      {13, 3},   {20, 4},   {28, 4},   // 4.5 goes to 4
      {192, 25}, {632, 80}, {376, 48}, {636, 80},  // 80.5 goes to 80
      {-4, 0},   {-12, 0},  {-8, 0},   {-20, -2},
  };
  for (const Case& c : cases) EXPECT_EQ(MouseUnitsToCell(c.units), c.cell) << c.units;
  EXPECT_EQ(MouseCellToUnits(1), 0);
  EXPECT_EQ(MouseCellToUnits(80), 632);
  EXPECT_EQ(MouseCellToUnits(48), 376);
}

TEST_F(MouseDriverTest, APointerAt632And192IsRow25Column80) {
  WithMouse();
  MouseReset(state_, *console_);
  MouseWindow(state_, *console_, 1, 48, 1, 80);
  console_->SetPointerPixels({632, 192});
  const MouseReport report = Poll();
  EXPECT_EQ(report.row, 25);
  EXPECT_EQ(report.col, 80);
  EXPECT_EQ(report.left, 0);
  EXPECT_EQ(report.right, 0);
}

TEST_F(MouseDriverTest, TheWindowOfTheTextScreenGivesItsLimitsInDriverUnits) {
  WithMouse();
  MouseReset(state_, *console_);
  MouseWindow(state_, *console_, 1, 48, 1, 80);
  EXPECT_EQ(state_.driver.min_x, 0);
  EXPECT_EQ(state_.driver.max_x, 632);
  EXPECT_EQ(state_.driver.min_y, 0);
  EXPECT_EQ(state_.driver.max_y, 376);
  // The pointer stays inside them.
  console_->SetPointerPixels({700, 500});
  const MouseReport far = Poll();
  EXPECT_EQ(far.col, 80);
  EXPECT_EQ(far.row, 48);
  MouseWindow(state_, *console_, 3, 5, 10, 20);
  console_->SetPointerPixels({0, 0});
  const MouseReport near = Poll();
  EXPECT_EQ(near.row, 3);
  EXPECT_EQ(near.col, 10);
}

TEST_F(MouseDriverTest, ButtonsAsTrueAndFalse) {
  WithMouse();
  MouseReset(state_, *console_);
  struct Case {
    int held;
    std::int16_t left, right;
  };
  const Case cases[] = {
      {0, 0, 0},
      {pc::kLeftButtonHeld, -1, 0},
      {pc::kRightButtonHeld, 0, -1},
      {pc::kLeftButtonHeld | pc::kRightButtonHeld, -1, -1},
  };
  for (const Case& c : cases) {
    console_->SetMouseButtons(c.held);
    const MouseReport report = Poll();
    EXPECT_EQ(report.left, c.left) << c.held;
    EXPECT_EQ(report.right, c.right) << c.held;
  }
}

TEST_F(MouseDriverTest, WithoutADriverAPollConvertsTheCallersValuesAndKeepsTheLastButtons) {
  // No poll yet: no buttons.
  MouseReport report{.row = 16, .col = 632, .left = -1, .right = -1};
  report = Poll(report);
  EXPECT_EQ(report.row, 3);   // 16 / 8 + 1
  EXPECT_EQ(report.col, 80);  // 632 / 8 + 1
  EXPECT_EQ(report.left, 0);
  EXPECT_EQ(report.right, 0);

  // Buttons seen by the last poll that reached the driver stay.
  MouseModuleState held;
  held.MouseReady = -1;
  console_->SetMousePresent(true);
  console_->SetMouseButtons(pc::kLeftButtonHeld | pc::kRightButtonHeld);
  MouseReport first;
  MousePoll(held, *console_, first);
  console_->SetMousePresent(false);
  console_->SetMouseButtons(0);
  MouseReport second;
  MousePoll(held, *console_, second);
  EXPECT_EQ(held.MouseChecked, -1);
  EXPECT_EQ(second.left, -1);
  EXPECT_EQ(second.right, -1);
}

TEST_F(MouseDriverTest, ShowAndHideCountAsTheDriverDoes) {
  WithMouse();
  MouseReset(state_, *console_);
  EXPECT_EQ(state_.driver.show_count, -1);  // hidden after a reset
  MouseShow(state_, *console_);
  MouseShow(state_, *console_);
  EXPECT_EQ(state_.driver.show_count, 0);  // shown; a second show adds nothing
  MouseHide(state_, *console_);
  MouseHide(state_, *console_);
  EXPECT_EQ(state_.driver.show_count, -2);
  MouseReset(state_, *console_);
  EXPECT_EQ(state_.driver.show_count, -1);
}

TEST(MouseDevice, CellsAndPixelsOfThePointer) {
  auto clock = std::make_unique<pc::VirtualClock>();
  auto frontend = std::make_unique<pc::HeadlessFrontend>(*clock, std::vector<pc::ScriptEvent>{});
  pc::Console console(std::move(clock), std::move(frontend));
  console.SetPointer({25, 80});
  EXPECT_EQ(console.pointer_px(), (pc::PointerPixels{632, 192}));
  console.SetPointerPixels({15, 7});
  EXPECT_EQ(console.pointer(), (pc::PointerCell{1, 2}));
}

}  // namespace
}  // namespace zel
