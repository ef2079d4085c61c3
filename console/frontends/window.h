// The window frontend: the console in a window on the desktop, pixel for pixel. The text
// screen is drawn with the PC's font (blinking text and the underline cursor blink as on
// the PC), every graphics mode at its resolution in its palette, all at a whole factor
// of the display's pixels in the shape of a 4:3 monitor or with square pixels. Keys,
// the mouse pointer and its buttons go to the console; the speaker sounds through the
// audio device.
//
// The window library is loaded with dlopen when a window is opened, as the speaker
// loads it for the first tone: a program that runs in the terminal or headless never
// loads it, and the programs need no window library to start. Its types and calls stay
// in window.cpp.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "console/frontends/window_layout.h"

namespace pc {

struct WindowOptions {
  // The whole factor the display's pixels are drawn at, lowered as far as needed for
  // the window to fit the desktop.
  int scale = 2;
  PixelAspect aspect = PixelAspect::Monitor4x3;
  std::string title = "VEMOLI";
};

// True when the environment names a desktop to open a window on (DISPLAY or
// WAYLAND_DISPLAY).
bool WindowDisplayAvailable();

// Opens the window. On failure returns nothing and says why in one phrase.
std::unique_ptr<Frontend> MakeWindowFrontend(const WindowOptions& options, std::string& error);

}  // namespace pc
