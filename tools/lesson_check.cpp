/*
 * Checks lessons by trying their lines on the runner's own code and reporting what goes wrong.
 * RunCheck goes to each lesson's folder and calls CheckLesson, whose Checker loads the lesson and
 * walks its lines in order. One long-lived runner holds the loaded lines, the line cursor, the
 * display mode and the colours. Commands that would jump, wait or show something are tried on a
 * throwaway runner that is given a copy of the lesson, and what that trial showed or how it ended
 * becomes findings. Findings are sorted by line at the end, since they are not made in line order.
 */
#include "tools/lesson_check.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "console/console.h"
#include "console/cp437.h"
#include "runner/script/lesson_codec.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/display_probe.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/graphics/pcx_pictures.h"
#include "runner/interpreter/command_dispatch.h"
#include "runner/platform/platform.h"
#include "runner/core/arguments.h"
#include "runner/questions/conditions.h"
#include "runner/questions/question_paragraph.h"
#include "runner/text/choice_menu.h"
#include "runner/text/dot_commands.h"
#include "runner/text/inline_markup.h"
#include "tools/scratch_runner.h"

namespace zeltool {
namespace {

constexpr std::size_t npos = std::string::npos;

// What a command did when it was tried on a scratch runner.
struct Trial {
  std::optional<int> failure;       // the run-time failure it ended in
  bool waited = false;              // it waited for the student
  std::vector<std::string> screen;  // what it showed
  int line_cursor = 0;              // where it left the lesson's lines
};

std::string FailureText(int number) {
  switch (number) {
    case zel::failure::kIllegalFunctionCall:
      return "illegal function call";
    case zel::failure::kOverflow:
      return "overflow";
    case zel::failure::kDivisionByZero:
      return "division by zero";
    case zel::failure::kFileNotFound:
      return "file not found";
    case zel::failure::kBadFileName:
      return "bad file name";
    case zel::failure::kPathNotFound:
      return "path not found";
    default:
      return "run-time failure";
  }
}

// Puts screen lines into one message: "A" and "B" become "A / B".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " / ") + line;
  return text;
}

// The settings and the findings are held by reference and must outlive the checker. Load must have
// succeeded before Walk, which depends on the lines and the cursor it sets.
class Checker {
 public:
  Checker(const CheckSettings& settings, std::vector<Finding>& findings)
      : settings_(settings), findings_(findings), walk_(settings.drives, settings.charset) {}

  // Loads the lesson as zel does; false (with a finding) when it cannot be opened.
  bool Load(const std::string& lesson) {
    zel::RunnerState& s = walk_.state();
    s.LessonFileName = lesson;
    // Opening comes first because it tells whether the lesson is encoded, and both the line
    // numbering and the decoding of stored lines below depend on that.
    zel::OpenLesson(s);
    if (s.StatusFlag != zel::kStatusOk) {
      Report(1, 1, Severity::kError, "the lesson cannot be opened");
      return false;
    }
    first_line_ = s.LessonLocked == 1 ? 2 : 1;  // an encoded file's header is no lesson line
    CheckStoredLines(lesson);
    zel::LoadLessonLines(s);
    s.LastLine = s.LineCount;
    s.LineCursor = 1;
    return true;
  }

  // Goes through the lesson's lines in the order the runner takes them.
  void Walk() {
    zel::RunnerState& s = walk_.state();
    while (s.LineCursor <= s.LastLine) {
      // Fetching moves the cursor past the line and any continuation of it, so the line's own
      // number is noted before and the place where the next one starts after. Findings are placed
      // by the first, trials start from the second.
      line_ = s.LineCursor;
      zel::FetchLine(s);
      after_ = s.LineCursor;
      std::string line = s.CurrentLine;
      // Ordinary text lines can hold inline codes as well, so this comes before lines without a
      // command are passed over. It also sees the line as written, before its commands are put in
      // capitals.
      if (line.find("(.") != npos) CheckInlineCodes(line);
      if (line.empty() || (line[0] != '@' && line[0] != '.')) continue;
      zel::UpcaseOutsideLiteral(line);
      const std::string word = zel::CommandWordOf(line);
      if (line[0] == '@') {
        CheckCommand(line, word);
      } else {
        CheckDotCommand(line, word);
      }
    }
  }

