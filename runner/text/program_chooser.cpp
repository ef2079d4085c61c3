#include "runner/text/program_chooser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/graphics/text_mode_switch.h"
#include "runner/platform/dos_files.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

// The most lesson files the list holds; the menu entries follow them.
constexpr std::size_t kMaxListedFiles = 80;
// The menu entries after the files, in this order.
constexpr std::string_view kEndEntry = "End";
constexpr std::string_view kByNameEntry = "Enter by name";
constexpr std::string_view kEditEntry = "Edit.";
// The lesson files of the lesson folder.
constexpr std::string_view kLessonPattern = "*.ZEL";
// The chooser's own screen: white on blue.
constexpr int kListForeground = 15;
constexpr int kListBackground = 1;
// Where the heading and the list start.
constexpr int kHeadingRow = 2;
constexpr int kListRow = 4;
// Four entries to a row, at these columns.
constexpr std::array<int, 4> kEntryColumns = {1, 20, 40, 60};

// The shown text of an entry: up to, not including, its first ".".
std::string ShownEntry(const std::string& entry) { return entry.substr(0, entry.find('.')); }

// The names of the lesson files of the path prefix, at most 80, in order of their
// character codes.
std::vector<std::string> LessonFiles(const RunnerState& s) {
  std::vector<std::string> files =
      SearchDosDirectory(s.PathPrefix + std::string(kLessonPattern), s.platform.drives());
  if (files.size() > kMaxListedFiles) files.resize(kMaxListedFiles);
  // std::string compares its characters as unsigned codes.
  std::sort(files.begin(), files.end());
  return files;
}

void ShowList(RunnerState& s, const std::vector<std::string>& entries, int shown_count) {
  Platform& p = s.platform;
  SwitchToTextMode(s);
  p.SetColors(kListForeground, kListBackground);
  p.ClearScreen();
  p.Locate(kHeadingRow, 1, false);
  p.PrintLine("Choose program to use:");
  p.Locate(kListRow, 1, true);
  const int width = p.WidthCols();
  for (int i = 1; i <= shown_count; ++i) {
    const std::size_t slot = static_cast<std::size_t>((i - 1) % 4);
    const int col = kEntryColumns[slot];
    p.Locate(p.CursorRow(), col);
    std::string text = PrintedNumber(i) + ")" + ShownEntry(entries[static_cast<std::size_t>(i - 1)]);
    // A name longer than a DOS name would run into the next entry or, from the last
    // column, onto the next row: it is cut where its place ends.
    const int room = (slot + 1 < kEntryColumns.size() ? kEntryColumns[slot + 1] : width + 1) - col;
    if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));
    p.Print(text);
    if (i % 4 == 0) p.NewLine();
  }
}

// Asks until the answer starts with the number of a shown entry, and returns it.
int AskChoice(RunnerState& s, int shown_count) {
  Platform& p = s.platform;
  for (;;) {
    p.NewLine();
    p.Print("Enter choice, " + s.PressEnterPrompt);
    // Rounded as a whole number would be, but compared before it is held in 16 bits,
    // so that a huge answer is only out of range.
    const double choice = std::nearbyint(NumericValue(p.InputLine(wait_name::kMenu)));
    if (choice >= 1 && choice <= shown_count) return static_cast<int>(choice);
  }
}

}  // namespace

void ProgramChooser(RunnerState& s) {
  s.StatusFlag = kStatusOk;
  std::vector<std::string> file_list = LessonFiles(s);
  const int file_count = static_cast<int>(file_list.size());
  file_list.emplace_back(kEndEntry);
  file_list.emplace_back(kByNameEntry);
  file_list.emplace_back(kEditEntry);
  const bool editing_allowed = s.LessonLocked != 1 && s.NoEdit != 1;
  const int shown_count = editing_allowed ? file_count + 3 : file_count + 1;

  ShowList(s, file_list, shown_count);
  const int choice = AskChoice(s, shown_count);

  Platform& p = s.platform;
  if (choice == file_count + 3) {
    s.StatusFlag = kStatusChooserLeft;
  } else if (choice == file_count + 1) {
    s.StatusFlag = kStatusFailed;
  } else if (choice == file_count + 2) {
    p.NewLine();
    p.Print("Enter file name (.ZEL assumed):");
    s.LessonFileName = p.InputLine(wait_name::kMenu);
    if (s.LessonFileName.find('.') == std::string::npos) s.LessonFileName += ".ZEL";
  } else {
    s.LessonFileName = file_list[static_cast<std::size_t>(choice - 1)];
  }
  // A name with a drive is taken as it is; any other name lies in the lesson folder.
  // After "End" and "Edit." no lesson is opened, and the name is left alone.
  if (s.StatusFlag == kStatusOk && s.LessonFileName.find(':') == std::string::npos) {
    s.LessonFileName = s.PathPrefix + s.LessonFileName;
  }

  p.SetColors(s.chooser_foreground, s.chooser_background);
  p.ClearScreen();
}

}  // namespace zel
