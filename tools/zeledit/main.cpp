// zeledit, the lesson editor's hand-over: opens a lesson in the user's text editor and,
// when the editor ends, asks whether to run the lesson, edit it again or quit. Running
// leaves the two hand-over files zel looks for in the current folder (ZELBUFF.ACE with
// the lesson text, ZELPASS.ACE) and starts zel in zeledit's place; zel runs the buffer
// and at its end starts zeledit again, without arguments. ZELPASS.ACE names the lesson,
// so that zeledit started that way comes straight back to the question. Quitting
// removes the two files again.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadOptions = 2;

// The hand-over files zel looks for in the current folder.
constexpr const char* kPassFile = "ZELPASS.ACE";
constexpr const char* kBufferFile = "ZELBUFF.ACE";
// The first line of a ZELPASS.ACE that zeledit wrote; the lesson's path follows it.
constexpr std::string_view kPassMarker = "zeledit";

// Editors tried in this order when neither VISUAL nor EDITOR names one.
constexpr std::string_view kUsualEditors[] = {"sensible-editor", "editor", "nano", "vi"};

constexpr std::string_view kUsage =
    "Usage: zeledit [--help|--version] [LESSON]\n"
    "Opens the lesson file LESSON in $VISUAL or $EDITOR (else the first of\n"
    "sensible-editor, editor, nano and vi found on PATH). When the editor ends:\n"
    "  R or Enter  run the lesson: its text goes to ZELBUFF.ACE, ZELPASS.ACE is made\n"
    "              in the current folder and zel runs it; at the end zel starts\n"
    "              zeledit again, which comes back to this question\n"
    "  E           edit the lesson again\n"
    "  Q           quit, removing the two hand-over files\n"
    "Without LESSON, zeledit goes on with the lesson named in ZELPASS.ACE.\n"
    "\n"
    "Exit status: 0 after Quit, 1 a failure, 2 bad options or nothing to edit.\n";

constexpr std::string_view kQuestion = "Run, Edit again or Quit? [R/E/Q, Enter = Run] ";

enum class Choice { Run, EditAgain, Quit };

// The terminal reads single keys without echo while this lives; nothing changes when
// standard input is not a terminal.
class SingleKeyMode {
 public:
  SingleKeyMode() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios keys = saved_;
    keys.c_lflag &= ~(ICANON | ECHO | ISIG);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  }
  ~SingleKeyMode() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Ctrl+C and Ctrl+\ typed in the editor belong to the editor: zeledit ignores them
