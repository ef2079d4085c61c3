#include "tools/bank_commands.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>

#include "console/cp437.h"
#include "runner/core/failure.h"
#include "runner/questions/question_bank.h"
#include "tools/whole_text_files.h"

namespace zeltool {
namespace {

// The line that ends one question of a bank source and starts the next.
constexpr std::string_view kQuestionSeparator = "@@";
constexpr char kLineSeparator = static_cast<char>(254);
constexpr char kBlank = ' ';
// Record numbers and the question count are read as signed 16-bit numbers.
constexpr int kMaxRecordNumber = INT16_MAX;

ExitStatus BadUsage(const std::string& message) {
  std::cerr << "zeltool bank: " << message << "\n"
            << "Try 'zeltool --help' for more information.\n";
  return ExitStatus::kBadUsage;
}

ExitStatus Failed(std::string_view command, const std::string& message) {
  std::cerr << "zeltool bank " << command << ": " << message << "\n";
  return ExitStatus::kFailed;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// One question of the source: its lines and the source line number of the first.
struct SourceQuestion {
  std::vector<std::string> lines;
  int first_line_number = 0;
};

bool IsQuestionSeparator(std::string_view line) {
  const std::size_t end = line.find_last_not_of(kBlank);
  return line.substr(0, end == std::string_view::npos ? 0 : end + 1) == kQuestionSeparator;
}

// The questions of a source, split at the "@@" lines. A "@@" as the last line ends the
// last question without opening another.
std::vector<SourceQuestion> SplitQuestions(const std::vector<std::string>& lines) {
  std::vector<SourceQuestion> questions(1);
  questions[0].first_line_number = 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsQuestionSeparator(lines[i])) {
      questions.back().lines.push_back(lines[i]);
      continue;
    }
    if (i + 1 == lines.size()) break;
    questions.push_back({{}, static_cast<int>(i) + 2});
  }
  if (lines.empty()) questions.clear();
  return questions;
}

// The stored form of a character: raised by the shift offset from code 5 on. Codes 0 to
// 4 are stored as they are. Nothing for the codes that cannot be stored: those that
// would rise past 255 or onto the line separator.
std::optional<char> StoredCharacter(char c) {
  const int code = static_cast<unsigned char>(c);
  if (code < zel::kBankShiftOffset) return c;
  const int stored = code + zel::kBankShiftOffset;
  if (stored > 255 || stored == static_cast<unsigned char>(kLineSeparator)) return std::nullopt;
  return static_cast<char>(stored);
}

void PutInt32(std::string& record, std::size_t offset, int value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + static_cast<std::size_t>(i)] = static_cast<char>(bits >> (8 * i));
}

// Unused text fields hold blanks and unused number fields zeros, as a database program
// leaves fields it has not filled.
std::string HeaderRecord(int question_count) {
  std::string record(zel::kBankIndexRecordBytes, kBlank);
  PutInt32(record, 0, question_count);
  record[119] = '\0';
  record[120] = '\0';
  record[zel::kBankVersionOffset] = zel::kBankVersion;
  return record;
}

std::string QuestionRecord(int question, int first_text_record, int last_text_record) {
  std::string record(zel::kBankIndexRecordBytes, kBlank);
  PutInt32(record, 0, question);
  PutInt32(record, zel::kBankFirstTextOffset, first_text_record);
  PutInt32(record, zel::kBankLastTextOffset, last_text_record);
  return record;
}

struct BankFiles {
  std::string index;  // .QD3
  std::string text;   // .QDR
};

