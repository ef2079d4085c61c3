// zeltool check: finds what would go wrong in a lesson before a student meets it.
#pragma once

#include <string>
#include <vector>

#include "runner/platform/dos_files.h"
#include "runner/platform/text_files.h"
#include "tools/exit_status.h"

namespace zeltool {

enum class Severity { kWarning, kError };

// One finding, at a line and column of the lesson file (both from 1).
struct Finding {
  int line = 1;
  int column = 1;
  Severity severity = Severity::kWarning;
  std::string message;  // UTF-8
};

struct CheckSettings {
  zel::DriveMap drives;
  zel::Charset charset = zel::Charset::Auto;
};

// Checks one lesson, named as zel names it: the DOS-name rules and the drive map apply,
// and the files it names are looked for from the current folder. The findings come in
// line order.
std::vector<Finding> CheckLesson(const std::string& lesson, const CheckSettings& settings);

// The part of zeltool's help that describes the command.
std::string CheckCommandHelp();

// "zeltool check [--drive=X:DIR] [--charset=auto|cp437] LESSON...": prints each finding
// as "LESSON:LINE:COLUMN: error|warning: message" on standard output.
ExitStatus RunCheck(const std::vector<std::string>& args);

}  // namespace zeltool
