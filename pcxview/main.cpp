// zelpcx, the picture program: shows one PCX picture on the console. Started by the
// lesson runner it joins the runner's console (console/shared_console.h); started on its
// own it opens a console of its own with the usual frontend options.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/session.h"
#include "console/shared_console.h"
#include "dosnames/dos_names.h"
#include "pcxview/picture_program.h"

namespace {

// Started by the runner the program's ending is always 0 and it says nothing; started
// on its own it reports as the runner does.
constexpr int kExitNormal = 0;
constexpr int kExitInternalFailure = 1;
constexpr int kExitBadOptions = 2;
constexpr int kExitScriptRanOut = 3;
constexpr int kExitPictureNotRead = 4;
constexpr int kExitDumpsNotWritten = 7;

constexpr std::string_view kUsage =
    "Usage: zelpcx [OPTIONS] NAME TYPE, X, Y[, TYPE2[, MODE2]]\n"
    "Shows the PCX picture NAME (\".PCX\" added when it has no extension) in display\n"
    "type TYPE with its upper-left corner at pixel X, Y. With TYPE2 it then waits for a\n"
    "key and selects display type TYPE2 in mode MODE2 (1 graphics, 0 text). Types:\n"
    "0 CGA 320x200x4, 1 CGA 640x200x2, 2 EGA 320x200x16, 3 EGA 640x200x16,\n"
    "4 EGA 640x350x2, 5 EGA 640x350x16, 6 VGA 640x480x2, 7 VGA 640x480x16,\n"
    "8 VGA 320x200x256. Started by zel, it draws on zel's screen; --frontend opens a\n"
    "console of its own even then.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kOwnOptionsHelp =
    "  --drive=X:DIR        let the DOS drive X: stand for the folder DIR (repeatable;\n"
    "                       zel passes its own)\n"
    "  --help, --version    show this text, or the version\n"
    "\n"
    "Exit status: 0 a picture shown, and always when started by zel; 1 an internal\n"
    "failure; 2 bad options, a command tail that asks for nothing or a display type\n"
    "this console does not show; 3 the key script ran out while the program waited for\n"
    "a key (headless); 4 the picture file is missing, unreadable or not a PCX picture;\n"
    "7 a --screen-out, --attrs-out, --png-out, --screen-log or --trace file could not\n"
    "be written. Each failure is also printed on standard error as \"zelpcx: FILE:\n"
    "message\" once the screen is given back. Without a command tail the usage is\n"
    "printed on standard output.\n";

struct Options {
  pc::ConsoleOptions console;
  dosnames::DriveMap drives;
  std::string tail;
};

// Gives the screen back, then reports on standard error: the lines in `failures`, and
// those of the dumps that could not be written. Returns the exit status.
int Finish(pc::Console& console, pc::ConsoleSession* session, int status,
           std::vector<std::string> failures) {
  if (session) {
    for (std::string& line : session->WriteFinalDumps("end")) {
      failures.push_back(std::move(line));
      if (status == kExitNormal) status = kExitDumpsNotWritten;
    }
  }
  console.Present();  // a joined console hands its state back to the runner here
  console.Shutdown();
  for (const std::string& line : failures) std::cerr << "zelpcx: " << line << "\n";
  return status;
}

// Runs the program on the console; the exit status. Without a session the console is
// the runner's, and the program says nothing.
int Run(pc::Console& console, const Options& options, pc::ConsoleSession* session) {
  try {
    const pcx::PictureOutcome outcome =
        pcx::RunPictureProgram(console, options.tail, options.drives);
    if (!session) return Finish(console, nullptr, kExitNormal, {});
    using Kind = pcx::PictureOutcome::Kind;
    switch (outcome.kind) {
      case Kind::Shown:
        return Finish(console, session, kExitNormal, {});
      case Kind::BadTail:
        return Finish(console, session, kExitBadOptions,
                      {"nothing to show: the command tail is NAME TYPE, X, Y (see zelpcx --help)"});
      case Kind::TypeRefused:
        return Finish(console, session, kExitBadOptions, {outcome.message});
      case Kind::FileFailed:
        return Finish(console, session, kExitPictureNotRead, {outcome.message});
    }
  } catch (const pc::InputExhausted& exhausted) {
    // Without a session the runner gave the program end of input.
    if (!session) return Finish(console, nullptr, kExitNormal, {});
    return Finish(console, session, kExitScriptRanOut,
                  {"the program waits for a key (" + exhausted.what_waited() +
                   ") and the key script has no key left"});
  } catch (const pc::FrontendClosed&) {
    return kExitNormal;
  } catch (const std::exception& e) {
    return Finish(console, session, kExitInternalFailure, {std::string("internal failure: ") + e.what()});
  }
  return kExitNormal;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const pc::ProgramText text{.name = "zelpcx",
                             .usage = kUsage,
                             .trailer = kOwnOptionsHelp,
                             .version = "zelpcx (VEMOLI for Linux) 2.11\n"};
  auto own = [&options](const std::string& arg, std::string& error) {
    if (!arg.starts_with("--drive=")) return pc::OptionParse::NotMine;
    if (dosnames::AddDriveOption(std::string_view(arg).substr(8), options.drives)) {
      return pc::OptionParse::Taken;
    }
    error = "bad --drive \"" + arg.substr(8) + "\" (X:DIR)";
    return pc::OptionParse::Bad;
  };
  if (auto status = pc::ReadCommandLine(argc, argv, text, options.console, own, options.tail)) {
    return *status;
  }

  if (!options.console.frontend_named) {
    if (std::unique_ptr<pc::Console> joined = pc::JoinSharedConsole()) {
      return Run(*joined, options, nullptr);
    }
  }
  if (options.tail.empty()) {
    std::cout << kUsage.substr(0, kUsage.find("\n\nOptions:")) << "\n";
    return kExitNormal;
  }
  std::string error;
  auto session = pc::ConsoleSession::Open(options.console, error);
  if (!session) {
    std::cerr << "zelpcx: " << error << "\n";
    return kExitBadOptions;
  }
  return Run(session->console(), options, session.get());
}
