// zeltool, the authoring helper: one subcommand per job.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bank_commands.h"
#include "tools/exit_status.h"
#include "tools/gift_commands.h"
#include "tools/image_commands.h"
#include "tools/lesson_check.h"
#include "tools/lesson_commands.h"

namespace zeltool {
namespace {

// The version of the system this tool belongs to.
constexpr std::string_view kVersion = "2.11.0";

void PrintHelp() {
  std::cout << "Usage: zeltool COMMAND [OPTIONS] ARGUMENTS\n"
               "The authoring helper of the VEMOLI lesson system.\n"
               "\n"
               "Commands:\n"
            << LessonCommandsHelp() << CheckCommandHelp() << ImageCommandsHelp() << BankCommandsHelp()
            << GiftCommandsHelp()
            << "\n"
               "Options:\n"
               "  --help      show this text and stop\n"
               "  --version   show the version and stop\n"
               "\n"
               "Files are written with CR LF line ends. Files are read as zel reads them:\n"
               "lines end in CR LF, LF or CR, and a Ctrl+Z ends the text.\n"
               "Exit status: 0 done; 1 a file could not be read or written, or its contents\n"
               "were refused, or check found an error; 2 bad usage.\n";
}

ExitStatus Run(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::cerr << "zeltool: no command given\nTry 'zeltool --help' for more information.\n";
    return ExitStatus::kBadUsage;
  }
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "--help") {
      PrintHelp();
      return ExitStatus::kDone;
    }
  }
  const std::string& command = words[0];
  const std::vector<std::string> args(words.begin() + 1, words.end());
  if (command == "--version") {
    std::cout << "zeltool " << kVersion << "\n";
    return ExitStatus::kDone;
  }
  if (command == "encode") return RunEncode(args);
  if (command == "decode") return RunDecode(args);
  if (command == "check") return RunCheck(args);
  if (command == "image") return RunImage(args);
  if (command == "bank") return RunBank(args);
  if (command == "gift") return RunGift(args);
  std::cerr << "zeltool: unknown command '" << command
            << "'\nTry 'zeltool --help' for more information.\n";
  return ExitStatus::kBadUsage;
}

}  // namespace
}  // namespace zeltool

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return zeltool::ToExitCode(zeltool::Run(words));
}
