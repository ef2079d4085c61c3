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
#include "dosnames/dos_names.h"
#include "runner/control/startup.h"
#include "runner/core/failure_report.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/platform/platform.h"
#include "runner/platform/program_start.h"
#include "runner/platform/regular_files.h"

namespace {

using zel::kExitBadOptions;
using zel::kExitInternalFailure;
using zel::kExitScriptRanOut;

// The text stops at the "Options:" heading. The runner's own options and the exit statuses are
// kept apart and handed over by main as the trailer.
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
    "  --confine-to=DIR     --confine, with DIR as one more folder the lesson reaches\n"
    "                       (repeatable; for files its folder links to, as a sandbox's)\n"
    "  --charset=auto|cp437 lesson files that are UTF-8 are converted (auto, the default),\n"
    "                       or every file is taken as code page 437\n"
    "  --help, --version    show this text, or the version\n"
    "\n";

// What the command line leaves for main. The initial values here hold for options that are not
// given.
struct RunnerOptions {
  pc::ConsoleOptions console;
  // Empty means that no --seed was given, so --seed=0 stays a seed like any other; main falls back
  // on the clock only when this is empty.
  std::optional<unsigned long> seed;
  zel::DriveMap drives;
  zel::Charset charset = zel::Charset::Auto;
  bool confine = false;
  std::vector<std::string> confine_also;  // --confine-to
  std::string command_tail;
};

// The runner's own options, after the console's.
pc::OptionParse ParseRunnerOption(const std::string& arg, RunnerOptions& options,
                                  std::string& error) {
  if (arg.starts_with("--seed=")) {
    std::string value = arg.substr(7);
    char* end = nullptr;
    // strtoul reports a number out of range through errno and does not clear it on success, so an
    // old value left there would look like an overflow.
    errno = 0;
    unsigned long seed = std::strtoul(value.c_str(), &end, 10);
    // An empty value needs its own test, because strtoul then leaves `end` at the terminating
    // zero, just as after a good number. With "12x" `end` stops at the x and the option is
    // refused.
    if (value.empty() || *end != '\0' || errno != 0) {
      error = "bad --seed \"" + value + "\"";
      return pc::OptionParse::Bad;
    }
    options.seed = seed;
  } else if (arg.starts_with("--drive=")) {
    std::string value = arg.substr(8);
    if (!dosnames::AddDriveOption(value, options.drives)) {
      error = "bad --drive \"" + value + "\" (X:DIR)";
      return pc::OptionParse::Bad;
    }
  } else if (arg == "--confine") {
    options.confine = true;
  } else if (arg.starts_with("--confine-to=")) {
    std::string value = arg.substr(13);
    if (value.empty()) {
      error = "bad --confine-to \"\" (a folder)";
      return pc::OptionParse::Bad;
    }
    // Naming a further folder turns confinement on by itself, so --confine need not be given as
    // well.
    options.confine = true;
    options.confine_also.push_back(std::move(value));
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
    // None of the runner's options matched. `error` stays untouched here, while Bad comes with a
    // text in it.
    return pc::OptionParse::NotMine;
  }
  return pc::OptionParse::Taken;
}

// Writes the dumps and gives the screen back; then the text for standard output and one
// line per failure on standard error. Returns the exit status, that of the first
// failure that ended the run.
int FinishRun(pc::ConsoleSession& session, zel::RunnerState& state, std::string_view after_screen = {}) {
  // The dumps are written before the console is shut down. Each line that comes back is entered as
  // a failure, so a run without an earlier one ends with kExitDumpsNotWritten.
  for (std::string& line : session.WriteFinalDumps("end")) {
    state.failures.Ending(zel::kExitDumpsNotWritten, {{}, 0, std::move(line)});
  }
  // The screen is given back before anything is printed, so that the text lands on the restored
  // terminal and not on the lesson's screen.
  session.console().Shutdown();
  std::cout << after_screen << std::flush;
  // The lines are code page 437 text of the lesson; each is converted on its own, so
  // that the line ends stay line ends.
  const std::string lines = state.failures.Lines("zel");
  // Each pass takes the text up to the next '\n': for "a\nb\n" it prints "a", then starts again at
  // 2. The last line needs its '\n' too, because end + 1 is the next start.
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    std::cerr << pc::Cp437ToUtf8(std::string_view(lines).substr(start, end - start)) << '\n';
    start = end + 1;
  }
  std::cerr << std::flush;
  return state.failures.exit_status();
}

