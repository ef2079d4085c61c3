// Running zel (or another of the project's programs) as a process in a folder of its
// own, headless, and collecting what it wrote.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeltest {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& data);
// Writes lines ended by CR LF, as a DOS editor saves a lesson.
void WriteDosLines(const std::filesystem::path& path, const std::vector<std::string>& lines);

struct ZelInvocation {
  std::filesystem::path dir;              // the current folder of the run
  std::vector<std::string> words;         // the command tail
  std::optional<std::string> keys;        // --keys; none: no key script at all
  std::vector<std::string> options;       // further options, before the words
  std::vector<std::filesystem::path> path_prepend;  // folders put in front of PATH
  bool png = false;                       // also --png-out, read back into ZelRun::png
  std::string program = ZEL_BINARY;
  double timeout_s = 30;
};

struct ZelRun {
  int status = -1;       // the exit status; -1 when it had to be killed
  std::string screen;    // --screen-out
  std::string attrs;     // --attrs-out
  std::string trace;     // --trace
  std::string screen_log;
  std::string stderr_text;
  std::string stdout_text;
  std::filesystem::path png;  // the --png-out picture, kept until the run goes; empty without
  std::shared_ptr<TempDir> outputs;  // the folder that holds it

  // The screen row (1 to 25) as the dump shows it.
  std::string Row(int row) const;
};

// Runs the program headless with --screen-out, --attrs-out, --trace and --screen-log
// (and --png-out when asked for) written outside the run's folder.
ZelRun RunZel(const ZelInvocation& invocation);

// Runs a command line and returns its exit status, standard output in `out`.
int RunCommand(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::filesystem::path& dir = {});

// A readable row-by-row difference of two screen dumps; empty when they agree.
std::string ScreenDiff(const std::string& expected, const std::string& actual);

}  // namespace zeltest
