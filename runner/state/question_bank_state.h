// The question bank's state for the whole run.
#pragma once

#include <memory>
#include <vector>

#include "runner/platform/record_files.h"

namespace zel {

// The open bank and the questions chosen from it. The files stay open from one "@QBA"
// to the next, which closes and reopens them.
struct QuestionBankState {
  std::unique_ptr<RecordFile> index_file;  // NAME.QD3
  std::unique_ptr<RecordFile> text_file;   // NAME.QDR; none when it cannot be opened
  int BankSize = 0;
  // Question numbers in asking order; the first `PickCount` are asked. The number of
  // picks already asked is the runner's `question_bank_index`.
  std::vector<int> PickList;
  int PickCount = 0;
};

}  // namespace zel