// The two files of a bank holding the questions. Every line, the last included, ends
// with the separator, and the last record of a question is filled with blanks, which
// the reader skips after a final separator. Nothing, after a message, when a question
// cannot be stored.
std::optional<BankFiles> ComposeBank(const std::vector<SourceQuestion>& questions,
                                     const std::string& source_name) {
  if (questions.empty()) {
    Failed("build", Quoted(source_name) + " holds no question");
    return std::nullopt;
  }
  if (questions.size() > static_cast<std::size_t>(kMaxRecordNumber)) {
    Failed("build", Quoted(source_name) + " holds " + std::to_string(questions.size()) +
                        " questions; a bank holds at most " + std::to_string(kMaxRecordNumber));
    return std::nullopt;
  }
  BankFiles files;
  files.index = HeaderRecord(static_cast<int>(questions.size()));
  long next_record = 1;
  for (std::size_t q = 0; q < questions.size(); ++q) {
    const SourceQuestion& question = questions[q];
    if (question.lines.empty()) {
      Failed("build", Quoted(source_name) + " line " + std::to_string(question.first_line_number) +
                          ": question " + std::to_string(q + 1) + " has no lines");
      return std::nullopt;
    }
    std::string stored;
    for (std::size_t i = 0; i < question.lines.size(); ++i) {
      for (char c : question.lines[i]) {
        const auto s = StoredCharacter(c);
        if (!s) {
          Failed("build", Quoted(source_name) + " line " +
                              std::to_string(question.first_line_number + static_cast<int>(i)) +
                              ": the character of code " +
                              std::to_string(static_cast<unsigned char>(c)) +
                              " cannot be stored in a bank");
          return std::nullopt;
        }
        stored += *s;
      }
      stored += kLineSeparator;
    }
    const long records = (static_cast<long>(stored.size()) + zel::kBankTextRecordBytes - 1) /
                         zel::kBankTextRecordBytes;
    stored.resize(static_cast<std::size_t>(records * zel::kBankTextRecordBytes), kBlank);
    const long last = next_record + records - 1;
    if (last > kMaxRecordNumber) {
      Failed("build", Quoted(source_name) + ": the questions need more than " +
                          std::to_string(kMaxRecordNumber) + " text records");
      return std::nullopt;
    }
    files.index += QuestionRecord(static_cast<int>(q + 1), static_cast<int>(next_record),
                                  static_cast<int>(last));
    files.text += stored;
    next_record = last + 1;
  }
  return files;
}

// A bank's two files change together. Both new files are written whole under their
// temporary names, the text file first, and renamed into place text file first, with
// the signals that end a program held back in between. So a build that is stopped
// leaves either the old pair (and temporary files, which the next build removes) or,
// after a kill that fell between the two renames, the new text file and the new index
// still under its temporary name, which the next zeltool that opens the bank renames
// into place.
void FinishOrDropPendingBank(const std::string& bank) {
  const std::string index = bank + ".QD3", text = bank + ".QDR";
  const bool index_pending = ::access(PendingName(index).c_str(), F_OK) == 0;
  const bool text_pending = ::access(PendingName(text).c_str(), F_OK) == 0;
  std::string ignored;
  if (index_pending && !text_pending) {
    CommitFile(index, ignored);
    return;
  }
  ::unlink(PendingName(index).c_str());
  ::unlink(PendingName(text).c_str());
}

class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

bool WriteBank(const std::string& bank, const std::string& index, const std::string& text,
               std::string& failed_name, std::string& error) {
  FinishOrDropPendingBank(bank);
  failed_name = bank + ".QDR";
  if (!WritePendingFile(bank + ".QDR", text, error)) return false;
  failed_name = bank + ".QD3";
  if (!WritePendingFile(bank + ".QD3", index, error)) {
    ::unlink(PendingName(bank + ".QDR").c_str());
    return false;
  }
  EndingSignalsHeld held;
  failed_name = bank + ".QDR";
  if (!CommitFile(bank + ".QDR", error)) {
    ::unlink(PendingName(bank + ".QD3").c_str());
    return false;
  }
  failed_name = bank + ".QD3";
  return CommitFile(bank + ".QD3", error);
}

