/*
 * Turns mouse operations in text cells into four-register driver calls and carries those calls out
 * on the console's mouse device. An operation fills the registers, MouseDriverCall decides whether
 * a device is there to answer, and CallDriver does the work on the limits and show count kept in
 * the module state. A skipped call leaves the registers alone, so a poll gets back what it put in.
 * The overloads taking a RunnerState pass on the run's own module state and console.
 */
#include "runner/mouse/mouse_driver.h"

#include <algorithm>

#include "runner/platform/mouse_device.h"
#include "runner/state/runner_state.h"

namespace zel {
namespace {

// Driver units per text cell, across and down.
constexpr int kUnitsPerCell = 8;
// The driver's answer to a reset that found a mouse, and the buttons it reports.
constexpr std::int16_t kResetFoundMouse = -1;
constexpr std::int16_t kButtonCount = 2;

// The driver behind the interrupt, acting on the console's mouse device.
void CallDriver(MouseDriverState& driver, pc::Console& console, MouseRegisters& regs) {
  switch (static_cast<MouseFunction>(regs.function)) {
    case MouseFunction::Reset:
      // Function 0 is the answer "no mouse", which MouseDriverCall looks for after the call; the
      // other registers stay as they came.
      if (!MouseDevicePresent(console)) {
        regs.function = 0;
        return;
      }
      // A reset also drops the limits and the show count set before, so a window has to be set
      // again after it.
      driver = MouseDriverState{};
      regs.function = kResetFoundMouse;
      regs.b = kButtonCount;
      return;
    case MouseFunction::Show:
      // Hides add up and each needs its own show: two hides take the count from 0 to -2, and two
      // shows bring it back. A show at 0 changes nothing, so shows cannot be saved up.
      if (driver.show_count < 0) ++driver.show_count;
      return;
    case MouseFunction::Hide:
      --driver.show_count;
      return;
    case MouseFunction::Poll: {
      const MouseDeviceReading at = ReadMouseDevice(console);
      regs.b = static_cast<std::int16_t>(at.buttons & (kLeftButtonBit | kRightButtonBit));
      // std::clamp needs min <= max, which the two limit functions keep by sorting their
      // arguments.
      regs.c = static_cast<std::int16_t>(std::clamp(at.x_px, driver.min_x, driver.max_x));
      regs.d = static_cast<std::int16_t>(std::clamp(at.y_px, driver.min_y, driver.max_y));
      return;
    }
    case MouseFunction::HorizontalLimits:
      driver.min_x = std::min(regs.c, regs.d);
      driver.max_x = std::max(regs.c, regs.d);
      return;
    case MouseFunction::VerticalLimits:
      driver.min_y = std::min(regs.c, regs.d);
      driver.max_y = std::max(regs.c, regs.d);
      return;
  }
  // Functions this driver does not have leave the registers as they are.
}

// For operations that need no answer: the registers are local and their final values are dropped.
void Call(MouseModuleState& state, pc::Console& console, MouseFunction function,
          std::int16_t b = 0, std::int16_t c = 0, std::int16_t d = 0) {
  MouseRegisters regs{static_cast<std::int16_t>(function), b, c, d};
  MouseDriverCall(state, console, regs);
}

}  // namespace

void MouseDriverCall(MouseModuleState& state, pc::Console& console, MouseRegisters& regs) {
  if (state.MouseChecked == 0 && !MouseDevicePresent(console)) {
    // No pointing device: as a driver vector of zero, or one pointing at a bare return.
    state.MouseReady = 0;
    // Nothing in this function sets `MouseChecked` back to 0, so a device that turns up later
    // stays unused with this state.
    state.MouseChecked = -1;
    return;
  }
  if (state.MouseReady == 0 && state.MouseChecked == -1) return;
  CallDriver(state.driver, console, regs);
  if (state.MouseChecked == 0) {
    // Only a reset without a mouse hands back 0 here; a successful one gives -1 and the other
    // functions keep their own nonzero number. `MouseChecked` stays 0 after success, so the next
    // call looks for the device again.
    if (regs.function != 0) {
      state.MouseReady = -1;
    } else {
      state.MouseChecked = -1;  // a reset that found no mouse
    }
  }
}

int MouseUnitsToCell(int units) {
  // units / 8 + 1 = (units + 8) / 8, rounded to nearest with halves to even.
  const int n = units + kUnitsPerCell;
  int q = n / kUnitsPerCell;
  int r = n % kUnitsPerCell;
  if (r < 0) {  // floor division for values below zero
    r += kUnitsPerCell;
    --q;
  }
  const int half = kUnitsPerCell / 2;
  // Units 4 give n = 12, q = 1, r = 4: a half with q odd, so cell 2. Units 12 give q = 2, r = 4,
  // and q stays 2. The test is != 0 because -1 % 2 is -1.
  if (r > half || (r == half && q % 2 != 0)) ++q;
  return q;
}

int MouseCellToUnits(int cell) { return (cell - 1) * kUnitsPerCell; }

void MouseReset(MouseModuleState& state, pc::Console& console) { Call(state, console, MouseFunction::Reset); }
void MouseShow(MouseModuleState& state, pc::Console& console) { Call(state, console, MouseFunction::Show); }
void MouseHide(MouseModuleState& state, pc::Console& console) { Call(state, console, MouseFunction::Hide); }

void MousePoll(MouseModuleState& state, pc::Console& console, MouseReport& report) {
  // The registers start with the last buttons and the caller's position, which is what comes back
  // if the call is skipped. Column 40 then becomes (40 + 8) / 8 = 6.
  MouseRegisters regs{static_cast<std::int16_t>(MouseFunction::Poll), state.last_buttons,
                      static_cast<std::int16_t>(report.col), static_cast<std::int16_t>(report.row)};
  MouseDriverCall(state, console, regs);
  state.last_buttons = regs.b;
  report.row = MouseUnitsToCell(regs.d);
  report.col = MouseUnitsToCell(regs.c);
  report.left = (regs.b & kLeftButtonBit) ? kMouseTrue : kMouseFalse;
  report.right = (regs.b & kRightButtonBit) ? kMouseTrue : kMouseFalse;
}

void MouseWindow(MouseModuleState& state, pc::Console& console, int top_row, int bottom_row,
                 int left_col, int right_col) {
  // Columns 1 to 80 become units 0 to 632. A poll at pixel 639 is thus held to 632, cell 80;
  // unheld it would round up to 81.
  Call(state, console, MouseFunction::HorizontalLimits, 0,
       static_cast<std::int16_t>(MouseCellToUnits(left_col)),
       static_cast<std::int16_t>(MouseCellToUnits(right_col)));
  Call(state, console, MouseFunction::VerticalLimits, 0,
       static_cast<std::int16_t>(MouseCellToUnits(top_row)),
       static_cast<std::int16_t>(MouseCellToUnits(bottom_row)));
}

void MouseReset(RunnerState& s) { MouseReset(s.mouse, s.console); }
void MouseShow(RunnerState& s) { MouseShow(s.mouse, s.console); }
void MouseHide(RunnerState& s) { MouseHide(s.mouse, s.console); }
void MousePoll(RunnerState& s, MouseReport& report) { MousePoll(s.mouse, s.console, report); }
void MouseWindow(RunnerState& s, int top_row, int bottom_row, int left_col, int right_col) {
  MouseWindow(s.mouse, s.console, top_row, bottom_row, left_col, right_col);
}

}  // namespace zel