 private:
  void Report(int line, int column, Severity severity, std::string message) {
    findings_.push_back({line + first_line_ - 1, column, severity, std::move(message)});
  }
  void Report(Severity severity, std::string message, int column = 1) {
    Report(line_, column, severity, std::move(message));
  }

  // The line as the interpreter loop's replacing of inline codes leaves it.
  void CheckInlineCodes(const std::string& line) {
    std::string replaced;
    bool failed = false;
    Try([&](zel::RunnerState& t) {
      t.CurrentLine = line;
      // Each pass may leave further codes, so passes are repeated until none is left or one fails.
      // If a pass ends in an exception, the copy below is not reached, "replaced" stays empty and
      // nothing is reported.
      while (t.CurrentLine.find("(.") != npos) {
        zel::InlinePass(t);
        if (t.StatusFlag != zel::kStatusOk) {
          failed = true;
          break;
        }
      }
      replaced = t.CurrentLine;
    });
    const std::size_t at = replaced.find("(.");
    if (failed && at != npos) {
      // The codes before it were replaced; from the failing code on the line is as written.
      const std::size_t from_end = replaced.size() - at;
      // The column is counted from the end, because replacing earlier codes changes the length
      // before the failing one but not after it. With 30 characters written and 24 left, a failing
      // code at position 14 has 10 characters from there to the end, which gives column 30 - 10 +
      // 1 = 21.
      Report(Severity::kWarning, "this inline code cannot be replaced; the line is shown as written from here",
             static_cast<int>(line.size() - std::min(from_end, line.size())) + 1);
    }
  }

  // The lengths and the number of the lines before the loader cuts them.
  void CheckStoredLines(const std::string& lesson) {
    const zel::RunnerState& s = walk_.state();
    std::unique_ptr<zel::LineReader> file;
    try {
      file = zel::LineReader::Open(lesson, settings_.drives, settings_.charset);
      // The header of an encoded file is read past without being counted, so that n stays the
      // number of a buffer line, as Report expects.
      if (s.LessonLocked == 1 && !file->at_end()) file->ReadLine();
      for (int n = 1; !file->at_end(); ++n) {
        std::string line = file->ReadLine();
        // The length that counts is that of the decoded text, so decoding comes before trimming
        // and measuring.
        if (s.LessonLocked == 1) line = zel::DecodeLine(line, s.LineKey);
        if (n > zel::kMaxLessonLines) {
          Report(n, 1, Severity::kError,
                 "the lesson has more than " + std::to_string(zel::kMaxLessonLines) +
                     " lines; this one and those after it are not loaded");
          return;
        }
        const std::size_t length = zel::TrimTrailingBlanks(line).size();
        if (length > zel::kMaxStoredLineLength) {
          // The column is that of the first character cut off.
          Report(n, static_cast<int>(zel::kMaxStoredLineLength) + 1, Severity::kWarning,
                 "the line is " + std::to_string(length) + " characters long; only the first " +
                     std::to_string(zel::kMaxStoredLineLength) + " are kept");
        }
      }
    } catch (const zel::RunFailure&) {
    }
  }

  // Tries `step` on a fresh runner that holds the lesson, its line cursor after the
  // line being checked and its display in `mode`.
  Trial Try(const std::function<void(zel::RunnerState&)>& step, int mode = 0) {
    ScratchRunner scratch(settings_.drives, settings_.charset);
    zel::RunnerState& t = scratch.state();
    const zel::RunnerState& s = walk_.state();
    t.ScriptBuffer = s.ScriptBuffer;
    t.LineCount = s.LineCount;
    t.LastLine = s.LastLine;
    // Commands that read on, such as menus and paragraphs, and label searches start from here.
    // LabelFound changes after_ for a moment to search from another line.
    t.LineCursor = after_;
    t.LessonLocked = s.LessonLocked;
    t.LineKey = s.LineKey;
    // The runner's own mode and width are set only if the console accepted the mode, so that the
    // two agree. Mode 0 leaves the text screen of a fresh runner.
    if (mode != 0 && scratch.console().SelectMode(mode) == pc::ModeStatus::Ok) {
      t.ScreenMode = mode;
      t.ScreenWidth = mode == 1 ? 40 : 80;
    }
    Trial trial;
    try {
      step(t);
    } catch (const zel::RunFailure& failure) {
      // A step can end early in three ways: a run-time failure, a wait for input that is not
      // there, or the end of the program. The last is no finding of its own and leaves no mark in
      // the trial.
      trial.failure = failure.number();
    } catch (const pc::InputExhausted&) {
      trial.waited = true;
    } catch (const zel::ProgramExit&) {
    }
    // Read after the exceptions are caught, so a step that was cut short still yields its screen
    // and its cursor.
    trial.screen = scratch.ScreenLines();
    trial.line_cursor = t.LineCursor;
    return trial;
  }

