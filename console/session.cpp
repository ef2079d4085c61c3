/*
 * Turns command-line words into a running console and, when the run stops, into files.
 * ReadCommandLine offers each option to ParseConsoleOption and then to the program's own parser;
 * Open takes the filled options, settles on a frontend and a clock, and hooks the trace and the
 * screen log into the console. From then on the console calls back into the session, which appends
 * to its open descriptors and gathers write failures. WriteFinalDumps has to be called before the
 * session is destroyed, since the destructor writes no dump.
 */
#include "console/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>

#include "console/cp437.h"
#include "console/frontends/headless.h"
#include "console/frontends/plain.h"
#include "console/frontends/remote.h"
#include "console/frontends/terminal.h"
#include "console/frontends/window.h"
#include "console/png_writer.h"
#include "console/speech.h"
#include "console/screen_dump.h"
#include "console/write_all.h"

namespace pc {
namespace {

// Appending keeps what earlier runs left in the file, unlike WriteFile, which truncates it.
// Returns -1 with errno set on failure.
int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Replaces the file's content; on failure returns the errno of the step that failed.
int WriteFile(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  // errno is saved before close, which may overwrite it. A close that fails counts as a failed
  // write too, but an earlier error takes precedence.
  int error_number = WriteAll(fd, data) ? 0 : errno;
  if (::close(fd) != 0 && error_number == 0) error_number = errno;
  return error_number;
}

std::string CannotWrite(const std::string& path, std::string_view why) {
  return path + ": cannot write: " + std::string(why);
}

// The largest --scale: a 640-pixel display 16 times over is already wider than any
// desktop.
constexpr int kMaxWindowScale = 16;

// Binary mode passes the bytes on unchanged. An empty file succeeds with empty text; false means
// that the file could not be opened.
bool ReadFileText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// Splits the argument at its first '=', so "--keys=a=b" has the name "--keys" and the value "a=b".
// Each branch checks its value before storing it, so a Bad result leaves that option's field as it
// was, with the reason in `error`.
OptionParse ParseConsoleOption(std::string_view arg, ConsoleOptions& options, std::string& error) {
  auto eq = arg.find('=');
  std::string_view name = arg.substr(0, eq);
  std::string value = eq == std::string_view::npos ? std::string() : std::string(arg.substr(eq + 1));
  // Tells "--keys" from "--keys=", which both leave `value` empty.
  const bool has_value = eq != std::string_view::npos;
  // Refuses a missing value and an empty one alike, so "--trace" and "--trace=" both fail.
  auto need_value = [&]() {
    if (!has_value || value.empty()) {
      error = std::string(name) + " needs a value (" + std::string(name) + "=...)";
      return false;
    }
    return true;
  };

  if (name == "--frontend") {
    if (!need_value()) return OptionParse::Bad;
    if (value != "auto" && value != "window" && value != "terminal" && value != "headless" &&
        value != "plain" && value != "remote") {
      error = "unknown frontend \"" + value +
              "\" (auto, window, terminal, headless, plain or remote)";
      return OptionParse::Bad;
    }
    options.frontend = value;
    options.frontend_named = true;
  } else if (name == "--keys") {
    // An empty script is accepted here: "--keys=" still sets key_script, and Open tests whether it
    // is set, not whether it has text. The comma expression stores the message and then yields
    // Bad.
    if (!has_value) return error = "--keys needs a key script", OptionParse::Bad;
    options.key_script = value;
    options.frontend_named = true;
  } else if (name == "--keys-file") {
    if (!need_value()) return OptionParse::Bad;
    std::string text;
    if (!ReadFileText(value, text)) {
      error = "cannot read the key file " + value;
      return OptionParse::Bad;
    }
    options.key_script = text;
    options.frontend_named = true;
  } else if (name == "--screen-out") {
    if (!need_value()) return OptionParse::Bad;
    options.screen_out = value;
  } else if (name == "--attrs-out") {
    if (!need_value()) return OptionParse::Bad;
    options.attrs_out = value;
  } else if (name == "--png-out") {
    if (!need_value()) return OptionParse::Bad;
    options.png_out = value;
  } else if (name == "--screen-log") {
    if (!need_value()) return OptionParse::Bad;
    options.screen_log = value;
  } else if (name == "--trace") {
    if (!need_value()) return OptionParse::Bad;
    options.trace = value;
  } else if (name == "--clock") {
    // The parsed number is thrown away. Parsing only validates the text, which Open parses again
    // when it builds the virtual clock.
    double s;
    if (!need_value()) return OptionParse::Bad;
    if (!ParseClockText(value, s)) {
      error = "bad --clock \"" + value + "\" (HH:MM:SS)";
      return OptionParse::Bad;
    }
    options.clock_text = value;
  } else if (name == "--date") {
    int y, m, d;
    if (!need_value()) return OptionParse::Bad;
    if (!ParseDateText(value, y, m, d)) {
      error = "bad --date \"" + value + "\" (MM-DD-YYYY)";
      return OptionParse::Bad;
    }
    options.date_text = value;
  } else if (name == "--scale") {
    if (!need_value()) return OptionParse::Bad;
    int scale = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
    // from_chars stops at the first character that does not fit, so the end has to be compared as
    // well: "2x" reads as 2 but leaves the "x" and is refused.
    if (ec != std::errc() || end != value.data() + value.size() || scale < 1 ||
        scale > kMaxWindowScale) {
      error = "bad --scale \"" + value + "\" (a whole number from 1 to " +
              std::to_string(kMaxWindowScale) + ")";
      return OptionParse::Bad;
    }
    options.window_scale = scale;
  } else if (name == "--terminal-graphics") {
    if (!need_value()) return OptionParse::Bad;
    if (std::find(std::begin(kTerminalGraphicsChoices), std::end(kTerminalGraphicsChoices), value) ==
        std::end(kTerminalGraphicsChoices)) {
      error = "bad --terminal-graphics \"" + value + "\" (auto, symbols, sixel, kitty, iterm or none)";
      return OptionParse::Bad;
    }
    options.terminal_graphics = value;
  } else if (name == "--aspect") {
    if (!need_value()) return OptionParse::Bad;
    if (value == "4:3") {
      options.window_aspect = PixelAspect::Monitor4x3;
    } else if (value == "square") {
      options.window_aspect = PixelAspect::Square;
    } else {
      error = "bad --aspect \"" + value + "\" (4:3 or square)";
      return OptionParse::Bad;
    }
  } else if (name == "--speak" && !has_value) {
    // Reached only without '='. "--speak=1" matches no branch and comes back as NotMine.
    options.speak = true;
  } else if (name == "--codepage") {
    if (!need_value()) return OptionParse::Bad;
    int code_page = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), code_page);
    if (ec != std::errc() || end != value.data() + value.size() || !IsKnownCodePage(code_page)) {
      error = "bad --codepage \"" + value + "\" (437, 850, 852, 857, 860, 863, 865 or 866)";
      return OptionParse::Bad;
    }
    // The code page is switched here, while the options are still being read; Open does not look
    // at code_page.
    if (!SetCodePage(code_page)) {
      error = "--codepage: the C library cannot convert code page " + value;
      return OptionParse::Bad;
    }
    options.code_page = code_page;
  } else {
    return OptionParse::NotMine;
  }
  return OptionParse::Taken;
}

