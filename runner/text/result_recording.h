// Result records appended by ".REC" to the result file.
#pragma once

namespace zel {

struct RunnerState;

// The result file a ".REC" line without "FILE=" appends to, in the current folder.
inline constexpr const char* kDefaultResultFile = "ZEL-OUT.FIL";

// ".REC": appends the line's literal parameter, inline codes replaced, to the result
// file, with the time of day when "FILE=" and "TIME" ask for it. The file is closed
// again before the command returns. A file that cannot be opened or written is a
// run-time failure.
void RecordCommand(RunnerState& s);

}  // namespace zel