  // Runs a line through the dispatcher it belongs to on a scratch runner.
  Trial TryLine(const std::string& line, int mode = 0) {
    return Try(
        [&](zel::RunnerState& t) {
          t.CurrentLine = line;
          // The command word is set along with the line because the dispatchers are entered
          // directly here, without the fetching that comes before them in a run.
          t.CommandWord = zel::CommandWordOf(line);
          if (line[0] == '@') {
            zel::DispatchCommand(t);
          } else {
            zel::DispatchDotCommand(t);
          }
        },
        mode);
  }

  // What the runner showed is an error of the lesson.
  void ReportShown(const Trial& trial, Severity severity = Severity::kError) {
    if (trial.failure) {
      Report(Severity::kError, "the line fails when run: " + FailureText(*trial.failure));
    } else if (!trial.screen.empty()) {
      Report(severity, "the runner reports \"" + Joined(trial.screen) + "\"");
    }
  }

  // Whether the label search the runner makes from line `from` finds `label`.
  bool LabelFound(const std::string& label, int from) {
    // Try starts its search at after_, so that is set to the wanted line for the call and then put
    // back. If the search itself fails, the label counts as not found.
    const int saved = after_;
    after_ = from;
    bool found = false;
    Try([&](zel::RunnerState& t) {
      t.TargetLabel = label;
      zel::SearchLabel(t);
      found = t.EndOfLesson == 0;
    });
    after_ = saved;
    return found;
  }

  // A jump searches forward from the line after it; the "@GOBACK" form of Esc labels,
  // "GO:" labels and menus searches from the first line.
  enum class From { Here, Top };
  void CheckLabel(const std::string& label, From from, const std::string& what, int column) {
    if (LabelFound(label, from == From::Here ? after_ : 1)) return;
    if (from == From::Here && LabelFound(label, 1)) {
      Report(Severity::kError,
             what + " label \"" + label +
                 "\" lies above the line; a jump searches only forward (use @GOBACK)",
             column);
      return;
    }
    Report(Severity::kError, what + " label \"" + label + "\" does not exist", column);
  }

  // The column (from 1) of the character after position `at` (from 0) of a line.
  static int ColumnAfter(std::size_t at) { return static_cast<int>(at == npos ? 1 : at + 2); }