// Two loops share one index: the first consumes options, and the second joins whatever is left
// from where the first stopped. "--speak -- --x y" therefore sets speak and gives the tail "--x
// y". Words are appended to `tail`, so the caller should pass it in empty.
std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramText& text,
                                   ConsoleOptions& console, const OwnOptionParser& own,
                                   std::string& tail) {
  auto bad = [&](const std::string& message) {
    std::cerr << text.name << ": " << message << " (see " << text.name << " --help)\n";
    return 2;
  };
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      // Steps over the "--" itself, so that it does not become part of the tail.
      ++i;
      break;
    }
    // Options need two dashes; a word such as "-x" already begins the tail.
    if (!arg.starts_with("--")) break;
    if (arg == "--help") {
      std::cout << text.usage << ConsoleOptionsHelp() << text.trailer;
      return 0;
    }
    if (arg == "--version") {
      std::cout << text.version;
      return 0;
    }
    std::string error;
    OptionParse parsed = ParseConsoleOption(arg, console, error);
    // The console's parser goes first, so a program cannot redefine a console option. `own` may be
    // an empty function, and calling that would throw.
    if (parsed == OptionParse::NotMine && own) parsed = own(arg, error);
    if (parsed == OptionParse::Bad) return bad(error);
    if (parsed == OptionParse::NotMine) return bad("unknown option " + arg);
  }
  for (; i < argc; ++i) {
    if (!tail.empty()) tail += ' ';
    tail += argv[i];
  }
  return std::nullopt;
}

