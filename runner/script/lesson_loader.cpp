#include "runner/script/lesson_loader.h"

#include <cmath>
#include <cstdlib>

#include "runner/script/lesson_codec.h"
#include "runner/core/failure.h"
#include "runner/state/runner_state.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

// The header number starts in this column of the first line of an encoded file.
constexpr std::size_t kHeaderNumberColumn = 10;

bool EndsInContinuation(std::string_view line) { return !line.empty() && line.back() == '&'; }

// A number as the PC reads one from text: leading blanks skipped, an optional sign,
// digits with an optional decimal point; reading stops at the first character that
// cannot continue the number.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string digits;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits += text[i++];
  bool point = false;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
    point = point || text[i] == '.';
    digits += text[i++];
  }
  return std::strtod(digits.c_str(), nullptr);
}

// Rounds to the nearest whole number, halves to the even neighbour, held in 16 bits.
int RoundToKey(double value) {
  double r = std::nearbyint(value);
  if (r < -32768 || r > 32767) throw RunFailure(failure::kOverflow);
  return static_cast<int>(r);
}

// Appends the used file's next line, decoded when the file is encoded.
void AppendDecodedUsedLine(RunnerState& s, std::string& line) {
  if (s.UsedFileEncoded) {
    line += DecodeLine(s.used_file->ReadLine(), s.LineKey);
  } else {
    s.used_file->AppendLine(line);
  }
}

}  // namespace

std::unique_ptr<LineReader> OpenLessonFile(RunnerState& s, std::string_view name) {
  return s.platform.OpenText(name, kMaxLessonLines, kEncodedHeaderMark);
}

std::string TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

int LineKeyFromHeader(std::string_view header) {
  std::string_view number = header.size() >= kHeaderNumberColumn
                                ? header.substr(kHeaderNumberColumn - 1)
                                : std::string_view();
  return RoundToKey(LeadingNumber(number) - kEncodedKeyOffset);
}

void OpenLesson(RunnerState& s) {
  s.StatusFlag = kStatusOk;
  s.report_file = s.LessonFileName;
  s.lesson_open_failure = 0;
  if (s.LessonFileName.empty()) {
    s.StatusFlag = kStatusFailed;
    return;
  }
  try {
    s.lesson_file.reset();
    s.lesson_file = OpenLessonFile(s, s.LessonFileName);
    s.LessonLocked = 0;
    if (s.lesson_file->at_end()) return;
    std::string first = s.lesson_file->ReadLine();
    if (first.empty()) first = " ";
    if (static_cast<unsigned char>(first[0]) == kEncodedHeaderMark) {
      s.LessonLocked = 1;
      s.LineKey = LineKeyFromHeader(first);
      return;
    }
    s.lesson_file->Rewind();
  } catch (const RunFailure& failure) {
    s.lesson_file.reset();
    s.lesson_open_failure = failure.number();
    s.StatusFlag = kStatusFailed;
  }
}

void NoteLessonNotRead(RunnerState& s, const std::string& name, int failure_number) {
  std::string message = "not found";
  if (failure_number != 0 && failure_number != failure::kFileNotFound) {
    message = "cannot read: " + std::string(FailureNumberText(failure_number));
  }
  s.failures.Ending(kExitLessonNotRead, {name, 0, message});
}

void LoadLessonLines(RunnerState& s) {
  if (!s.lesson_file) return;
  ++s.script_version;
  for (;;) {
    if (s.lesson_file->at_end()) {
      s.lesson_file.reset();
      return;
    }
    s.CurrentLine = s.lesson_file->ReadLine();
    if (s.LessonLocked == 1) s.CurrentLine = DecodeLine(s.CurrentLine, s.LineKey);
    ++s.LineCount;
    std::string stored = TrimTrailingBlanks(s.CurrentLine);
    if (stored.size() > kMaxStoredLineLength) stored.resize(kMaxStoredLineLength);
    s.ScriptBuffer[s.LineCount] = std::move(stored);
    if (s.LineCount >= kMaxLessonLines) return;
  }
}

void ClearScriptBuffer(RunnerState& s) {
  for (auto& line : s.ScriptBuffer) line.clear();
  ++s.script_version;
  s.LineCount = 0;
}

void FetchLine(RunnerState& s) {
  s.StatusFlag = kStatusOk;
  if (s.LineCursor > s.LastLine) {
    s.StatusFlag = kStatusFailed;
    s.CurrentLine = ".end";
    return;
  }
  auto entry = [&](int n) -> const std::string& {
    static const std::string empty;
    return n >= 1 && n <= kMaxLessonLines ? s.ScriptBuffer[n] : empty;
  };
  s.CurrentLine = entry(s.LineCursor);
  ++s.LineCursor;
  if (EndsInContinuation(s.CurrentLine)) {
    s.CurrentLine.pop_back();
    s.CurrentLine += entry(s.LineCursor);
    ++s.LineCursor;
  }
}

LineTaken TakeNextLine(RunnerState& s) {
  for (;;) {
    if (s.UsedFileActive == 1) {
      if (UsedFileAtEnd(s)) {
        // The used file has run out: the script goes on, as in the interpreter loop.
        s.UsedFileActive = 0;
        s.used_file.reset();
        continue;
      }
      ReadUsedFileLine(s);
      return LineTaken::Taken;
    }
    if (s.LineCursor > s.LastLine) {
      s.EndOfLesson = 1;
      return LineTaken::ScriptEnded;
    }
    FetchLine(s);
    return LineTaken::Taken;
  }
}

bool UsedFileAtEnd(const RunnerState& s) { return !s.used_file || s.used_file->at_end(); }

void ReadUsedFileLine(RunnerState& s) {
  // The line grows in place: each continuation costs its own length, not the length of
  // all that came before it.
  std::string& line = s.CurrentLine;
  const auto trim = [&line] {
    const std::size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
  };
  line.clear();
  AppendDecodedUsedLine(s, line);
  trim();
  while (!s.used_file->at_end() && EndsInContinuation(line)) {
    line.pop_back();
    AppendDecodedUsedLine(s, line);
    trim();
  }
}

}  // namespace zel
