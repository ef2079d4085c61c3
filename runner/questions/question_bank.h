// The question bank: "@QBA" opens a pair of bank files and chooses the questions to
// ask; while its sequence runs, the interpreter loop asks one bank question per pass.
//
// A bank is two files of fixed-length records, numbered from 1, integers little-endian:
// - NAME.QD3, records of 128 bytes. Record 1 is the header: the number of questions in
//   bytes 0-3 (bytes 0-1 read as a signed 16-bit number) and the format version, the
//   character "3", in byte 121. Question q is record q + 1: the numbers of its first and
//   last text records in bytes 4-7 and 8-11 (bytes 4-5 and 8-9 read, signed 16-bit).
// - NAME.QDR, records of 75 bytes of question text. A question's text is its records
//   from the first to the last, joined; character 254 ends a line (a record boundary
//   does not), and every character from code 5 on is stored raised by 5.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/platform/record_files.h"
#include "runner/state/question_bank_state.h"

namespace zel {

struct RunnerState;

inline constexpr int kBankIndexRecordBytes = 128;
inline constexpr int kBankTextRecordBytes = 75;
inline constexpr std::size_t kBankVersionOffset = 121;
inline constexpr char kBankVersion = '3';
inline constexpr std::size_t kBankFirstTextOffset = 4;
inline constexpr std::size_t kBankLastTextOffset = 8;
// Stored text characters from this code on are raised by it.
inline constexpr int kBankShiftOffset = 5;
// The lines one bank question may have; what goes beyond is not stored.
inline constexpr int kMaxBankLines = 500;

// "@QBA": opens a question bank and starts its sequence.
void QuestionBankCommand(RunnerState& s);

// Opens the bank that the "@QBA" line in `CurrentLine` names and fills the pick list
// from its "PICK(" list, "ALL" and "RAND". On success `BankSequenceActive` is 1; on
// failure the error line is shown, the student presses Enter, `BankSequenceActive` is 0
// and `StatusFlag` is 1.
void OpenQuestionBank(RunnerState& s);

// Asks the next question of the sequence, or ends the sequence.
void RunBankSequenceStep(RunnerState& s);

// How loading a bank question ended.
enum class BankLoad {
  Loaded,  // `ParagraphLines` holds the question
  Failed,  // its records are not in the bank files
};

// Takes the next pick into `ParagraphLines`: its lines, "@" and "." lines upper-cased
// outside "(*" "*)", trailing blanks removed.
BankLoad LoadBankQuestion(RunnerState& s);

// The lines of a question's text records: split at `separator` (found in the stored
// form), then restored. Text after the last separator of the last record that is empty
// or all blanks starts no line. At most `line_capacity` lines are kept.
std::vector<std::string> SplitBankText(const std::vector<std::string>& records, char separator,
                                       int line_capacity);

// The number of questions the header of an index file gives; nothing when the header
// record is missing or its version is not "3".
std::optional<int> ReadBankSize(const RecordFile& index_file);

// The restored lines of question `question` (from 1), trailing blanks removed, as
// written; nothing when its index record or a text record it names is not there, or
// it names no text record.
std::optional<std::vector<std::string>> ReadBankQuestionLines(const RecordFile& index_file,
                                                              const RecordFile* text_file,
                                                              int question, char separator,
                                                              int line_capacity);

}  // namespace zel
