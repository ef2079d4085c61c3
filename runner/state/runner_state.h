// The runner's one state record, shared by all of its parts for the whole run. Names
// follow the runner's own vocabulary; 16-bit values are held in `int` and kept in
// range by the code that sets them.
#pragma once

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runner/core/failure.h"
#include "runner/core/failure_report.h"
#include "runner/state/graphics_state.h"
#include "runner/platform/append_files.h"
#include "runner/platform/dos_files.h"
#include "runner/platform/text_files.h"
#include "runner/state/question_bank_state.h"
#include "runner/state/mouse_state.h"
#include "runner/state/question_state.h"

namespace pc {
class Console;
}

namespace zel {

class Platform;
struct LabelIndex;

// Capacities of the runner's tables (highest index; index 0 exists but is unused).
inline constexpr int kMaxLessonLines = 1500;
inline constexpr int kMaxStoredLineLength = 79;

// The outcome word that many steps set for their caller.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusChooserLeft = 2;

// Where the interpreter loop goes on after a handler has returned.
enum class Resume {
  NextPass,     // the top of the next pass
  RestartPoint, // after @GOBACK: search the pending label from line 1
  LessonStart,  // a new lesson has been loaded
};

// One row of the ALT-key table: a key of the PC's main block, the extended code the
// keyboard reports for ALT with it, and the character assigned to it (0: none).
struct AltKeyRow {
  char AltKeyName = 0;
  int AltKeyCode = 0;
  int AltKeyChar = 0;
};
inline constexpr int kAltKeyRows = 47;  // the keys of the main block (control/config_files.cpp)

struct TextColors {
  int foreground = 7;
  int background = 0;
  int border = 0;
};

struct RunnerState {
  RunnerState(pc::Console& console, Platform& platform) : console(console), platform(platform) {}
  RunnerState(const RunnerState&) = delete;
  RunnerState& operator=(const RunnerState&) = delete;

  pc::Console& console;
  Platform& platform;

  // Start state.
  int StartedByEditor = 0;
  int NoEdit = 0;
  std::string LessonFileName;
  std::string PathPrefix;
  // 1 when the lesson is kept in its folder and the --drive folders (--confine, or the
  // settings file); nothing turns it off once on.
  int ConfineFiles = 0;
  std::vector<std::string> ConfineAlso;  // further folders the lesson reaches (--confine-to)
  std::string PressEnterPrompt = "Press Enter: ";
  std::string CommandTail;  // the words after the options, joined by single blanks
  int chooser_foreground = 7;
  int chooser_background = 0;
  bool code_page_from_command_line = false;  // --codepage wins over the settings file

  // The ALT-key assignments, rows 1 to 47.
  std::array<AltKeyRow, kAltKeyRows + 1> AltKeyTable{};
  int alt_key_row_count = 0;

  // Script state.
  std::vector<std::string> ScriptBuffer = std::vector<std::string>(kMaxLessonLines + 1);
  unsigned script_version = 0;               // counts the loads and clears of the buffer
  std::shared_ptr<LabelIndex> label_index;   // made for the buffer by the first jump
  int LineCount = 0;
  int LineCursor = 1;
  int LastLine = 0;
  std::string CurrentLine;
  std::string CommandWord;
  int LessonLocked = 0;
  int LineKey = 0;
  int UsedFileActive = 0;
  int UsedFileEncoded = 0;
  int StatusFlag = kStatusOk;
  std::unique_ptr<LineReader> lesson_file;  // the lesson file open for loading
  std::unique_ptr<LineReader> used_file;    // the file named by ".USE"

  // Leave and jump state.
  int EscEnabled = 1;
  int EscPending = 0;
  std::string EscLabel;
  int FunctionKeyPending = 0;
  int GoActive = 0;
  std::string GoLabel;
  int EndOfLesson = 0;
  std::string TargetLabel;
  int JumpPending = 0;
  int goback_search_pending = 0;
  int MenuAfterStop = 0;
  int SystemExit = 0;
  Resume resume = Resume::NextPass;
  // Passes of the interpreter loop left before the run ends by itself; -1 for no bound
  // (a lesson may loop for ever, as on the PC). Harnesses that run generated lessons
  // set one.
  long pass_budget = -1;

  // Text output.
  int NoNewline = 0;
  TextColors colors;
  int ScreenMode = 0;
  int ScreenWidth = 80;
  GraphicsState graphics;  // display modes found, image stores, motion clock
  std::vector<std::string> BoxLines = std::vector<std::string>(501);  // box, menu, viewer: 1 on

  // Flags set at start-up for later commands.
  int PcxDisplayType = 0;  // the picture program's display type of the last ".PCX"
  int mouse_enabled = 0;
  MouseModuleState mouse;  // `MouseChecked`, `MouseReady` and the driver's state
  int display_probe_done = 0;
  int BankSequenceActive = 0;
  int question_bank_index = 0;
  int question_bank_limit = 500;
  int max_wrong_answers = 7;
  char field_separator = static_cast<char>(254);
  char extended_key_prefix = '\0';
  std::string EmptyAnswerSound = "o1l16a";
  std::string LastKey;
  std::string LastAnswer;
  // Information fields 0 to 16: 1 to 10 set by ".INF", 11 to 13 computed when named.
  std::array<std::string, 17> InfoField{};
  std::array<int, 11> InfoFieldSet{};
  // 1 for a field the student typed (its text is data), 0 for one the author set.
  std::array<int, 11> InfoFieldTyped{};
  // Function keys F1 to F10 as ".FUN" defined them.
  std::array<std::string, 11> FunctionKeyTable{};
  int FunctionKeysOn = 0;
  // The one random generator, seeded once at start-up.
  std::mt19937 random;
  // The question being asked (paragraphs, answers, matching).
  QuestionState question;
  // The open question bank and the questions chosen from it.
  QuestionBankState bank;

  // Scoring, results and conditions.
  int QuestionsAsked = 0;
  int WrongCount = 0;
  int RightCount = 0;
  int GradePercent = 0;
  int LastRightTry = 0;
  std::array<int, 257> TryLog{};  // entries 1 to 256
  // The result channel: the file a grade report wrote to stays open on it until the
  // channel is next used, a stop command closes it, or the run ends.
  std::unique_ptr<AppendFile> ResultFile;

  // What the run failed to do, for standard error and the exit status: the lesson file
  // and the lesson line that the interpreter took last, as failures name them.
  FailureReport failures;
  std::string report_file;
  int report_line = 0;
  int lesson_open_failure = 0;  // the failure number of the last lesson file not opened
  // A script error that its command reported on the screen and that the lesson goes on
  // after.
  void NoteScriptError(std::string message) {
    failures.Survived({report_file, report_line, std::move(message)});
  }
  // Runs `write`, which writes results to the file `name`; a run-time failure in it is
  // noted as results not written and goes on to the trap in force.
  template <class Write>
  void WritingResults(const std::string& name, Write&& write) {
    try {
      write();
    } catch (const RunFailure& failure) {
      failures.Ending(kExitResultsNotWritten,
                      {name, 0, "cannot write: " + std::string(FailureNumberText(failure.number()))});
      throw;
    }
  }
};

// Closes every file the runner holds open.
void CloseAllFiles(RunnerState& s);

}  // namespace zel
