// ".PCX": a picture shown by the picture program zelpcx, started through the command
// interpreter with the display type of the screen mode, the picture's name and its
// position; the runner waits until it has ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

struct RunnerState;

// Reads `CurrentLine`; sets `PcxDisplayType` and replaces `CurrentLine` by the text
// after its first blank.
void PcxCommand(RunnerState& s);

// The picture file a ".PCX" line names: the word after its first blank, ".PCX" added
// when it has no extension; nothing when the line has no blank.
std::optional<std::string> PcxFileNameOf(std::string_view line);

}  // namespace zel
