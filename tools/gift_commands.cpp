/*
 * Converts question paragraphs of a runner lesson to GIFT quiz text and GIFT quizzes back to
 * question bank source. Export lets the runner's own loader and paragraph analyser fill one shared
 * RunnerState, and an Exporter turns each finished question into one GIFT line. Import cuts the
 * quiz into chunks at blank lines, and an Importer parses each chunk into directive lines. Both
 * directions work in UTF-8 and touch their output only after the whole input is converted. What
 * cannot be carried over becomes a warning on standard error, which leaves the exit status as it
 * is.
 */
#include "tools/gift_commands.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "console/console.h"
#include "console/cp437.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/questions/question_paragraph.h"
#include "tools/scratch_runner.h"
#include "tools/whole_text_files.h"

namespace zeltool {
namespace {

constexpr std::size_t npos = std::string::npos;

// The tolerance of the runner's numeric rule for a single target.
constexpr double kRunnerTolerance = 0.0000005;

// The column is a fixed 1, because callers know only the line where a question starts; it
// completes the usual file:line:column form of a diagnostic.
void Warn(const std::string& file, int line, const std::string& message) {
  std::cerr << file << ":" << line << ":1: warning: " << message << "\n";
}

// ---- export ----

// Characters that GIFT reads as syntax, written with a backslash.
std::string GiftEscaped(const std::string& utf8) {
  // Works byte by byte on UTF-8, because the escaped characters are all ASCII and no byte of a
  // multi-byte sequence can equal one. The backslash is escaped too, so that Unescaped gives back
  // the same text: a=b becomes a\=b and then a=b again.
  std::string out;
  for (char c : utf8) {
    if (c == '~' || c == '=' || c == '#' || c == '{' || c == '}' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The number of a numeric target as GIFT writes it: a single target with the runner's
// tolerance, or a range.
std::string GiftNumber(const std::string& target) {
  const std::size_t separator = target.find(';');
  auto text = [](double value) {
    // NumberText may put a space in front of a number; it is cut so that the parts join without
    // gaps.
    std::string t = zel::NumberText(value);
    return t.starts_with(' ') ? t.substr(1) : t;
  };
  // The runner separates the ends of a range with a semicolon: the target 2;5 becomes 2..5.
  if (separator != npos) {
    return text(zel::NumericValue(target.substr(0, separator))) + ".." +
           text(zel::NumericValue(target.substr(separator + 1)));
  }
  // The written tolerance has to stay equal to kRunnerTolerance. RunnerNumber takes a tolerance up
  // to that constant as a single target, so a larger one here would come back from an import as a
  // range.
  return text(zel::NumericValue(target)) + ":0.0000005";
}

// Collects the GIFT lines of one lesson. The count of questions also numbers their titles, so it
// grows only when a question is really added.
struct Exporter {
  std::string lesson;
  std::vector<std::string> gift;  // UTF-8 lines
  int questions = 0;

  void Warning(int line, const std::string& message) const { Warn(lesson, line, message); }

  // The response lines of an entry as one feedback text; commands among them are left
  // out.
  std::string Feedback(const std::vector<std::string>& table, int first, int last, int line) const {
    std::string text;
    // The bounds are 1-based and inclusive. A first of 0 ends the loop at once and gives no
    // feedback, and a last beyond the table stops at its end.
    for (int i = first; i <= last && i >= 1 && i <= static_cast<int>(table.size()); ++i) {
      const std::string& response = table[static_cast<std::size_t>(i - 1)];
      if (response.starts_with('.')) {
        Warning(line, "the command \"" + pc::Cp437ToUtf8(response) + "\" in a response is left out");
        continue;
      }
      text += (text.empty() ? "" : " ") + pc::Cp437ToUtf8(response);
    }
    // The leading # is GIFT's feedback mark and is added after escaping; a # within the response
    // itself gets a backslash.
    return text.empty() ? "" : "#" + GiftEscaped(text);
  }

  // The short-answer form of an entry's text by its rule.
  std::string Pattern(const zel::AnswerEntry& entry, int line) const {
    // The forms chosen here mirror Importer::Add: *paris* is read back as the contains rule and a
    // bare paris as EXACT NOCASE. The other rules fall back to the bare form with a warning, so
    // they return from an import as EXACT NOCASE.
    const std::string text = GiftEscaped(pc::Cp437ToUtf8(entry.text));
    switch (entry.mode) {
      case zel::MatchMode::Contains:
        return "*" + text + "*";
      case zel::MatchMode::ExactNoCase:
        return text;
      case zel::MatchMode::Exact:
        Warning(line, "GIFT cannot say that letter case matters: \"" + text + "\" is any case there");
        return text;
      case zel::MatchMode::List:
        Warning(line, "GIFT has no list rule: \"" + text + "\" must be typed in this order there");
        return text;
      case zel::MatchMode::SoundsLike:
        Warning(line, "GIFT has no sound-alike rule: \"" + text + "\" must be spelt so there");
        return text;
      case zel::MatchMode::Forced:
      case zel::MatchMode::ForcedNoCase:
        Warning(line, "GIFT has no forced typing: \"" + text + "\" is a plain answer there");
        return text;
      // Reached only when some right entry is not numeric; when all are, Add calls GiftNumber
      // instead.
      case zel::MatchMode::Numeric:
        Warning(line, "the numeric answer \"" + text + "\" is text in a question of text answers");
        return text;
    }
    return text;
  }

  // Builds one GIFT line from an analysed paragraph, for example "::Q1::Capital of France?
  // {=*paris*#Yes}". Losses that concern the whole question are reported first, then the text, the
  // right entries, the wrong entries and the response to any other answer follow in that order.
  void Add(const zel::QuestionState& q, int line, bool counted) {
    if (q.MaxTries > 1) {
      Warning(line, "GIFT has no tries: the " + std::to_string(q.MaxTries) + " tries are not kept");
    }
    if (!q.FinalResponses.empty()) Warning(line, "GIFT has no response after the last try; it is left out");
    if (!counted) Warning(line, "GIFT counts every question: NOCOUNT is not kept");
    // GIFT marks a whole block as numeric with one leading #, so a single right entry of another
    // kind turns the question into a text question.
    bool numeric = true;
    for (const zel::AnswerEntry& e : q.RightEntries) numeric = numeric && e.mode == zel::MatchMode::Numeric;

    std::string text;
    for (const std::string& question_line : q.QuestionText) {
      if (question_line.starts_with('.')) {
        Warning(line, "the command \"" + pc::Cp437ToUtf8(question_line) + "\" in the question is left out");
        continue;
      }
      // The joint is a backslash and the letter n, not a line break, which keeps the question on
      // one output line. Each line is escaped before joining, or the joint's own backslash would
      // be doubled.
      text += (text.empty() ? "" : "\\n") + GiftEscaped(pc::Cp437ToUtf8(question_line));
    }
    std::string answers = numeric ? "#" : "";
    for (const zel::AnswerEntry& e : q.RightEntries) {
      answers += "=" + (numeric ? GiftNumber(e.text) : Pattern(e, line)) +
                 Feedback(q.RightResponses, e.first_response, e.last_response, line) + " ";
    }
    for (const zel::AnswerEntry& e : q.WrongEntries) {
      if (numeric && e.mode != zel::MatchMode::Numeric) {
        Warning(line, "a numeric question takes numbers only: the wrong answer \"" +
                          pc::Cp437ToUtf8(e.text) + "\" is left out");
        continue;
      }
      // Zero credit marks the answer as wrong while keeping its feedback; Answers reads the %0%
      // back as a wrong answer.
      answers += "=%0%" + (numeric ? GiftNumber(e.text) : Pattern(e, line)) +
                 Feedback(q.WrongResponses, e.first_response, e.last_response, line) + " ";
    }
    if (!q.OtherWrongResponses.empty()) {
      if (numeric) {
        Warning(line, "a numeric question has no response to any other answer; it is left out");
      } else {
        // A lone star matches whatever is typed, so it stands after the specific answers.
        answers += "=%0%*" +
                   Feedback(q.OtherWrongResponses, 1, static_cast<int>(q.OtherWrongResponses.size()), line) +
                   " ";
      }
    }
    // Drops the space after the last answer. The string cannot be empty here: it starts with #
    // when numeric, and otherwise at least one right entry has been written.
    answers.pop_back();
    ++questions;
    // A blank line separates GIFT questions, and Import splits at it too.
    if (!gift.empty()) gift.emplace_back();
    gift.push_back("::Q" + std::to_string(questions) + "::" + text + " {" + answers + "}");
  }
};

ExitStatus Export(const std::string& lesson, const std::optional<std::string>& output) {
  ScratchRunner scratch({}, zel::Charset::Auto);
  zel::RunnerState& s = scratch.state();
  s.LessonFileName = lesson;
  zel::OpenLesson(s);
  if (s.StatusFlag != zel::kStatusOk) {
    std::cerr << "zeltool gift: cannot open " << lesson << "\n";
    return ExitStatus::kFailed;
  }
  const int header = s.LessonLocked == 1 ? 1 : 0;
  zel::LoadLessonLines(s);
  s.LastLine = s.LineCount;
  s.LineCursor = 1;
  Exporter exporter{lesson, {}, 0};
  while (s.LineCursor <= s.LastLine) {
    // Taken before the fetch and the collecting move the cursor on, so that warnings name the line
    // of @BEG.
    const int line = s.LineCursor + header;
    zel::FetchLine(s);
    std::string text = s.CurrentLine;
    // Upper case is applied to a copy; the state's own line stays as written for CollectParagraph.
    // The same copy is searched for NOCOUNT below.
    zel::UpcaseOutsideLiteral(text);
    if (zel::CommandWordOf(text) != "@BEG") continue;
    bool complete = false;
    // A failure or a wish for more input inside one paragraph only marks that paragraph as
    // incomplete; without the handlers it would end the export of the whole lesson. The analysis
    // is not run when the lesson ended before the paragraph did.
    try {
      zel::CollectParagraph(s);
      complete = s.EndOfLesson == 0 &&
                 zel::AnalyseParagraph(s) == zel::ParagraphAnalysis::Complete;
    } catch (const zel::RunFailure&) {
    } catch (const pc::InputExhausted&) {
    }
    if (!complete) {
      exporter.Warning(line, "the question paragraph is incomplete and left out (zeltool check tells why)");
      // The flag has to be cleared, or the test above would call every later paragraph incomplete.
      s.EndOfLesson = 0;
      continue;
    }
    exporter.Add(s.question, line, text.find("NOCOUNT") == npos);
  }
  // An export without questions is still a success and gives an empty output, whereas Import fails
  // when it finds none.
  if (exporter.questions == 0) exporter.Warning(1, "the lesson holds no question paragraph");
  std::ostringstream out;
  for (const std::string& gift_line : exporter.gift) out << gift_line << "\n";
  if (!output) {
    std::cout << out.str();
    return ExitStatus::kDone;
  }
  std::string error;
  if (!ReplaceFile(*output, out.str(), error)) return NotWritten(*output, error);
  return ExitStatus::kDone;
}

// ---- import ----

// The position of the first `c` at or after `from` that no backslash escapes.
std::size_t FindUnescaped(const std::string& text, char c, std::size_t from = 0) {
  // A backslash takes the next character with it, so in a\=b=c the search for = finds position 4.
  // The start must not lie between a backslash and its character, or that character would count as
  // unescaped.
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == c) {
      return i;
    }
  }
  return npos;
}

// GIFT text with its escapes undone; "\n" is a line break.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept. Each pair is consumed
    // together, so an escaped backslash followed by n stays a backslash and an n instead of
    // becoming a line break.
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Trimmed(const std::string& text) {
  // The line break belongs to the trimmed set because a chunk holds several source lines joined by
  // it.
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// One parsed answer. The value keeps its escapes because RunnerNumber still has to tell a plain
// colon from an escaped one.
struct GiftAnswer {
  bool right = true;
  std::string value;     // escapes kept
  std::string feedback;  // unescaped
};

// The answers of a block, each starting at an unescaped "=" or "~".
std::optional<std::vector<GiftAnswer>> Answers(const std::string& block, std::string& refused) {
  // The reason in refused has two uses: with no result it tells why the block cannot be taken,
  // with a result it is only a warning. Importer::Add checks it in both cases.
  std::vector<GiftAnswer> answers;
  std::size_t i = FindUnescaped(block, '=');
  const std::size_t tilde = FindUnescaped(block, '~');
  if (tilde != npos) {
    refused = "a multiple-choice question has no short-answer form";
    return std::nullopt;
  }
  // Anything before the first answer means another kind of question, and so does a block without
  // any "=", such as {TRUE}.
  if (i == npos || !Trimmed(block.substr(0, i)).empty()) {
    refused = "only short-answer and numeric questions can be taken";
    return std::nullopt;
  }
  while (i != npos) {
    const std::size_t next = FindUnescaped(block, '=', i + 1);
    std::string answer = block.substr(i + 1, next == npos ? npos : next - i - 1);
    if (answer.find("->") != npos) {
      refused = "a matching question has no short-answer form";
      return std::nullopt;
    }
    GiftAnswer a;
    if (answer.starts_with('%')) {
      const std::size_t close = answer.find('%', 1);
      // A percent sign that is not closed counts as zero credit and leaves an empty value. For
      // %50%Lyon#Close the credit is 50, so Lyon becomes a wrong answer with the feedback Close.
      const double credit = close == npos ? 0 : std::atof(answer.substr(1, close - 1).c_str());
      if (credit != 100 && credit != 0) refused = "partial credit is taken as a wrong answer";
      a.right = credit == 100;
      answer = close == npos ? "" : answer.substr(close + 1);
    }
    const std::size_t hash = FindUnescaped(answer, '#');
    // When there is no # the length is npos, which takes the whole answer.
    a.value = Trimmed(answer.substr(0, hash));
    if (hash != npos) a.feedback = Trimmed(Unescaped(answer.substr(hash + 1)));
    answers.push_back(a);
    i = next;
  }
  return answers;
}

// A GIFT number "n", "n:tolerance" or "low..high" as the runner's numeric target.
std::optional<std::string> RunnerNumber(const std::string& value) {
  auto number = [](const std::string& text) -> std::optional<double> {
    const std::string t = Trimmed(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The number must fill the whole text: 12 is taken, 12abc is not.
    if (end == t.c_str() || *end != '\0') return std::nullopt;
    return v;
  };
  auto text = [](double v) {
    std::string t = zel::NumberText(v);
    return t.starts_with(' ') ? t.substr(1) : t;
  };
  // The range form is tried before the colon form, and both of its ends must be numbers.
  if (const std::size_t dots = value.find(".."); dots != npos) {
    auto low = number(value.substr(0, dots)), high = number(value.substr(dots + 2));
    if (!low || !high) return std::nullopt;
    return text(*low) + ";" + text(*high);
  }
  const std::size_t colon = FindUnescaped(value, ':');
  auto target = number(Unescaped(value.substr(0, colon)));
  if (!target) return std::nullopt;
  if (colon == npos) return text(*target);
  auto tolerance = number(value.substr(colon + 1));
  if (!tolerance) return std::nullopt;
  if (std::fabs(*tolerance) <= kRunnerTolerance) return text(*target);
  // The runner has no tolerance of its own in a target, so it becomes a range: 3:0.5 gives the
  // ends 2.5 and 3.5. The sign of the tolerance is ignored.
  return text(*target - std::fabs(*tolerance)) + ";" + text(*target + std::fabs(*tolerance));
}

// Gathers the source lines of all accepted questions. A question is built in a local list and
// appended only at the end of Add, so a refused one leaves nothing behind.
struct Importer {
  std::string file;
  std::vector<std::string> source;  // UTF-8 lines
  int questions = 0;

  void Add(const std::string& chunk, int line) {
    std::string text = chunk;
    if (text.starts_with("::")) {
      // The title is dropped. One that is not closed leaves an empty text, which the search for
      // braces below reports.
      const std::size_t end = text.find("::", 2);
      text = end == npos ? "" : text.substr(end + 2);
    }
    const std::size_t open = FindUnescaped(text, '{');
    const std::size_t close = open == npos ? npos : FindUnescaped(text, '}', open);
    if (open == npos || close == npos) {
      Warn(file, line, "a text without answers is no question; it is left out");
      return;
    }
    std::string question = Trimmed(text.substr(0, open));
    // Drops a format mark such as [html]. Without a closing bracket, npos + 1 wraps to 0 and the
    // text is kept whole.
    if (question.starts_with('[')) question = Trimmed(question.substr(question.find(']') + 1));
    const std::string after = Trimmed(text.substr(close + 1));
    // Text behind the braces means a fill-in question, so a gap is drawn where the answers stood:
    // "Rome is in {=Italy} today" becomes "Rome is in _____ today".
    if (!after.empty()) question += " _____ " + after;
    std::string block = Trimmed(text.substr(open + 1, close - open - 1));
    // General feedback is cut before the answers are split, or it would be taken for feedback of
    // the last answer.
    if (const std::size_t general = block.find("####"); general != npos) {
      Warn(file, line, "the general feedback is left out");
      block = block.substr(0, general);
    }
    const bool numeric = block.starts_with('#');
    if (numeric) {
      block = Trimmed(block.substr(1));
      // A single number may stand without its "=".
      if (!block.starts_with('=')) block = "=" + block;
    }
    std::string refused;
    auto answers = Answers(block, refused);
    if (!answers) {
      Warn(file, line, refused + "; it is left out");
      return;
    }
    if (!refused.empty()) Warn(file, line, refused);

    std::vector<std::string> lines;
    std::istringstream question_lines(Unescaped(question));
    for (std::string l; std::getline(question_lines, l);) lines.push_back(l);
    // @READ ends the question text; the answer rules have to follow it.
    lines.emplace_back("@READ");
    bool any_right = false;
    std::vector<std::string> other;
    for (const GiftAnswer& a : *answers) {
      std::string rule, value;
      if (numeric) {
        auto target = RunnerNumber(a.value);
        if (!target) {
          Warn(file, line, "\"" + a.value + "\" is no number; the answer is left out");
          continue;
        }
        rule = "NUMERIC ";
        value = *target;
      } else if (a.value == "*") {
        if (a.right) {
          Warn(file, line, "an answer that takes everything as right is left out");
        } else if (!a.feedback.empty()) {
          // Kept apart and appended after the loop, because an @WRONG without a parameter answers
          // for everything not matched before it, wherever the star stood in the quiz. A second
          // such answer replaces the first.
          other = {"@WRONG", a.feedback};
        }
        continue;
      } else {
        value = Unescaped(a.value);
        // Holds only when the second star is the last character, as in *paris*. The rule then
        // stays empty, which is the contains rule that Pattern writes this way.
        if (value.size() >= 2 && value.front() == '*' && value.back() == '*' &&
            value.find('*', 1) == value.size() - 1) {
          value = value.substr(1, value.size() - 2);
        } else {
          if (value.find('*') != npos) {
            Warn(file, line, "a wildcard inside \"" + value + "\" is taken as any text around it");
            std::erase(value, '*');
          } else {
            rule = "EXACT NOCASE ";
          }
        }
      }
      if (value.find("*)") != npos) {
        Warn(file, line, "\"" + value + "\" holds \"*)\", which ends a lesson's parameter; left out");
        continue;
      }
      if (!a.right && a.feedback.empty()) continue;  // judged wrong anyway
      // Set only after the checks that drop an answer, so a question whose right answers were all
      // dropped is refused below.
      any_right = any_right || a.right;
      // For example =Paris gives "@RIGHT EXACT NOCASE (*Paris*)".
      lines.push_back(std::string(a.right ? "@RIGHT " : "@WRONG ") + rule + "(*" + value + "*)");
      if (!a.feedback.empty()) lines.push_back(a.feedback);
    }
    if (!any_right) {
      Warn(file, line, "the question has no right answer the runner can take; it is left out");
      return;
    }
    lines.insert(lines.end(), other.begin(), other.end());
    // The separator goes between questions only, so the source neither starts nor ends with it.
    if (!source.empty()) source.emplace_back("@@");
    source.insert(source.end(), lines.begin(), lines.end());
    ++questions;
  }
};

ExitStatus Import(const std::string& quiz, const std::string& output) {
  std::string error;
  auto bytes = ReadFileBytes(quiz, error);
  if (!bytes) {
    std::cerr << "zeltool gift: cannot read " << quiz << ": " << error << "\n";
    return ExitStatus::kFailed;
  }
  std::string text = *bytes;
  // A byte order mark would otherwise stick to the first line and hide a leading "::" or "//" from
  // the tests for them.
  if (text.starts_with("\xEF\xBB\xBF")) text = text.substr(3);
  Importer importer{quiz, {}, 0};
  std::string chunk;
  int chunk_line = 0;
  int n = 0;
  // Ends the current question. The chunk is cleared even if it was refused, so that its text
  // cannot run into the next one.
  auto flush = [&] {
    if (!Trimmed(chunk).empty()) importer.Add(Trimmed(chunk), chunk_line);
    chunk.clear();
  };
  for (const std::string& line : SplitLines(text)) {
    // Counted before any line is skipped, so that warnings give true line numbers of the quiz
    // file.
    ++n;
    const std::string trimmed = Trimmed(line);
    // Comment and category lines are skipped without ending a question, so a comment may stand
    // between its lines.
    if (trimmed.starts_with("//")) continue;
    if (trimmed.starts_with("$CATEGORY:")) continue;
    if (trimmed.empty()) {
      flush();
      continue;
    }
    if (chunk.empty()) chunk_line = n;
    chunk += (chunk.empty() ? "" : "\n") + line;
  }
  // The last question need not be followed by a blank line.
  flush();
  // Checked before writing, so a quiz with nothing usable leaves the output file alone.
  if (importer.questions == 0) {
    std::cerr << "zeltool gift: " << quiz << " holds no short-answer or numeric question\n";
    return ExitStatus::kFailed;
  }
  std::vector<std::string> cp437;
  for (const std::string& line : importer.source) cp437.push_back(pc::Utf8ToCp437(line));
  if (!WriteDosLines(output, cp437, error)) {
    std::cerr << "zeltool gift: cannot write " << output << ": " << error << "\n";
    return ExitStatus::kFailed;
  }
  return ExitStatus::kDone;
}

}  // namespace

std::string GiftCommandsHelp() {
  return "  gift export LESSON [OUTPUT]\n"
         "      Write the question paragraphs of LESSON as GIFT questions (UTF-8) to\n"
         "      OUTPUT or standard output: the contains rule as *text*, exact answers,\n"
         "      numbers with the runner's tolerance, ranges as low..high, responses as\n"
         "      feedback. What GIFT cannot say is reported as a warning.\n"
         "  gift import QUIZ.gift SOURCE\n"
         "      Write the short-answer and numeric questions of QUIZ.gift as the source\n"
         "      of a question bank (for bank build); other kinds are reported and left\n"
         "      out.\n";
}

// The argument counts are exact; a missing or an extra word leads to the usage message. Leaving
// out OUTPUT passes no name, which sends the export to standard output.
ExitStatus RunGift(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "export" && (args.size() == 2 || args.size() == 3)) {
    return Export(args[1], args.size() == 3 ? std::optional<std::string>(args[2]) : std::nullopt);
  }
  if (!args.empty() && args[0] == "import" && args.size() == 3) return Import(args[1], args[2]);
  std::cerr << "zeltool gift: usage: zeltool gift export LESSON [OUTPUT] | gift import QUIZ.gift SOURCE\n"
               "Try 'zeltool --help' for more information.\n";
  return ExitStatus::kBadUsage;
}

}  // namespace zeltool
