#include "runner/control/startup.h"

#include <array>
#include <string_view>
#include <vector>

#include "runner/control/config_files.h"
#include "runner/control/lesson_end.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/keys.h"
#include "dosnames/confinement.h"
#include "runner/platform/dos_files.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

// The hand-over files the lesson editor leaves in the current folder.
constexpr std::string_view kEditorPassFile = "ZELPASS.ACE";
constexpr std::string_view kEditorBufferFile = "ZELBUFF.ACE";

// The note shown for a lesson file that cannot be opened: two half-note pauses keep
// it on the screen for about two seconds before the short beep.
constexpr std::string_view kNotFoundSound = "p2p2a64";

constexpr std::array<std::string_view, 8> kUsageText = {
    "VEMOLI Version 2.11",
    "",
    "The correct command format is:",
    "",
    "ZEL programname",
    "",
    "Please renter the command with a programname.",
    "If you want to edit a file, use the ZELEDIT program.",
};

void ShowUsageAndEnd(Platform& p) {
  p.ClearScreen();
  for (std::string_view line : kUsageText) p.PrintLine(line);
  // The screen goes when the terminal is given back: the text is printed on standard
  // output again once it has.
  std::string copy;
  for (std::string_view line : kUsageText) copy += std::string(line) + "\n";
  throw ProgramExit{.after_screen = copy};
}

// The lesson file named by the command tail: upper case, leading blanks removed,
// ".ZEL" added to a name without a "." and the path prefix put before a name
// without a "\".
std::string LessonNameFromTail(const RunnerState& s, std::string name) {
  UpcaseAscii(name);
  if (name.find('.') == std::string::npos) name = TrimTrailingBlanks(name) + ".ZEL";
  if (name.find('\\') == std::string::npos && !s.PathPrefix.empty()) name = s.PathPrefix + name;
  return name;
}

// Under confinement the lesson's folder and the --drive folders are the only ones the
// lesson reaches, from its own file on.
void ConfineToLessonFolder(RunnerState& s, std::string_view lesson_name) {
  if (s.ConfineFiles != 1) return;
  std::vector<std::string> folders;
  const auto lesson = ResolveExistingPath(lesson_name, s.platform.drives());
  const auto created = lesson ? lesson : ResolvePathForCreate(lesson_name, s.platform.drives());
  const std::size_t slash = created ? created->rfind('/') : std::string::npos;
  folders.push_back(slash == std::string::npos ? "." : created->substr(0, slash + 1));
  for (const auto& [letter, folder] : s.platform.drives()) folders.push_back(folder);
  folders.insert(folders.end(), s.ConfineAlso.begin(), s.ConfineAlso.end());
  dosnames::ConfineFiles(folders);
}

void LoadEditorBuffer(RunnerState& s) {
  s.StartedByEditor = 1;
  s.report_file = kEditorBufferFile;
  s.LessonLocked = 0;
  ConfineToLessonFolder(s, kEditorBufferFile);
  s.lesson_file = OpenLessonFile(s, kEditorBufferFile);
  LoadLessonLines(s);
}

void LoadNamedLesson(RunnerState& s) {
  std::string tail = s.CommandTail;
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                  : tail.find_first_not_of(' '));
  if (tail.empty()) ShowUsageAndEnd(s.platform);
  s.NoEdit = 1;
  s.LessonFileName = LessonNameFromTail(s, tail);
  ConfineToLessonFolder(s, s.LessonFileName);
  OpenLesson(s);
  if (s.StatusFlag == kStatusFailed) {
    Platform& p = s.platform;
    p.Locate(25, 40, false);
    p.Print("File " + s.LessonFileName + " not found");
    p.Play(kNotFoundSound);
    NoteLessonNotRead(s, s.LessonFileName, s.lesson_open_failure);
  }
  LoadLessonLines(s);
}

// Esc keys typed ahead during loading are dropped, and so is the first other key.
void DiscardTypedAheadEsc(Platform& p) {
  while (auto key = p.ReadKey()) {
    if (*key != keys::kEsc) break;
  }
}

}  // namespace

void RunStartup(RunnerState& s) {
  ApplyCodePageSetting(s);
  LoadAltKeyTable(s);
  // No trap is in force yet: an ALT-key file that cannot be read counts as missing.
  try {
    ApplyAltKeyFile(s);
  } catch (const RunFailure&) {
  }
  s.platform.SetColors(7, 0);
  ReadSettingsFile(s);
  try {
    if (s.platform.FileExists(kEditorPassFile) && s.platform.FileExists(kEditorBufferFile)) {
      LoadEditorBuffer(s);
    } else {
      LoadNamedLesson(s);
    }
    DiscardTypedAheadEsc(s.platform);
    if (s.LineKey == 0) s.LessonLocked = 0;
  } catch (const RunFailure& failure) {
    StartupTrap(s, failure);
  }
  RunLessonToItsEnd(s);
}

}  // namespace zel
