// zeltool encode and zeltool decode: lesson files to and from their encoded form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/exit_status.h"

namespace zeltool {

// The key zeltool encode uses when none is given. Any key from 4 on keeps the text from
// being read at a glance (though such keys cannot encode codes 252 to 255); the choice
// among them is arbitrary.
inline constexpr int kDefaultLineKey = 77;

// The part of zeltool's help that describes these commands.
std::string LessonCommandsHelp();

// Runs the command with the words that follow its name on the command line. Messages
// go to standard error.
ExitStatus RunEncode(const std::vector<std::string>& args);
ExitStatus RunDecode(const std::vector<std::string>& args);

// The key an encoded file's header line gives, read as the lesson loader reads it: the
// number from column 10 on (leading blanks skipped, reading stops at the first
// character that cannot continue it, none at all reads as 0) less the fixed offset,
// rounded to the nearest whole number, halves to even. Nothing when the key does not
// fit in the 16 bits the loader keeps it in.
std::optional<int> KeyFromHeaderLine(std::string_view header);

}  // namespace zeltool