  void CheckCommand(const std::string& line, const std::string& word) {
    // This test has to stand before the general one so that the old command gets a message naming
    // its replacement.
    if (word == "@ESC") {
      Report(Severity::kError, "@ESC is no longer carried out; use @OPTIONS ESCAPE:label");
      return;
    }
    if (!zel::IsCommandWord(word)) {
      Report(Severity::kError, "unknown command \"" + word + "\": the runner reports ILLEGAL COMMAND");
      return;
    }
    const int colon_column = ColumnAfter(line.find(':'));
    if (word == "@GOT") {
      if (auto label = zel::LabelAfterColon(line)) {
        CheckLabel(*label, From::Here, "the goto", colon_column);
      } else {
        Report(Severity::kWarning, "a goto without \":\" does nothing");
      }
    } else if (word == "@IF ") {
      std::string label;
      const Trial trial = Try([&](zel::RunnerState& t) {
        t.CurrentLine = line;
        // The label is set before a bad comparison waits for Enter.
        struct Keep {
          zel::RunnerState& t;
          std::string& label;
          // The destructor also runs while an exception leaves the step, so the label is saved
          // even when the command does not return normally.
          ~Keep() { label = t.TargetLabel; }
        } keep{t, label};
        zel::IfCommand(t);
      });
      ReportShown(trial);
      if (line.find(':') == npos) {
        Report(Severity::kWarning, "an @IF without \":\" never jumps");
      } else {
        CheckLabel(label, From::Here, "the @IF", colon_column);
      }
    } else if (word == "@GOB") {
      if (auto label = zel::LabelAfterColon(line)) {
        CheckLabel(*label, From::Top, "the @GOBACK", colon_column);
      } else {
        Report(Severity::kWarning, "an @GOBACK without \":\" starts the lesson again at line 1");
      }
    } else if (word == "@OPT") {
      std::string label;
      Try([&](zel::RunnerState& t) {
        t.CurrentLine = line;
        zel::OptionsCommand(t);
        label = t.EscLabel;
      });
      if (!label.empty()) {
        // The 6 is the place of the colon within "ESCAPE:", which puts the column at the label's
        // first character.
        CheckLabel(label, From::Top, "the Esc", ColumnAfter(line.find("ESCAPE:") + 6));
      }
    } else if (word == "@STO") {
      if (const std::size_t go = line.find("GO:"); go != npos) {
        CheckLabel(zel::WordAfter(line, go, 3), From::Top, "the GO:", ColumnAfter(go + 2));
      }
    } else if (word == "@CAS") {
      CheckMenu(line);
    } else if (word == "@BEG") {
      CheckParagraph();
    } else if (word == "@MON") {
      // The label of the first listed mode this console shows, as the menu would jump.
      std::string jump;
      const Trial trial = Try([&](zel::RunnerState& t) {
        t.CurrentLine = line;
        zel::MonitorCommand(t);
        if (t.StatusFlag == zel::kStatusOk) jump = t.CurrentLine;
      });
      if (jump.empty()) {
        // No line to jump to was left behind, so whatever the command showed or failed with is the
        // finding.
        ReportShown(trial);
      } else if (auto label = zel::LabelAfterColon(jump)) {
        // ColumnAfter points behind the position it is given, so one is taken off to reach the
        // label itself: found at position 10, it is reported in column 11.
        CheckLabel(*label, From::Top, "the @MONITOR", ColumnAfter(line.find(*label) - 1));
      }
    } else if (word == "@CHA" || word == "@QBA") {
      ReportShown(TryLine(line));
    }
  }

  void CheckMenu(const std::string& line) {
    const Trial trial = Try([&](zel::RunnerState& t) {
      t.CurrentLine = line;
      zel::ChoiceMenu(t);
    });
    // A menu that waits has been accepted and shown and wants a choice. One that ends without
    // waiting has no labels worth following, and its message is reported instead.
    if (!trial.waited) {
      ReportShown(trial);
      return;
    }
    // The menu's lines are no script lines.
    walk_.state().LineCursor = trial.line_cursor;
    if (auto choices = zel::ChoicesOf(zel::LiteralParameterOf(line))) {
      for (const std::string& label : choices->ChoiceLabels) {
        // The colon is put in front so that a menu's label is cut out by the same rule as the
        // label of a jump.
        if (auto name = zel::LabelAfterColon(":" + label)) {
          CheckLabel(*name, From::Top, "the menu", ColumnAfter(line.find(label) - 1));
        }
      }
    }
  }

  void CheckParagraph() {
    const int begin = line_;
    zel::QuestionState question;
    bool ended = true;
    bool complete = false;
    const Trial trial = Try([&](zel::RunnerState& t) {
      zel::CollectParagraph(t);
      // Whether the paragraph ended is noted before the analysis, which is made only for a
      // paragraph that was collected to its end. The question is copied out because the trial's
      // runner does not last.
      ended = t.EndOfLesson == 0;
      if (ended) complete = zel::AnalyseParagraph(t) == zel::ParagraphAnalysis::Complete;
      question = t.question;
    });
    if (!ended) {
      Report(Severity::kError, "a question paragraph without its @END line");
      // Without its end line the paragraph has taken in the rest of the lesson, so the cursor is
      // set past the last line and the walk stops.
      walk_.state().LineCursor = walk_.state().LastLine + 1;
      return;
    }
    if (!complete && trial.screen.empty() && !trial.failure) {
      // The report of a missing "@READ" is cleared away at once.
      Report(Severity::kError, "the question paragraph has no @READ line");
    }
    // Text shown for a paragraph that is still complete is a warning; for one that cannot be asked
    // it is an error.
    ReportShown(trial, complete ? Severity::kWarning : Severity::kError);
    // The paragraph's lines are the question engine's; its own rules apply to them.
    walk_.state().LineCursor = trial.line_cursor;
    int at = after_;
    for (const std::string& paragraph_line : question.ParagraphLines) {
      // Report places its findings at line_, so this is moved along the paragraph, one line for
      // each entry, starting with the line after "@BEG". It is put back to the paragraph's first
      // line afterwards.
      line_ = at;
      at += 1;
      CheckParagraphLine(paragraph_line);
    }
    line_ = begin;
    if (!complete) return;
    // Each numeric target is reported at its own line: the n-th right entry comes from
    // the n-th "@RIGHT" line, a wrong entry from the "@WRONG" line of its text.
    std::size_t right = 0;
    for (std::size_t i = 0; i < question.ParagraphLines.size(); ++i) {
      const std::string& paragraph_line = question.ParagraphLines[i];
      const std::string word = zel::CommandWordOf(paragraph_line);
      const zel::AnswerEntry* entry = nullptr;
      // The counter moves on for each "@RIGHT" line, numeric or not, since the pairing goes by
      // order. The size test ends it when there are more such lines than entries.
      if (word == "@RIG" && right < question.RightEntries.size()) {
        entry = &question.RightEntries[right++];
      } else if (word == "@WRO") {
        const std::string text = zel::UpcasedAscii(zel::LiteralParameterOf(paragraph_line));
        for (const zel::AnswerEntry& wrong : question.WrongEntries) {
          // Wrong entries are paired by their text without regard to case, and an empty text
          // matches none. If several entries have the same text, the last one is taken.
          if (zel::UpcasedAscii(wrong.text) == text && !text.empty()) entry = &wrong;
        }
      }
      if (entry && entry->mode == zel::MatchMode::Numeric) {
        line_ = after_ + static_cast<int>(i);
        CheckNumericTarget(entry->text);
      }
    }
    line_ = begin;
  }

