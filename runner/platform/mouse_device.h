// The console's mouse device as the mouse driver reads it.
#pragma once

namespace pc {
class Console;
}

namespace zel {

// Where the pointer stands, in the driver's pixels, and the buttons held now (bit 0
// left, bit 1 right).
struct MouseDeviceReading {
  int x_px = 0;
  int y_px = 0;
  int buttons = 0;
};

// Whether a pointing device is there; absent, it counts as no driver installed.
bool MouseDevicePresent(const pc::Console& console);

MouseDeviceReading ReadMouseDevice(const pc::Console& console);

}  // namespace zel
