// Writing all of a buffer to a descriptor.
#pragma once

#include <string_view>

namespace pc {

// Writes all of `data`, again after an interruption and, on a descriptor that cannot take
// more at once, once it can. False when the descriptor fails (the reader has gone away).
bool WriteAll(int fd, std::string_view data);

}  // namespace pc
