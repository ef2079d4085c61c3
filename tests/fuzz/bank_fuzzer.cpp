// A question bank: its index file and its text file, read record by record and opened
// by "@QBA" with every question asked.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "fuzz_harness.h"
#include "runner/core/failure.h"
#include "runner/platform/record_files.h"
#include "runner/questions/question_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelfuzz::FreshFolder();
  const std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 2);
  zelfuzz::WriteFile("BANK.QD3", parts[0]);
  // An empty second part writes no text file, so banks without one are tried as well; text then
  // stays null if opening fails.
  if (!parts[1].empty()) zelfuzz::WriteFile("BANK.QDR", parts[1]);
  try {
    auto index = zel::RecordFile::Open("BANK.QD3", zel::DriveMap{}, zel::kBankIndexRecordBytes);
    std::unique_ptr<zel::RecordFile> text;
    try {
      text = zel::RecordFile::Open("BANK.QDR", zel::DriveMap{}, zel::kBankTextRecordBytes);
    } catch (const zel::RunFailure&) {
    }
    // The range runs past both ends: a bank size of 5 gives questions -1 to 7, while a huge or
    // unreadable size gives at most 42 or 2 as the last, which bounds the time per input.
    const int last = std::min(zel::ReadBankSize(*index).value_or(0), 40) + 2;
    for (int q = -1; q <= last; ++q) {
      auto lines = zel::ReadBankQuestionLines(*index, text.get(), q, static_cast<char>(254), zel::kMaxBankLines);
      if (lines && lines->size() > static_cast<std::size_t>(zel::kMaxBankLines)) std::abort();
    }
  } catch (const zel::RunFailure&) {
  }
  zelfuzz::Runner runner("{ENTER}");
  zel::RunnerState& s = runner.state();
  s.CurrentLine = "@QBA =BANK PICK(ALL) RAND";
  try {
    zel::OpenQuestionBank(s);
    if (s.BankSequenceActive == 1) {
      // abort() is what makes libFuzzer record the input, here when more questions are picked than
      // the list holds.
      if (s.bank.PickCount > static_cast<int>(s.bank.PickList.size())) std::abort();
      for (int q = 0; q < std::min(s.bank.PickCount, 40); ++q) zel::LoadBankQuestion(s);
    }
  } catch (const zel::RunFailure&) {
  } catch (const pc::InputExhausted&) {
  }
  return 0;
}
