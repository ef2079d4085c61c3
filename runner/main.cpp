// zel, the lesson runner: parses the command line, opens the console and runs the
// start-up sequence on it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/session.h"
#include "runner/control/startup.h"
#include "runner/core/run_end.h"
#include "runner/core/runner_state.h"
#include "runner/platform/platform.h"
#include "runner/platform/program_start.h"

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitInternalFailure = 1;
constexpr int kExitBadOptions = 2;
constexpr int kExitScriptRanOut = 3;

constexpr std::string_view kUsage =
    "Usage: zel [OPTIONS] [programname]\n"
    "Runs a lesson. With ZELPASS.ACE and ZELBUFF.ACE in the current folder the lesson\n"
    "editor's buffer runs and the editor starts again at the end; otherwise the lesson\n"
    "file programname (\".ZEL\" added when it has no extension) runs.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kRunnerOptionsHelp =
    "  --seed=N             seed the random generator with N instead of the time of day\n"
    "  --drive=X:DIR        let the DOS drive X: stand for the folder DIR (repeatable)\n"
    "  --confine            keep the lesson in its folder and the --drive folders: files\n"
    "                       elsewhere, and programs named by a path outside, are not there\n"
    "  --charset=auto|cp437 lesson files that are UTF-8 are converted (auto, the default),\n"
    "                       or every file is taken as code page 437\n"
    "  --help, --version    show this text, or the version\n"
    "\n"
    "Exit status: 0 a normal end, 1 an internal failure, 2 bad options, 3 the key\n"
    "script ran out while the lesson waited for the student (headless).\n";

struct RunnerOptions {
  pc::ConsoleOptions console;
  std::optional<unsigned long> seed;
  zel::DriveMap drives;
  zel::Charset charset = zel::Charset::Auto;
  bool confine = false;
  std::string command_tail;
};

// The runner's own options, after the console's.
pc::OptionParse ParseRunnerOption(const std::string& arg, RunnerOptions& options,
                                  std::string& error) {
  if (arg.starts_with("--seed=")) {
    std::string value = arg.substr(7);
    char* end = nullptr;
    errno = 0;
    unsigned long seed = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0) {
      error = "bad --seed \"" + value + "\"";
      return pc::OptionParse::Bad;
    }
    options.seed = seed;
  } else if (arg.starts_with("--drive=")) {
    std::string value = arg.substr(8);
    if (value.size() < 3 || value[1] != ':' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
      error = "bad --drive \"" + value + "\" (X:DIR)";
      return pc::OptionParse::Bad;
    }
    options.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))] =
        value.substr(2);
  } else if (arg == "--confine") {
    options.confine = true;
  } else if (arg.starts_with("--charset=")) {
    std::string value = arg.substr(10);
    if (value == "auto") {
      options.charset = zel::Charset::Auto;
    } else if (value == "cp437") {
      options.charset = zel::Charset::Cp437;
    } else {
      error = "bad --charset \"" + value + "\" (auto or cp437)";
      return pc::OptionParse::Bad;
    }
  } else {
    return pc::OptionParse::NotMine;
  }
  return pc::OptionParse::Taken;
}

[[noreturn]] void StartInPlace(pc::ConsoleSession& session, const std::string& program) {
  pc::Console& console = session.console();
  console.Trace("exec " + program);
  session.WriteFinalDumps("end");
  console.Shutdown();
  int error = zel::ExecInPlace(program, {});
  std::cerr << "zel: cannot start " << program << ": " << std::strerror(error) << "\n";
  std::exit(kExitInternalFailure);
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  const pc::ProgramText text{.name = "zel",
                             .usage = kUsage,
                             .trailer = kRunnerOptionsHelp,
                             .version = "zel (VEMOLI for Linux) 2.11\n"};
  auto own = [&options](const std::string& arg, std::string& error) {
    return ParseRunnerOption(arg, options, error);
  };
  if (auto status = pc::ReadCommandLine(argc, argv, text, options.console, own,
                                        options.command_tail)) {
    return *status;
  }

  std::string error;
  auto session = pc::ConsoleSession::Open(options.console, error);
  if (!session) {
    std::cerr << "zel: " << error << "\n";
    return kExitBadOptions;
  }
  pc::Console& console = session->console();
  zel::Platform platform(console, options.drives, options.charset);
  zel::RunnerState state(console, platform);
  state.CommandTail = pc::Utf8ToCp437(options.command_tail);
  if (options.confine) state.ConfineFiles = 1;
  state.random.seed(options.seed.value_or(
      static_cast<unsigned long>(console.clock().SecondsSinceMidnight())));

  try {
    zel::RunStartup(state);
  } catch (const zel::ProgramExit& exit) {
    if (!exit.program_in_place.empty()) StartInPlace(*session, exit.program_in_place);
  } catch (const pc::InputExhausted& exhausted) {
    session->WriteFinalDumps("end");
    console.Shutdown();
    std::cerr << "zel: the lesson waits for the student (" << exhausted.what_waited()
              << ") and the key script has no key left\n";
    return kExitScriptRanOut;
  } catch (const pc::FrontendClosed&) {
  } catch (const std::exception& e) {
    session->WriteFinalDumps("end");
    console.Shutdown();
    std::cerr << "zel: internal failure: " << e.what() << "\n";
    return kExitInternalFailure;
  }
  session->WriteFinalDumps("end");
  console.Shutdown();
  return kExitNormal;
}
