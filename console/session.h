// A console as a program's command line sets it up: the frontend options shared by the
// programs that run on the console, the dumps written when the run stops, the trace.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/frontends/window_layout.h"

namespace pc {

struct ConsoleOptions {
  std::string frontend = "auto";  // auto, window, terminal, headless, plain
  std::optional<std::string> key_script;
  std::string screen_out;
  std::string attrs_out;
  std::string screen_log;
  std::string png_out;
  std::string trace;
  std::optional<std::string> clock_text;  // HH:MM:SS
  std::optional<std::string> date_text;   // MM-DD-YYYY
  bool frontend_named = false;  // --frontend or a key script was given
  int window_scale = 2;                   // --scale: the window's whole factor
  PixelAspect window_aspect = PixelAspect::Monitor4x3;
  std::optional<int> code_page;            // --codepage: the DOS code page of the text's bytes
  bool speak = false;                      // --speak: new lines and prompts said through espeak-ng
  std::string terminal_graphics = "auto";  // --terminal-graphics
};

enum class OptionParse { Taken, NotMine, Bad };

// Takes one "--name=value" argument if it is a console option.
OptionParse ParseConsoleOption(std::string_view arg, ConsoleOptions& options, std::string& error);

// The lines of --help that describe the console options.
std::string_view ConsoleOptionsHelp();

// A program's own options, for ReadCommandLine: Taken, Bad (with the message in
// `error`) or NotMine for an option the program does not know either.
using OwnOptionParser = std::function<OptionParse(const std::string& arg, std::string& error)>;

struct ProgramText {
  std::string_view name;     // "zel", for messages
  std::string_view usage;    // --help: the text before the console's options
  std::string_view trailer;  // --help: the text after them
  std::string_view version;  // --version
};

// Reads the command line of a program that runs on the console: options first
// ("--help", "--version", the console's, then the program's own), "--" or the first
// word that is not an option ending them; the words after them, joined by single
// blanks, become `tail`. Returns the exit status when the program is to end at once
// (0 after --help or --version, 2 after a bad option, reported on standard error).
std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramText& text,
                                   ConsoleOptions& console, const OwnOptionParser& own,
                                   std::string& tail);

class ConsoleSession {
 public:
  // Opens the frontend the options choose. On failure returns nothing and says why.
  static std::unique_ptr<ConsoleSession> Open(const ConsoleOptions& options, std::string& error);
  ~ConsoleSession();

  Console& console() { return *console_; }
  bool headless() const { return headless_; }

  // Writes the screen and attribute dumps, the PNG of the display and the last
  // screen-log entry, as the screen stands now. Runs once; later calls do nothing.
  // Returns one "FILE: cannot write: why" for each of these files, and for the trace
  // and the screen log, that could not be written whole during the run.
  std::vector<std::string> WriteFinalDumps(std::string_view what);

 private:
  ConsoleSession() = default;
  void AppendScreenLog(std::string_view what);

  ConsoleOptions options_;
  std::unique_ptr<Console> console_;
  bool headless_ = false;
  int trace_fd_ = -1;
  int screen_log_fd_ = -1;
  int screen_log_count_ = 0;
  bool final_written_ = false;
  std::vector<std::string> write_failures_;
  // Notes the first failed write of a file that is written to many times.
  void NoteWriteFailure(const std::string& path, int error_number);
};

}  // namespace pc