// while it waits.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_int_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// One key from standard input; nothing at the end of the input.
std::optional<char> ReadKey() {
  SingleKeyMode mode;
  char key = 0;
  for (;;) {
    ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

bool IsExecutableFile(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> FindOnPath(std::string_view name) {
  const char* path_env = std::getenv("PATH");
  if (!path_env) return std::nullopt;
  std::string_view folders = path_env;
  for (;;) {
    std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    fs::path candidate = fs::path(folder.empty() ? "." : folder) / std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

// zel beside zeledit's own executable first, so that a build folder's programs go
// together; else zel on PATH.
std::optional<fs::path> FindZel() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    fs::path beside = self.parent_path() / "zel";
    if (IsExecutableFile(beside)) return beside;
  }
  return FindOnPath("zel");
}

// The lesson's path as ZELPASS.ACE keeps it: absolute, so that it names the same file
// whatever the current folder.
fs::path LessonPath(const std::string& given) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(given, error), error);
  return error ? fs::absolute(given).lexically_normal() : path;
}

// The lesson as the user sees it in messages: relative to the current folder when it
// lies below it.
std::string ShownName(const fs::path& lesson) {
  std::error_code error;
  fs::path here = fs::current_path(error);
  if (!error) {
    fs::path relative = lesson.lexically_relative(here);
    if (!relative.empty() && *relative.begin() != "..") return relative.string();
  }
  return lesson.string();
}

// What ZELPASS.ACE in the current folder says.
struct PassFile {
  enum class Kind { Missing, Ours, Foreign } kind = Kind::Missing;
  fs::path lesson;  // for Ours: the lesson it hands over
};

PassFile ReadPassFile() {
  PassFile pass;
  std::error_code error;
  if (!fs::exists(kPassFile, error)) return pass;
  pass.kind = PassFile::Kind::Foreign;
  std::ifstream in(kPassFile, std::ios::binary);
  std::string marker, lesson;
  if (!std::getline(in, marker) || marker != kPassMarker || !std::getline(in, lesson) ||
      lesson.empty()) {
    return pass;
  }
  pass.kind = PassFile::Kind::Ours;
  pass.lesson = lesson;
  return pass;
}

bool HandOverFor(const fs::path& lesson) {
  PassFile pass = ReadPassFile();
  return pass.kind == PassFile::Kind::Ours && pass.lesson == lesson;
}

// Hand-over files that another session left, or that zeledit did not write, are
// replaced only when the user agrees.
bool MayReplaceHandOver(const fs::path& lesson) {
  PassFile pass = ReadPassFile();
  std::error_code error;
  bool buffer_exists = fs::exists(kBufferFile, error);
  if (pass.kind == PassFile::Kind::Ours && pass.lesson == lesson) return true;
  if (pass.kind == PassFile::Kind::Missing && !buffer_exists) return true;
  std::cout << kPassFile << " and " << kBufferFile << " here ";
  if (pass.kind == PassFile::Kind::Ours) {
    std::cout << "hand over another lesson:\n  " << ShownName(pass.lesson) << "\n";
  } else {
    std::cout << "were not written by zeledit.\n";
  }
  std::cout << "Replace them when " << ShownName(lesson) << " runs? [y/N] " << std::flush;
  std::optional<char> key = ReadKey();
  bool yes = key && (*key == 'y' || *key == 'Y');
  std::cout << (yes ? "y" : "n") << "\n";
  return yes;
}

// The editor to start: $VISUAL, $EDITOR (both may hold options, so they run through the
// shell with the lesson as an argument of its own), else the first usual editor found.
struct Editor {
  enum class Form { ShellCommand, Program } form;
  std::string command;
};

std::optional<Editor> ChooseEditor() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value && std::string_view(value).find_first_not_of(" \t") != std::string_view::npos) {
      return Editor{Editor::Form::ShellCommand, value};
    }
  }
  for (std::string_view name : kUsualEditors) {
    if (std::optional<fs::path> found = FindOnPath(name)) {
      return Editor{Editor::Form::Program, found->string()};
    }
  }
  return std::nullopt;
}

