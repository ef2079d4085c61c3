// The mouse driver as the runner calls it: the module through which all contact with
// the mouse goes. It finds out whether a pointing device is there and, when none is,
// makes every operation quietly do nothing. Its operations work in text cells, row and
// column from 1, at 8 driver units per cell.
//
// The PC's mouse driver is our own small code here: the functions reset (0), show (1),
// hide (2), read position and buttons (3), horizontal limits (7) and vertical limits
// (8), acting on the console's mouse device (console/console.h). The device's presence
// stands for the driver's interrupt vector: absent, it counts as no driver installed.
#pragma once

#include <cstdint>

#include "runner/state/mouse_state.h"

namespace pc {
class Console;
}

namespace zel {

struct RunnerState;

// Results to callers: true is -1, false is 0.
inline constexpr std::int16_t kMouseTrue = -1;
inline constexpr std::int16_t kMouseFalse = 0;

// The driver's function numbers.
enum class MouseFunction : std::int16_t {
  Reset = 0,
  Show = 1,
  Hide = 2,
  Poll = 3,
  HorizontalLimits = 7,
  VerticalLimits = 8,
};

// The four registers of a driver call, in and out.
struct MouseRegisters {
  std::int16_t function = 0;
  std::int16_t b = 0;
  std::int16_t c = 0;
  std::int16_t d = 0;
  friend bool operator==(const MouseRegisters&, const MouseRegisters&) = default;
};

// Button state from the driver.
inline constexpr std::int16_t kLeftButtonBit = 1;
inline constexpr std::int16_t kRightButtonBit = 2;

// Calls the driver with the four registers and hands them back as the driver left
// them. While `MouseChecked` is 0 each call first looks for the device; an absent one
// sets `MouseChecked` and the call does nothing. Once known absent, calls are skipped
// and the registers stay as they were.
void MouseDriverCall(MouseModuleState& state, pc::Console& console, MouseRegisters& regs);

// The pointer as a poll reports it: row and column from 1, buttons -1 when held.
// In and out: when no driver answers, row and column are the caller's own values put
// through the same conversion.
struct MouseReport {
  int row = 1;
  int col = 1;
  std::int16_t left = kMouseFalse;
  std::int16_t right = kMouseFalse;
};

// Driver units to a cell number: unit / 8 + 1, rounded to the nearest integer with a
// half going to the even neighbour.
int MouseUnitsToCell(int units);
// A cell number to driver units: (cell - 1) * 8.
int MouseCellToUnits(int cell);

// The operations the runner calls, on the run's module state and its console.
void MouseReset(RunnerState& s);
void MouseShow(RunnerState& s);
void MouseHide(RunnerState& s);
void MousePoll(RunnerState& s, MouseReport& report);
// Confines the pointer to rows and columns of the text screen.
void MouseWindow(RunnerState& s, int top_row, int bottom_row, int left_col, int right_col);

// The same on an explicit module state, for callers that keep their own.
void MouseReset(MouseModuleState& state, pc::Console& console);
void MouseShow(MouseModuleState& state, pc::Console& console);
void MouseHide(MouseModuleState& state, pc::Console& console);
void MousePoll(MouseModuleState& state, pc::Console& console, MouseReport& report);
void MouseWindow(MouseModuleState& state, pc::Console& console, int top_row, int bottom_row,
                 int left_col, int right_col);

}  // namespace zel
