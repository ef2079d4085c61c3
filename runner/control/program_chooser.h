// The program chooser: the lesson files of the path prefix, chosen by number or name.
#pragma once

namespace zel {

struct RunnerState;

// Lets the student choose a lesson: `StatusFlag` 0 with the file in `LessonFileName`,
// or above 0 for "End" and "Edit.".
void ProgramChooser(RunnerState& s);

}  // namespace zel