// The text is a literal, so the returned view stays valid for the whole run. Nothing ties it to
// ParseConsoleOption: a new option or choice has to be entered in both.
std::string_view ConsoleOptionsHelp() {
  return "  --frontend=auto|window|terminal|headless|plain|remote\n"
         "                       how the console is shown (auto: a window when a display\n"
         "                       is available, else the terminal, else headless; plain:\n"
         "                       lines on standard output for screen readers and braille,\n"
         "                       keys from standard input; remote: in a web page, through\n"
         "                       zelserve)\n"
         "  --keys=SCRIPT        type SCRIPT for the student (implies headless)\n"
         "  --keys-file=FILE     the same, from a file; a line break is Enter\n"
         "  --screen-out=FILE    write the text screen when the run stops\n"
         "  --attrs-out=FILE     write the screen's colour attributes at the same moment\n"
         "  --png-out=FILE       write the display as a PNG picture at the same moment\n"
         "  --screen-log=FILE    append a screen dump at every wait and at the end\n"
         "  --trace=FILE         append one line per sound, program start and mode change\n"
         "  --clock=HH:MM:SS     start the virtual clock there (headless)\n"
         "  --date=MM-DD-YYYY    start the virtual clock on that day (headless)\n"
         "  --scale=N            draw the window's pixels N times over (default 2; less\n"
         "                       when the window would not fit the desktop)\n"
         "  --aspect=4:3|square  the window in the shape of a 4:3 monitor (default), or\n"
         "                       with square pixels\n"
         "  --terminal-graphics=auto|symbols|sixel|kitty|iterm|none\n"
         "                       how the terminal draws graphics modes (auto: the best\n"
         "                       it offers; none: only their text)\n"
         "                       In the window F12 writes a screenshot into the pictures\n"
         "                       folder (XDG_PICTURES_DIR) when there is one, else into the\n"
         "                       current folder, and the title says where; Alt+Enter\n"
         "                       switches fullscreen on and off.\n"
         "  --speak              say each new line and prompt through espeak-ng; Esc or\n"
         "                       the next screen stops it\n"
         "  --codepage=N         the DOS code page of the text's bytes: 437 (default), 850,\n"
         "                       852, 857, 860, 863, 865 or 866\n";
}

