// Result records appended by ".REC".
#pragma once

namespace zel {

struct RunnerState;

// ".REC": appends a record to the result file.
void RecordCommand(RunnerState& s);

}  // namespace zel
