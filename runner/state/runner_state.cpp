/*
 * Drops the open files; clearing `UsedFileActive` sends line taking back to the script buffer.
 */
#include "runner/state/runner_state.h"

namespace zel {

void CloseAllFiles(RunnerState& s) {
  s.lesson_file.reset();
  s.used_file.reset();
  s.UsedFileActive = 0;
  s.ResultFile.reset();
  s.bank.index_file.reset();
  s.bank.text_file.reset();
}

}  // namespace zel