// Works in a fixed order: settle the frontend, parse the key script, build clock, frontend and
// console, then open the trace and the log. A failure that ends the run returns before either of
// those two files has been opened or created.
std::unique_ptr<ConsoleSession> ConsoleSession::Open(const ConsoleOptions& options,
                                                     std::string& error) {
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<ConsoleSession> session(new ConsoleSession());
  session->options_ = options;

  std::string choice = options.frontend;
  // Only "auto" and "headless" get past this with a key script, and below a script turns "auto"
  // into headless.
  if ((choice == "terminal" || choice == "window" || choice == "plain" || choice == "remote") &&
      options.key_script) {
    error = "a key script types for the headless frontend only";
    return nullptr;
  }
  // The window first when a desktop is there, then the terminal, then headless. A
  // window that auto cannot open is named in one line before the run goes on without
  // it; one that was asked for ends the run.
  std::unique_ptr<Frontend> window;
  if ((choice == "auto" && !options.key_script && WindowDisplayAvailable()) || choice == "window") {
    std::string why;
    window = MakeWindowFrontend({.scale = options.window_scale, .aspect = options.window_aspect}, why);
    if (!window && choice == "window") {
      error = "no window: " + why;
      return nullptr;
    }
    if (!window) {
      // Only "auto" without a key script gets here, so this test matches the one that makes the
      // choice below, and the message names the frontend that follows.
      const char* next = TerminalFrontendAvailable() ? "the terminal" : "headless";
      std::string line = std::string(program_invocation_short_name) + ": no window: " + why +
                         "; running in " + next + "\n";
      WriteAll(STDERR_FILENO, line);
    }
  }
  if (window) {
    choice = "window";
  } else if (choice == "auto" || choice == "window") {
    choice = !options.key_script && TerminalFrontendAvailable() ? "terminal" : "headless";
  }

  std::vector<ScriptEvent> script;
  // A script that does not parse ends the run here, before any console exists.
  if (options.key_script) {
    KeyScriptParse parsed = ParseKeyScript(*options.key_script);
    if (!parsed.error.empty()) {
      error = parsed.error;
      return nullptr;
    }
    script = std::move(parsed.events);
  }

  // With neither option given the clock has its default start. With only one, the other half comes
  // from the real clock: --clock=08:30:00 alone starts at 08:30 on today's date. The results of
  // the two parsers are not looked at, so the texts in the options must already have passed
  // ParseConsoleOption.
  auto virtual_clock = [&options] {
    if (!options.clock_text && !options.date_text) return std::make_unique<VirtualClock>();
    RealClock real;
    std::string date = options.date_text.value_or(real.DateText());
    std::string time = options.clock_text.value_or(real.TimeText());
    int y, m, d;
    double s;
    ParseDateText(date, y, m, d);
    ParseClockText(time, s);
    return std::make_unique<VirtualClock>(y, m, d, s);
  };
  // --speak goes with every frontend; without a synthesizer the run goes on silent.
  std::unique_ptr<SpeechQueue> speech;
  if (options.speak) {
    speech = SpeechQueue::Start();
    if (!speech) {
      WriteAll(STDERR_FILENO, std::string(program_invocation_short_name) + ": --speak: " +
                                  SpeechQueue::kSynthesizer + " is not installed; going on without speech\n");
    }
  }
  // Wraps the frontend when there is a speech queue and otherwise hands it back unchanged. The
  // queue is moved away, so this works for one frontend per call of Open; the branches below
  // exclude each other.
  auto spoken = [&speech](std::unique_ptr<Frontend> frontend) {
    return speech ? WithSpeech(std::move(frontend), std::move(speech)) : std::move(frontend);
  };
  // A person typing at a terminal gets the real clock. Piped input gets a virtual clock, which the
  // frontend receives as well.
  if (choice == "plain" && PlainInputIsTerminal()) {
    session->console_ = std::make_unique<Console>(std::make_unique<RealClock>(), spoken(MakePlainFrontend(nullptr)));
  } else if (choice == "plain") {
    std::unique_ptr<VirtualClock> clock = virtual_clock();
    // The pointer is taken before the clock moves into the console, because the move leaves
    // `clock` empty. The clock object itself stays where it is.
    VirtualClock* keys_clock = clock.get();
    session->console_ = std::make_unique<Console>(std::move(clock), spoken(MakePlainFrontend(keys_clock)));
  } else if (choice == "headless") {
    std::unique_ptr<VirtualClock> clock = virtual_clock();
    // The frontend is given the same clock that the console owns from the next lines on.
    auto frontend = std::make_unique<HeadlessFrontend>(*clock, std::move(script));
    // Kept because the frontend is about to be moved, perhaps into a speech wrapper, while
    // TypeAhead needs both the headless frontend itself and a finished console.
    HeadlessFrontend* headless = frontend.get();
    bool clicks = headless->script_has_clicks();
    session->console_ = std::make_unique<Console>(std::move(clock), spoken(std::move(frontend)));
    // A mouse is reported only when the script clicks, and this is settled before TypeAhead runs.
    session->console_->SetMousePresent(clicks);
    headless->TypeAhead(*session->console_);
    session->headless_ = true;
  } else if (choice == "remote") {
    auto frontend = MakeRemoteFrontend(error);
    if (!frontend) return nullptr;
    session->console_ = std::make_unique<Console>(std::make_unique<RealClock>(), std::move(frontend));
    session->console_->SetMousePresent(true);  // the pointer over the page
  } else if (window) {
    session->console_ = std::make_unique<Console>(std::make_unique<RealClock>(), spoken(std::move(window)));
    session->console_->SetMousePresent(true);  // the pointer over the window
  } else {
    auto frontend = MakeTerminalFrontend(error, options.terminal_graphics);
    if (!frontend) return nullptr;
    session->console_ = std::make_unique<Console>(std::make_unique<RealClock>(), spoken(std::move(frontend)));
  }

  // A trace or screen log that cannot be opened does not stop the run; it is reported
  // with the dumps when the run stops.
  if (!options.trace.empty()) {
    session->trace_fd_ = OpenForAppend(options.trace);
    if (session->trace_fd_ < 0) session->NoteWriteFailure(options.trace, errno);
  }
  if (session->trace_fd_ >= 0) {
    // The callback holds a plain pointer. That works because the session owns the console that
    // keeps the callback, and because handing on the unique_ptr does not move the session object.
    ConsoleSession* self = session.get();
    session->console_->SetTraceSink([self](std::string_view event) {
      std::string line(event);
      // Event and line feed go out in one WriteAll call. After a failure the run continues, and
      // later events are still tried.
      line += '\n';
      if (!WriteAll(self->trace_fd_, line)) self->NoteWriteFailure(self->options_.trace, errno);
    });
  }
  if (!options.screen_log.empty()) {
    session->screen_log_fd_ = OpenForAppend(options.screen_log);
    if (session->screen_log_fd_ < 0) session->NoteWriteFailure(options.screen_log, errno);
  }
  if (session->screen_log_fd_ >= 0) {
    ConsoleSession* self = session.get();
    // The observer adds a numbered screen dump for each wait the console reports.
    session->console_->SetWaitObserver([self](std::string_view what) { self->AppendScreenLog(what); });
  }
  return session;
}