  void CheckParagraphLine(const std::string& line) {
    if (line.empty()) return;
    const std::string word = zel::CommandWordOf(line);
    // Dot commands inside a paragraph get the same check as outside, so a change of mode or colour
    // made here holds for the lines after it.
    if (line[0] == '.') {
      CheckDotCommand(line, word);
      return;
    }
    static constexpr std::string_view kParagraphWords[] = {"@REA", "@RIG", "@WRO", "@TRI", "@END"};
    if (line.find("(.") != npos) {
      // ColumnAfter less one is the column of the opening bracket itself.
      Report(Severity::kWarning, "inline codes are shown as written inside a question paragraph",
             ColumnAfter(line.find("(.")) - 1);
    }
    if (line[0] == '@' &&
        std::find(std::begin(kParagraphWords), std::end(kParagraphWords), word) ==
            std::end(kParagraphWords)) {
      Report(Severity::kWarning, "\"" + word + "\" is not carried out inside a question paragraph");
    }
  }

  // True for an empty parameter as well as for one made of blanks.
  static bool LiteralParameterOnlyBlanks(const std::string& line) {
    return zel::LiteralParameterOf(line).find_first_not_of(' ') == npos;
  }

  // Whether a text starts with a number as the runner reads one.
  static bool StartsWithNumber(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == npos) return false;
    std::size_t i = first;
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i < text.size() && text[i] == '.') ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  }

  void CheckNumericTarget(const std::string& target) {
    // The first ";" divides a range. "3;5" and "3;3" pass, while "5;3" is reported because no
    // answer can lie in it.
    const std::size_t separator = target.find(';');
    if (separator == npos) {
      if (!StartsWithNumber(target)) {
        Report(Severity::kError, "the numeric answer \"" + target + "\" is no number: only 0 matches it");
      }
      return;
    }
    const std::string low = target.substr(0, separator);
    const std::string high = target.substr(separator + 1);
    if (!StartsWithNumber(low) || !StartsWithNumber(high)) {
      Report(Severity::kError, "the range \"" + target + "\" needs a number on each side of \";\"");
    } else if (zel::NumericValue(low) > zel::NumericValue(high)) {
      Report(Severity::kError, "the range \"" + target + "\" is empty: its low end lies above its high end");
    }
  }

  void CheckDotCommand(const std::string& line, const std::string& word) {
    if (!zel::IsDotCommandWord(word)) {
      Report(Severity::kWarning, "unknown command \"" + word + "\": the line does nothing");
      return;
    }
    zel::RunnerState& s = walk_.state();
    const bool drawing = zel::IsDrawingCommandWord(word);
    if (drawing && s.ScreenMode == 0) {
      // The check goes on after this warning, so the command can still get findings about its
      // parameters or its file.
      Report(Severity::kWarning, "\"" + word + "\" on the text screen does nothing; select a graphics mode with .SCR first");
    }
    // These run on the lasting runner because later lines depend on what they leave behind: a .SCR
    // here decides the mode in which a .LOC or .GET further down is tried.
    if (word == ".SCR" || word == ".COL" || word == ".CLS" || word == ".PAL" || word == ".DRA" ||
        word == ".PSE" || word == ".LIN" || word == ".CIR" || word == ".PAI") {
      RunOnWalk(line, word);
    } else if (word == ".PLA") {
      try {
        s.platform.Play(zel::LiteralParameterOf(line));
      } catch (const zel::RunFailure&) {
        Report(Severity::kError, "the music string \"" + zel::LiteralParameterOf(line) + "\" cannot be played");
      }
    } else if (word == ".USE") {
      ReportShown(TryLine(line));
    } else if (word == ".LOC") {
      // The trial runs in the mode the lesson has reached at this line. An empty screen after a
      // .LOC with a parameter is taken as a position that was refused.
      const Trial trial = TryLine(line, s.ScreenMode);
      if (trial.failure) {
        ReportShown(trial);
      } else if (trial.screen.empty() && !LiteralParameterOnlyBlanks(line)) {
        Report(Severity::kWarning, "the row or column lies off the screen (rows 1 to 25, columns 1 to 79); the line does nothing");
      }
    } else if (word == ".FUN") {
      ReportShown(TryLine(line));
      // The key's jump is made as "@GOBACK:" and the rest of the definition.
      if (const std::size_t go = line.find("GO:"); go != npos && line.find('=') != npos) {
        // Everything after "GO:" is given a colon of its own, so the label is cut out as @GOBACK
        // would do it. A line without "=" defines no key and is left alone.
        if (auto label = zel::LabelAfterColon(":" + line.substr(go + 3))) {
          CheckLabel(*label, From::Top, "the function key's", ColumnAfter(go + 2));
        }
      }
    } else if (word == ".VIE" || word == ".BOX" || word == ".BOR") {
      // These show text of their own: only their error lines count.
      Trial trial = TryLine(line);
      std::erase_if(trial.screen, [](const std::string& shown) {
        return !shown.starts_with("ERROR") && !shown.starts_with("Error");
      });
      ReportShown(trial);
      // The lines up to ".END" are the command's own.
      if (word == ".BOX" || (word == ".VIE" && LiteralParameterOnlyBlanks(line))) {
        // These commands read lines of their own in the trial, and the walk has to skip them too
        // or they would be checked as script. The larger value keeps the cursor from ever going
        // back.
        s.LineCursor = std::max(s.LineCursor, trial.line_cursor);
      }
    } else if (word == ".GET" || word == ".LOA") {
      // On the text screen mode 1 stands in, so that the image file the line names is still tried.
      ReportShown(TryLine(line, s.ScreenMode == 0 ? 1 : s.ScreenMode));
    } else if (word == ".PCX") {
      if (auto name = zel::PcxFileNameOf(line); name && !s.platform.FileExists(*name)) {
        Report(Severity::kError, "the picture \"" + *name + "\" does not exist");
      }
    }
  }

  // Runs a screen or drawing command on the checker's own runner, which keeps the
  // display mode and colours from line to line.
  void RunOnWalk(const std::string& line, const std::string& word) {
    zel::RunnerState& s = walk_.state();
    // The screen is compared before and after, so text already standing there is not blamed on
    // this line.
    const std::vector<std::string> before = walk_.ScreenLines();
    s.CurrentLine = line;
    try {
      zel::DispatchDotCommand(s);
    } catch (const zel::RunFailure& failure) {
      Report(Severity::kError, "the line fails when run: " + FailureText(failure.number()));
      // Running out of input means the command waited for a key, which is no finding; the checks
      // below still apply.
      return;
    } catch (const pc::InputExhausted&) {
    }
    if (word == ".COL" && (s.colors.foreground < 0 || s.colors.foreground > 31)) {
      Report(Severity::kWarning,
             "the foreground colour " + std::to_string(s.colors.foreground) +
                 " lies outside 0 to 31; the line does nothing");
    }
    const std::vector<std::string> after = walk_.ScreenLines();
    // .CLS is left out because clearing the screen changes it without anything being wrong.
    if (word != ".CLS" && after != before && !after.empty()) {
      Report(Severity::kError, "the runner reports \"" + Joined(after) + "\"");
      // A later message quotes the whole screen, so this one is wiped away or it would be repeated
      // there.
      walk_.console().ClearScreen();
    }
  }

  const CheckSettings& settings_;
  std::vector<Finding>& findings_;
  ScratchRunner walk_;
  int first_line_ = 1;
  int line_ = 1;   // the buffer line being checked
  int after_ = 1;  // the buffer line after it (and after its continuation)
};

