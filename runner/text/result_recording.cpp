#include "runner/text/result_recording.h"

#include <string>

#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/append_files.h"
#include "runner/platform/platform.h"
#include "runner/text/inline_markup.h"

namespace zel {
namespace {

constexpr std::string_view kFileWord = "FILE=";

// What stands between the record text and the time of day when the time is asked for.
constexpr std::string_view kBeforeTime = " 0 ;";

}  // namespace

void RecordCommand(RunnerState& s) {
  // A grade report may have left its file open on the result channel.
  s.ResultFile.reset();
  std::string& line = s.CurrentLine;
  UpcaseOutsideLiteral(line);
  std::string name = kDefaultResultFile;
  bool with_time = false;
  if (const std::size_t at = line.find(kFileWord); at != std::string::npos) {
    const std::size_t start = at + kFileWord.size();
    const std::size_t blank = line.find(' ', start);
    if (blank == std::string::npos) {
      name = line.substr(start);
    } else {
      name = line.substr(start, blank - start);
      with_time = line.find("TIME", blank) != std::string::npos;
    }
  }
  TakeLiteralParameter(line);
  InlinePass(s);
  std::string record = line;
  if (with_time) record += std::string(kBeforeTime) + s.platform.TimeText();
  s.WritingResults(name, [&] {
    s.ResultFile = AppendFile::Open(name, s.platform.drives());
    s.ResultFile->WriteLine(record);
  });
  s.ResultFile.reset();
}

}  // namespace zel
