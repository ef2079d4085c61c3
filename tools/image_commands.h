// zeltool image: pictures to and from the image files that ".GET" and ".LOA" read.
#pragma once

#include <string>
#include <vector>

#include "tools/exit_status.h"

namespace zeltool {

// The part of zeltool's help that describes this command.
std::string ImageCommandsHelp();

// "image to-img --mode=N IN OUT" (a PNG or PPM picture to an image file, each pixel
// the nearest colour of the mode's palette) and "image to-png --mode=N IN OUT".
ExitStatus RunImage(const std::vector<std::string>& args);

}  // namespace zeltool