// Runs `body` with the current folder set to `dir`, as zel runs in the lesson's folder.
template <typename Body>
auto InFolder(const std::filesystem::path& dir, Body body) {
  // The old folder is noted before the change, and the destructor goes back to it also when the
  // body throws. If the change itself fails, the exception leaves before there is anything to
  // undo. An empty path, from a lesson named without a folder, stays where it is.
  const std::filesystem::path old = std::filesystem::current_path();
  if (!dir.empty()) std::filesystem::current_path(dir);
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{old};
  return body();
}

}  // namespace

std::vector<Finding> CheckLesson(const std::string& lesson, const CheckSettings& settings) {
  std::vector<Finding> findings;
  Checker checker(settings, findings);
  if (checker.Load(lesson)) checker.Walk();
  // Stored-line findings come first for the whole lesson, and a paragraph's lines are visited more
  // than once, so the list is out of order. The stable sort keeps findings of one line in the
  // order they were made.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  // Messages quote lesson text in code page 437, so they are turned into UTF-8 once, here at the
  // end, when columns and texts have been worked out.
  for (Finding& finding : findings) finding.message = pc::Cp437ToUtf8(finding.message);
  return findings;
}

std::string CheckCommandHelp() {
  return "  check [--drive=X:DIR] [--charset=auto|cp437] LESSON...\n"
         "      Report what would go wrong in each lesson (plain or encoded) as\n"
         "      LESSON:LINE:COLUMN: error|warning: message. The files a lesson names\n"
         "      are looked for from the lesson's folder by the DOS-name rules;\n"
         "      --drive maps a drive letter as zel's option does.\n";
}