ConsoleSession::~ConsoleSession() {
  // The console goes first because it holds the callbacks that write to these descriptors and use
  // this session's members. Closed earlier, a descriptor number could be reused for another file
  // while a callback could still write to it.
  console_.reset();
  if (trace_fd_ >= 0) ::close(trace_fd_);
  if (screen_log_fd_ >= 0) ::close(screen_log_fd_);
}

void ConsoleSession::AppendScreenLog(std::string_view what) {
  // WriteFinalDumps calls this whether or not a log was asked for; -1 stands for no log or one
  // that did not open.
  if (screen_log_fd_ < 0) return;
  // The counter rises before it is printed, so the first entry starts with "--- 1 ". It also rises
  // when the write fails, which leaves a gap in the numbers.
  std::string entry = "--- " + std::to_string(++screen_log_count_) + " " + std::string(what) + "\n";
  entry += DumpScreenText(*console_);
  if (!WriteAll(screen_log_fd_, entry)) NoteWriteFailure(options_.screen_log, errno);
}

// The errno value must be the one from the failed step, so callers pass it on before doing
// anything else. Only the first failure for a path is kept: a log on a full disk fails at every
// wait but yields one line.
void ConsoleSession::NoteWriteFailure(const std::string& path, int error_number) {
  const std::string line = CannotWrite(path, std::strerror(error_number));
  for (const std::string& known : write_failures_) {
    // The colon and blank belong to the comparison; without them a failure for "out.txt" would
    // hide a later one for "out".
    if (known.starts_with(path + ": ")) return;
  }
  write_failures_.push_back(line);
}

// The flag is set before any writing, so a second call returns an empty list even when the first
// one reported failures. Each file is tried regardless of how the others fared.
std::vector<std::string> ConsoleSession::WriteFinalDumps(std::string_view what) {
  if (final_written_) return {};
  final_written_ = true;
  // Pairs each path with the function that makes its text; both functions take the console, so one
  // loop serves the two dumps.
  for (const auto& [path, text] : {std::pair{options_.screen_out, &DumpScreenText},
                                   std::pair{options_.attrs_out, &DumpScreenAttrs}}) {
    if (path.empty()) continue;
    // WriteFile returns 0 for success, so the body runs only with a real errno.
    if (int error_number = WriteFile(path, text(*console_))) NoteWriteFailure(path, error_number);
  }
  if (!options_.png_out.empty()) {
    std::string error;
    if (!WriteDisplayPng(*console_, options_.png_out, error)) {
      // WritePng puts its own "cannot write FILE: " in front, which is cut off so that the list
      // keeps one form: "cannot write a.png: the image is empty" becomes "a.png: cannot write: the
      // image is empty".
      const std::string said = "cannot write " + options_.png_out + ": ";
      if (error.starts_with(said)) error.erase(0, said.size());
      write_failures_.push_back(CannotWrite(options_.png_out, error));
    }
  }
  // Comes before the return so that a failure of this last log entry is still in the list.
  AppendScreenLog(what);
  return write_failures_;
}

}  // namespace pc
