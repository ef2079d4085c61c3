// The program chooser: the lesson files of the path prefix, chosen by number or name.
#pragma once

namespace zel {

struct RunnerState;

// Lets the student choose a lesson: `StatusFlag` 0 with the file in `LessonFileName`,
// 1 for "End" and 2 for "Edit.". Leaves the screen cleared in the chooser colours of
// the settings file, in text mode 0 with 80 columns.
void ProgramChooser(RunnerState& s);

}  // namespace zel
