// zeltalk, the speech program a lesson starts with ".TAL": says the text between "(*"
// and "*)" of its command line through espeak-ng when that is installed, and does
// nothing otherwise. A lesson never waits on a missing voice, so the exit status is 0
// whether or not anything was said.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitBadOptions = 2;

// The speech synthesizer, looked for along PATH.
constexpr std::string_view kSynthesizer = "espeak-ng";

constexpr std::string_view kUsage =
    "Usage: zeltalk [--help|--version] WORDS...\n"
    "Says the text between \"(*\" and \"*)\" of the words (joined by blanks; to the end\n"
    "when \"*)\" is missing) through espeak-ng, when espeak-ng is on PATH. Without \"(*\"\n"
    "there is nothing to say. The exit status is 0 whether or not anything was said.\n";

// The text between the first "(*" and the first "*)" after it, or to the end of the
// line when "*)" is missing; nothing when the line has no "(*".
std::optional<std::string> LiteralText(std::string_view line) {
  std::size_t open = line.find("(*");
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(open + 2);
  return std::string(rest.substr(0, rest.find("*)")));
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindOnPath(std::string_view name) {
  const char* path_env = std::getenv("PATH");
  if (!path_env) return std::nullopt;
  std::string_view folders = path_env;
  while (true) {
    std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (folder.empty()) folder = ".";  // an empty PATH entry is the current folder
    std::string candidate = folder + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

// Runs the synthesizer on the text as one argument, never through a shell, with its
// input and output on /dev/null so that it neither takes the lesson's keys nor writes
// on its screen, and waits for it to end.
void Speak(const std::string& synthesizer, const std::string& text) {
  pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      if (null_fd > STDERR_FILENO) close(null_fd);
    }
    // "--" ends the options, so that a text starting with "-" is said, not obeyed.
    std::vector<char*> args = {const_cast<char*>(kSynthesizer.data()), const_cast<char*>("--"),
                               const_cast<char*>(text.c_str()), nullptr};
    execv(synthesizer.c_str(), args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::string_view first = argv[1];
    if (first == "--help") {
      std::cout << kUsage;
      return kExitNormal;
    }
    if (first == "--version") {
      std::cout << "zeltalk (VEMOLI for Linux) 2.11\n";
      return kExitNormal;
    }
    if (first.starts_with("--") && first.size() > 2) {
      std::cerr << "zeltalk: unknown option " << first << " (see zeltalk --help)\n";
      return kExitBadOptions;
    }
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::optional<std::string> text = LiteralText(line);
  if (!text || text->find_first_not_of(' ') == std::string::npos) return kExitNormal;
  if (std::optional<std::string> synthesizer = FindOnPath(kSynthesizer)) Speak(*synthesizer, *text);
  return kExitNormal;
}
