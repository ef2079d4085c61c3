// The optional configuration files read at start-up: the ALT-key assignments of
// ZELKEYS.DAT and the settings file vemoli2.INI.
#pragma once

namespace zel {

struct RunnerState;

// Fills the 47 rows of the built-in ALT-key table (names and codes of the PC's main
// block, no characters assigned).
void LoadAltKeyTable(RunnerState& s);

// Applies ZELKEYS.DAT when it exists in the current folder.
void ApplyAltKeyFile(RunnerState& s);

// Reads vemoli2.INI: the path prefix and the program chooser's colours; defaults
// when the file is missing or malformed.
void ReadSettingsFile(RunnerState& s);

// The code page of the lessons' bytes from a line "CODEPAGE=N" after the five lines of
// vemoli2.INI (the PC's runner reads five lines and never sees it), unless the command
// line chose one. Read before any other file, so that all of them are converted alike.
void ApplyCodePageSetting(RunnerState& s);

}  // namespace zel