ExitStatus RunCheck(const std::vector<std::string>& args) {
  CheckSettings settings;
  std::vector<std::string> lessons;
  for (const std::string& arg : args) {
    // In "--drive=c:DIR" the letter is at position 8, the colon at 9 and the folder from 10 on.
    // The least size of 11 asks for a folder of at least one character; a shorter form ends as an
    // unknown option.
    if (arg.starts_with("--drive=") && arg.size() >= 11 && arg[9] == ':') {
      // The folder is made absolute now, because each lesson is later checked from its own folder,
      // where a relative path would mean something else.
      settings.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(arg[8])))] =
          std::filesystem::absolute(arg.substr(10)).string();
    } else if (arg == "--charset=auto" || arg == "--charset=cp437") {
      settings.charset = arg == "--charset=auto" ? zel::Charset::Auto : zel::Charset::Cp437;
    } else if (arg.starts_with("--")) {
      std::cerr << "zeltool check: unknown option '" << arg << "'\n";
      return ExitStatus::kBadUsage;
    } else {
      lessons.push_back(arg);
    }
  }
  if (lessons.empty()) {
    std::cerr << "zeltool check: no lesson given\n";
    return ExitStatus::kBadUsage;
  }
  bool any_error = false;
  for (const std::string& lesson : lessons) {
    const std::filesystem::path path(lesson);
    std::vector<Finding> findings;
    try {
      // Inside its folder the lesson goes by its bare file name. The folder is changed back after
      // each one, so the next relative path on the command line still holds.
      findings = InFolder(path.parent_path(), [&] {
        return CheckLesson(path.filename().string(), settings);
      });
    } catch (const std::filesystem::filesystem_error& e) {
      std::cerr << "zeltool check: " << lesson << ": " << e.code().message() << "\n";
      // A folder that cannot be entered counts as an error, but the remaining lessons are still
      // checked.
      any_error = true;
      continue;
    }
    for (const Finding& f : findings) {
      const bool error = f.severity == Severity::kError;
      any_error = any_error || error;
      std::cout << lesson << ":" << f.line << ":" << f.column << ": "
                << (error ? "error" : "warning") << ": " << f.message << "\n";
    }
  }
  // Warnings are printed but do not make the command fail.
  return any_error ? ExitStatus::kFailed : ExitStatus::kDone;
}

}  // namespace zeltool
