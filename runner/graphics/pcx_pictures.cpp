#include "runner/graphics/pcx_pictures.h"

#include <optional>
#include <string>
#include <string_view>

#include "runner/core/arguments.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "dosnames/confinement.h"
#include "runner/platform/dos_files.h"
#include "runner/platform/platform.h"
#include "runner/platform/program_start.h"

namespace zel {
namespace {

constexpr std::size_t npos = std::string::npos;

// The picture program as the command interpreter finds it.
constexpr std::string_view kPictureProgram = "ZELPCX";

// The picture program's display type for the runner's screen mode; the last one passed
// for the other modes.
int DisplayTypeFor(int screen_mode, int previous_type) {
  switch (screen_mode) {
    case 1:
      return 0;  // 320 x 200, 4 colours
    case 2:
      return 1;  // 640 x 200, 2 colours
    case 9:
      return 5;  // 640 x 350, 16 colours
    default:
      return previous_type;
  }
}

std::string WithPictureExtension(std::string name) {
  if (name.find('.') == npos) name += ".PCX";
  return name;
}

}  // namespace

std::optional<std::string> PcxFileNameOf(std::string_view line) {
  const std::optional<std::string_view> name = FirstArgument(line);
  if (!name) return std::nullopt;
  return WithPictureExtension(std::string(*name));
}

void PcxCommand(RunnerState& s) {
  s.PcxDisplayType = DisplayTypeFor(s.ScreenMode, s.PcxDisplayType);
  const std::size_t blank = s.CurrentLine.find(' ');
  if (blank == npos) return;
  s.CurrentLine = s.CurrentLine.substr(blank + 1);
  const std::string_view rest = s.CurrentLine;

  std::string name;
  int x = 0;
  int y = 0;
  const std::size_t name_end = rest.find(' ');
  if (name_end == npos) {
    name = rest;
  } else {
    name = rest.substr(0, name_end);
    const std::size_t comma = rest.find(',', name_end);
    if (comma != npos) {
      x = RoundedValue(rest.substr(name_end + 1, comma - name_end - 1));
      y = RoundedValue(rest.substr(comma + 1));
    }
  }
  name = WithPictureExtension(std::move(name));
  // Kept in its folders, a lesson shows only pictures there: the picture program, which
  // knows nothing of the confinement, gets the file's own path, and another picture is
  // one that is not there, of which nothing is drawn.
  if (dosnames::FilesConfined()) {
    const std::optional<std::string> path = ResolveExistingPath(name, s.platform.drives());
    if (!path) return;
    name = *path;
  }

  // The picture program's command tail, e.g. "PIC.PCX  5, 0, 0". It reaches the program
  // as one argument, so that no name in a lesson becomes shell syntax.
  const std::string tail = name + " " + NumberText(s.PcxDisplayType) + "," + NumberText(x) + "," +
                           NumberText(y);
  // The program finds the picture with the runner's drive map.
  s.platform.RunProgramWithText(kPictureProgram, tail, dosnames::DriveOptions(s.platform.drives()));
}

}  // namespace zel