ExitStatus Build(const std::vector<std::string>& args) {
  bool convert_utf8 = true;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (arg == "--charset=auto") {
      convert_utf8 = true;
    } else if (arg == "--charset=cp437") {
      convert_utf8 = false;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      return BadUsage("unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return BadUsage("bank build expects SOURCE and BANK");
  const std::string& source = files[0];
  const std::string& bank = files[1];
  std::string error;
  auto bytes = ReadFileBytes(source, error);
  if (!bytes) return NotRead(source, error);
  *bytes = TextBeforeEndOfFileMark(std::move(*bytes));
  if (convert_utf8 && pc::IsMultibyteUtf8(*bytes)) *bytes = pc::Utf8ToCp437(*bytes);
  const auto composed = ComposeBank(SplitQuestions(SplitLines(*bytes)), source);
  if (!composed) return ExitStatus::kFailed;
  std::string failed_name;
  if (!WriteBank(bank, composed->index, composed->text, failed_name, error)) {
    return NotWritten(failed_name, error);
  }
  return ExitStatus::kDone;
}

// An open bank as the runner reads it.
struct OpenBank {
  std::unique_ptr<zel::RecordFile> index;
  std::unique_ptr<zel::RecordFile> text;
  int size = 0;
};

std::optional<OpenBank> OpenForReading(std::string_view command, const std::string& bank) {
  FinishOrDropPendingBank(bank);
  OpenBank open;
  try {
    open.index = zel::RecordFile::Open(bank + ".QD3", {}, zel::kBankIndexRecordBytes);
  } catch (const zel::RunFailure&) {
    Failed(command, "cannot open " + Quoted(bank + ".QD3"));
    return std::nullopt;
  }
  try {
    open.text = zel::RecordFile::Open(bank + ".QDR", {}, zel::kBankTextRecordBytes);
  } catch (const zel::RunFailure&) {
    Failed(command, "cannot open " + Quoted(bank + ".QDR"));
    return std::nullopt;
  }
  std::optional<int> size;
  try {
    size = zel::ReadBankSize(*open.index);
  } catch (const zel::RunFailure&) {
  }
  if (!size) {
    Failed(command, Quoted(bank + ".QD3") + " has no header record of version 3");
    return std::nullopt;
  }
  open.size = *size;
  return open;
}

std::optional<std::vector<std::string>> QuestionLines(const OpenBank& open, int question) {
  try {
    return zel::ReadBankQuestionLines(*open.index, open.text.get(), question, kLineSeparator,
                                      zel::kMaxBankLines);
  } catch (const zel::RunFailure&) {
    return std::nullopt;
  }
}

ExitStatus TextMissing(std::string_view command, const std::string& bank, int question) {
  return Failed(command, "the text of question " + std::to_string(question) + " is not in " +
                             Quoted(bank + ".QD3") + " and " + Quoted(bank + ".QDR"));
}

ExitStatus List(const std::vector<std::string>& args) {
  if (args.size() != 1) return BadUsage("bank list expects BANK");
  const auto open = OpenForReading("list", args[0]);
  if (!open) return ExitStatus::kFailed;
  for (int q = 1; q <= open->size; ++q) {
    const auto lines = QuestionLines(*open, q);
    if (!lines) return TextMissing("list", args[0], q);
    std::cout << q << " " << (lines->empty() ? std::string() : lines->front()) << "\n";
  }
  return ExitStatus::kDone;
}

ExitStatus Show(const std::vector<std::string>& args) {
  if (args.size() != 2) return BadUsage("bank show expects BANK and N");
  int question = 0;
  const std::string& number = args[1];
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), question);
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
    return BadUsage("the question number must be a whole number, not '" + number + "'");
  }
  const auto open = OpenForReading("show", args[0]);
  if (!open) return ExitStatus::kFailed;
  if (question < 1 || question > open->size) {
    return Failed("show", Quoted(args[0]) + " holds questions 1 to " + std::to_string(open->size) +
                              ", not " + number);
  }
  const auto lines = QuestionLines(*open, question);
  if (!lines) return TextMissing("show", args[0], question);
  for (const std::string& line : *lines) std::cout << line << "\n";
  return ExitStatus::kDone;
}

}  // namespace

std::string BankCommandsHelp() {
  return "  bank build [--charset=auto|cp437] SOURCE BANK\n"
         "      Write the question bank BANK.QD3 and BANK.QDR from the plain text file\n"
         "      SOURCE: each question is the lines of a question paragraph without its\n"
         "      \"@BEG\" line, and a line holding only \"@@\" ends one question and starts\n"
         "      the next. A SOURCE saved as UTF-8 is converted to code page 437 first;\n"
         "      --charset=cp437 takes its bytes as they stand. The characters of codes\n"
         "      249 and 251 to 255 cannot be stored in a bank.\n"
         "  bank list BANK\n"
         "      Print the number and the first line of every question of BANK.\n"
         "  bank show BANK N\n"
         "      Print the lines of question N of BANK, in code page 437.\n";
}

ExitStatus RunBank(const std::vector<std::string>& args) {
  if (args.empty()) return BadUsage("expected build, list or show");
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "build") return Build(rest);
  if (args[0] == "list") return List(rest);
  if (args[0] == "show") return Show(rest);
  return BadUsage("unknown command '" + args[0] + "'");
}

}  // namespace zeltool