[[noreturn]] void StartInPlace(pc::ConsoleSession& session, zel::RunnerState& state,
                               const std::string& program) {
  pc::Console& console = session.console();
  console.Trace("exec " + program);
  // The run is finished before the exec, because a successful one replaces this process and
  // neither destructors nor stream flushes would follow. The status is dropped, as this process
  // then has no exit of its own.
  FinishRun(session, state);
  // Coming back at all means that the start failed; the value is the errno to report.
  int error = zel::ExecInPlace(program, {});
  std::cerr << "zel: cannot start " << program << ": " << std::strerror(error) << "\n";
  std::exit(kExitInternalFailure);
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  const std::string help_trailer = std::string(kRunnerOptionsHelp) + std::string(zel::ExitStatusHelp());
  const pc::ProgramText text{.name = "zel",
                             .usage = kUsage,
                             .trailer = help_trailer,
                             .version = "zel (VEMOLI for Linux) 2.11\n"};
  auto own = [&options](const std::string& arg, std::string& error) {
    return ParseRunnerOption(arg, options, error);
  };
  // A status here ends the program before a console is opened.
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
  // Platform and state are built on the console. Locals are destroyed in reverse order, so the
  // session, declared first, outlives both.
  zel::Platform platform(console, options.drives, options.charset);
  zel::RunnerState state(console, platform);
  state.code_page_from_command_line = options.console.code_page.has_value();
  // The lesson works in code page 437, so the UTF-8 words of the command line are converted here.
  state.CommandTail = pc::Utf8ToCp437(options.command_tail);
  if (options.confine) state.ConfineFiles = 1;
  state.ConfineAlso = options.confine_also;
  // A file refused for reading (a device, a FIFO, a folder, one past the size limit)
  // takes the missing file's path in the lesson; standard error says why.
  zel::SetReadRefusalObserver([&state](const std::string& message) {
    // File and line are read when the refusal happens, so they name the place the lesson has
    // reached by then. The lambda holds a reference, so `state` must live as long as the observer
    // can be called.
    state.failures.Survived({state.report_file, state.report_line, message});
  });
  state.random.seed(options.seed.value_or(
      static_cast<unsigned long>(console.clock().SecondsSinceMidnight())));

  // Handlers are tried in order, so the general one for std::exception must stay behind the
  // specific ones to leave them their cases.
  try {
    zel::RunStartup(state);
  } catch (const zel::ProgramExit& exit) {
    // StartInPlace does not return, so the line after it serves only exits that name no program to
    // start.
    if (!exit.program_in_place.empty()) StartInPlace(*session, state, exit.program_in_place);
    return FinishRun(*session, state, exit.after_screen);
  } catch (const pc::InputExhausted& exhausted) {
    const std::string waits = "the lesson waits for the student (" + exhausted.what_waited() + ")";
    std::string why;
    // The key script is asked about first, so a run with both a script and the plain front end
    // gets the script's message.
    if (options.console.key_script) {
      why = waits + " and the key script has no key left";
    } else if (options.console.frontend == "plain") {
      why = waits + " and standard input has no key left";
    } else {
      why = waits + ", but there is no terminal or window to type in and no key script (--keys)";
    }
    state.failures.Ending(kExitScriptRanOut, {{}, 0, why});
    return FinishRun(*session, state);
  } catch (const pc::FrontendClosed&) {
  } catch (const std::exception& e) {
    state.failures.Ending(kExitInternalFailure, {{}, 0, std::string("internal failure: ") + e.what()});
    return FinishRun(*session, state);
  }
  // Reached when RunStartup returns and when the front end was closed, which is not entered as a
  // failure. The status then rests on what was recorded before.
  return FinishRun(*session, state);
}