// Runs the editor on the lesson and waits for it. False when no editor could be started.
bool Edit(const fs::path& lesson) {
  std::optional<Editor> editor = ChooseEditor();
  if (!editor) {
    std::cerr << "zeledit: no editor found; set VISUAL or EDITOR\n";
    return false;
  }
  std::cout << std::flush;
  InterruptsIgnored interrupts;
  pid_t pid = fork();
  if (pid < 0) {
    std::cerr << "zeledit: cannot start the editor: " << std::strerror(errno) << "\n";
    return false;
  }
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    std::string file = lesson.string();
    if (editor->form == Editor::Form::ShellCommand) {
      std::string script = editor->command + " \"$@\"";
      execl("/bin/sh", "sh", "-c", script.c_str(), "sh", file.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(editor->command.c_str(), editor->command.c_str(), file.c_str(),
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::cerr << "zeledit: the editor \"" << editor->command << "\" could not be started\n";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cout << "(the editor ended with a failure)\n";
  }
  return true;
}

bool WriteWhole(const char* name, const std::string& data) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << data;
  out.close();
  return !out.fail();
}

// Leaves the hand-over files for the lesson and starts zel in zeledit's place.
// Returns only when that failed, after saying why.
void RunLesson(const fs::path& lesson) {
  std::ifstream in(lesson, std::ios::binary);
  std::error_code error;
  if (!in || fs::is_directory(lesson, error)) {
    std::cerr << "zeledit: cannot read the lesson " << ShownName(lesson) << "\n";
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<fs::path> zel = FindZel();
  if (!zel) {
    std::cerr << "zeledit: zel is neither beside zeledit nor on PATH\n";
    return;
  }
  // The buffer first: ZELPASS.ACE completes the hand-over.
  if (!WriteWhole(kBufferFile, text.str()) ||
      !WriteWhole(kPassFile, std::string(kPassMarker) + "\n" + lesson.string() + "\n")) {
    std::cerr << "zeledit: cannot write the hand-over files " << kBufferFile << " and "
              << kPassFile << " in this folder\n";
    std::error_code ignored;
    fs::remove(kBufferFile, ignored);  // half a hand-over would only puzzle zel
    fs::remove(kPassFile, ignored);
    return;
  }
  std::cout << std::flush;
  std::string program = zel->string();
  execl(program.c_str(), "zel", static_cast<char*>(nullptr));
  std::cerr << "zeledit: cannot start " << program << ": " << std::strerror(errno) << "\n";
}

void RemoveHandOver(const fs::path& lesson) {
  if (!HandOverFor(lesson)) return;  // not ours: left as they are
  std::error_code error;
  fs::remove(kBufferFile, error);
  fs::remove(kPassFile, error);
}

Choice Ask(const fs::path& lesson) {
  std::cout << "\n" << ShownName(lesson) << "\n" << kQuestion << std::flush;
  for (;;) {
    std::optional<char> key = ReadKey();
    // The end of the input, Ctrl+C and Ctrl+D leave as Quit does.
    if (!key || *key == 3 || *key == 4) {
      std::cout << "\n";
      return Choice::Quit;
    }
    switch (*key) {
      case 'r': case 'R': case '\r': case '\n':
        std::cout << "Run\n";
        return Choice::Run;
      case 'e': case 'E':
        std::cout << "Edit again\n";
        return Choice::EditAgain;
      case 'q': case 'Q':
        std::cout << "Quit\n";
        return Choice::Quit;
      default:
        break;  // not a choice: the question stays
    }
  }
}

int Usage(const std::string& message) {
  std::cerr << "zeledit: " << message << " (see zeledit --help)\n";
  return kExitBadOptions;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--help") {
      std::cout << kUsage;
      return kExitNormal;
    } else if (!options_done && arg == "--version") {
      std::cout << "zeledit (VEMOLI for Linux) 2.11\n";
      return kExitNormal;
    } else if (!options_done && arg.starts_with("--")) {
      return Usage("unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }
  if (words.size() > 1) return Usage("one lesson at a time");

  fs::path lesson;
  if (words.size() == 1) {
    if (words[0].empty()) return Usage("an empty lesson name");
    lesson = LessonPath(words[0]);
    // ZELPASS.ACE keeps the path as one line: a line break in it would hand over
    // another file.
    if (lesson.string().find_first_of("\r\n") != std::string::npos) {
      return Usage("a lesson name holding a line break cannot be handed over");
    }
    std::error_code error;
    if (fs::is_directory(lesson, error)) {
      std::cerr << "zeledit: " << words[0] << " is a folder, not a lesson file\n";
      return kExitFailure;
    }
    if (!MayReplaceHandOver(lesson)) return kExitFailure;
    if (!Edit(lesson)) return kExitFailure;
  } else {
    // Started again by zel at the end of a run: the lesson is the one handed over.
    PassFile pass = ReadPassFile();
    if (pass.kind == PassFile::Kind::Foreign) {
      return Usage(std::string(kPassFile) + " here was not written by zeledit; name the lesson");
    }
    if (pass.kind == PassFile::Kind::Missing) return Usage("no lesson named and no hand-over here");
    lesson = pass.lesson;
  }

  for (;;) {
    switch (Ask(lesson)) {
      case Choice::Run:
        RunLesson(lesson);
        break;  // zel could not be started: the question comes again
      case Choice::EditAgain:
        Edit(lesson);
        break;
      case Choice::Quit:
        RemoveHandOver(lesson);
        return kExitNormal;
    }
  }
}
