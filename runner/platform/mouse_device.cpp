/*
 * Passes on the pointer position and button state that the console reports at the moment of each
 * call.
 */
#include "runner/platform/mouse_device.h"

#include "console/console.h"

namespace zel {

bool MouseDevicePresent(const pc::Console& console) { return console.mouse_present(); }

MouseDeviceReading ReadMouseDevice(const pc::Console& console) {
  const pc::PointerPixels at = console.pointer_px();
  return {.x_px = at.x_px, .y_px = at.y_px, .buttons = console.mouse_buttons()};
}

}  // namespace zel
