// zelpcx, the picture program: shows one PCX picture on the console. Started by the
// lesson runner it joins the runner's console (console/shared_console.h); started on its
// own it opens a console of its own with the usual frontend options.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/session.h"
#include "console/shared_console.h"
#include "dosnames/dos_names.h"
#include "pcxview/picture_program.h"

namespace {

// The program's own ending is always 0; the others are the console's common ones.
constexpr int kExitNormal = 0;
constexpr int kExitInternalFailure = 1;
constexpr int kExitBadOptions = 2;
constexpr int kExitScriptRanOut = 3;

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
    "Exit status: 0 (also when nothing could be shown), 2 bad options, 3 the key\n"
    "script ran out while the program waited for a key (headless).\n";

struct Options {
  pc::ConsoleOptions console;
  dosnames::DriveMap drives;
  std::string tail;
};

// Runs the program on the console; the exit status.
int Run(pc::Console& console, const Options& options, pc::ConsoleSession* session) {
  try {
    pcx::RunPictureProgram(console, options.tail, options.drives);
  } catch (const pc::InputExhausted& exhausted) {
    if (session) session->WriteFinalDumps("end");
    console.Present();
    console.Shutdown();
    if (!session) return kExitNormal;  // the runner gave the program end of input
    std::cerr << "zelpcx: the program waits for a key (" << exhausted.what_waited()
              << ") and the key script has no key left\n";
    return kExitScriptRanOut;
  } catch (const pc::FrontendClosed&) {
    return kExitNormal;
  } catch (const std::exception& e) {
    if (session) session->WriteFinalDumps("end");
    console.Shutdown();
    std::cerr << "zelpcx: internal failure: " << e.what() << "\n";
    return kExitInternalFailure;
  }
  if (session) session->WriteFinalDumps("end");
  console.Present();  // a joined console hands its state back to the runner here
  console.Shutdown();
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
  std::string error;
  auto session = pc::ConsoleSession::Open(options.console, error);
  if (!session) {
    std::cerr << "zelpcx: " << error << "\n";
    return kExitBadOptions;
  }
  return Run(session->console(), options, session.get());
}
