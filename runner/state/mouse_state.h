// The mouse module's state for the whole run: what the driver keeps between calls and
// what the runner learnt about it.
#pragma once

#include <cstdint>

namespace zel {

// What the driver itself keeps between calls: whether the pointer is shown (a counter,
// shown at 0) and the limits that confine it, in driver units.
struct MouseDriverState {
  int show_count = -1;  // hidden after a reset
  int min_x = 0;
  int max_x = 639;
  int min_y = 0;
  int max_y = 199;
};

// The module's state for the whole run. A mouse found absent stays absent.
struct MouseModuleState {
  // -1 once the driver is known to be absent or a driver call returned 0 in the
  // function register.
  std::int16_t MouseChecked = 0;
  // -1 once a driver call returned a non-zero function register: a working driver.
  std::int16_t MouseReady = 0;
  // The button state of the last poll that reached the driver.
  std::int16_t last_buttons = 0;
  MouseDriverState driver;
};

}  // namespace zel
