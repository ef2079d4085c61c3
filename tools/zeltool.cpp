// zeltool, the authoring helper: one subcommand per job.
#include <charconv>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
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

// The command list is put together from the text each command group supplies, so a new command
// needs its help there as well as a branch in Run.
void PrintHelp() {
  std::cout << "Usage: zeltool [--codepage=N] COMMAND [OPTIONS] ARGUMENTS\n"
               "The authoring helper of the VEMOLI lesson system.\n"
               "\n"
               "Commands:\n"
            << LessonCommandsHelp() << CheckCommandHelp() << ImageCommandsHelp() << BankCommandsHelp()
            << GiftCommandsHelp()
            << "\n"
               "Options:\n"
               "  --help      show this text and stop\n"
               "  --version   show the version and stop\n"
               "  --codepage=N  (before the command) the DOS code page UTF-8 sources are\n"
               "              converted to: 437 (default), 850, 852, 857, 860, 863, 865, 866\n"
               "\n"
               "Files are written with CR LF line ends. Files are read as zel reads them:\n"
               "lines end in CR LF, LF or CR, and a Ctrl+Z ends the text.\n"
               "Exit status: 0 done; 1 the contents of a file were refused, or check found\n"
               "an error; 2 bad usage; 4 a file to read is missing or cannot be read; 6 a\n"
               "file could not be written. Failures are printed on standard error, a file's\n"
               "as \"zeltool: FILE: cannot read: why\". Without a command this text is\n"
               "printed on standard output.\n";
}

// "--codepage=N" before the command: the DOS code page that UTF-8 sources are
// converted to (437 unless given).
constexpr std::string_view kCodePageOption = "--codepage=";

// Works through the words from the front: code page, then help, then the command. The words are
// taken by value because the code page option is cut off the list before the rest is looked at.
ExitStatus Run(std::vector<std::string> words) {
  if (!words.empty() && words[0].starts_with(kCodePageOption)) {
    const std::string value = words[0].substr(kCodePageOption.size());
    int code_page = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), code_page);
    // The number must fill the whole value: "850x" stops before the x, an empty value gives no
    // number and 99999999999 overflows an int. SetCodePage is reached only after these tests pass,
    // and has the last word on which numbers are accepted.
    if (ec != std::errc() || end != value.data() + value.size() || !pc::SetCodePage(code_page)) {
      std::cerr << "zeltool: bad --codepage \"" << value
                << "\" (437, 850, 852, 857, 860, 863, 865 or 866)\nTry 'zeltool --help' for more information.\n";
      return ExitStatus::kBadUsage;
    }
    // With the option gone, the command is words[0]. Only one is taken off: a second --codepage=
    // would be looked up as a command.
    words.erase(words.begin());
  }
  // Also catches a line holding nothing but --codepage=N, and must come before words[0] is used
  // below.
  if (words.empty()) {
    std::cerr << "zeltool: no command given\n";
    PrintHelp();
    return ExitStatus::kBadUsage;
  }
  // Help wins wherever it stands, so "encode --help" prints this text and RunEncode is not called.
  // After "--" the word is left to the command as an ordinary argument.
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "--help") {
      PrintHelp();
      return ExitStatus::kDone;
    }
  }
  const std::string& command = words[0];
  const std::vector<std::string> args(words.begin() + 1, words.end());
  // Seen only in the command's place; in "encode --version" it goes to RunEncode among its
  // arguments.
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
