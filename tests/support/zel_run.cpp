/*
 * Starts programs as child processes and gathers their output and exit status. Spawn forks with a
 * pipe for each output stream, and Collect drains the pipes until they close or time runs out;
 * RunZel and RunCommand both go through this pair. RunZel also directs the program's dumps into a
 * fresh temporary folder and reads them once the process has ended. The file helpers and the row
 * diff serve to prepare and compare such data.
 */
#include "support/zel_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zeltest {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp overwrites the X characters in place, so it needs a writable string, which then holds
  // the real name.
  std::string pattern = (fs::temp_directory_path() / "zeltest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without an exception, which must not leave a
  // destructor.
  fs::remove_all(path_, ec);
}

// A file that cannot be opened reads as empty, so a run that wrote no dump shows up as an empty
// string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

void WriteDosLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  WriteFile(path, text);
}

// Rows count from 1; a number outside the dump gives an empty string.
std::string ZelRun::Row(int row) const {
  std::istringstream in(screen);
  std::string line;
  for (int i = 1; std::getline(in, line); ++i) {
    if (i == row) return line;
  }
  return {};
}

namespace {

struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

// The caller takes over the process and both read ends; Collect closes the descriptors and waits
// for the process.
Child Spawn(const std::vector<std::string>& argv, const fs::path& dir, const std::string& path_env) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // Has to come before execvp, which looks the program up in this PATH. An empty value leaves
    // the inherited one.
    if (!path_env.empty()) setenv("PATH", path_env.c_str(), 1);
    // A session of its own: a process group to stop as a whole, and no controlling
    // terminal, so that no run takes over the terminal the tests were started from.
    setsid();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Collect sees end of file only when no write end is open, so the parent's copies must go.
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Collects the child's output until it ends or the time is up; returns its status.
int Collect(Child child, double timeout_s, std::string& out_text, std::string& err_text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out_text, &err_text};
  int open_count = 2;
  bool killed = false;
  // Both pipes are polled together, because a child blocked on one full pipe would never finish
  // the other. The loop ends when both are closed, so a descendant that still holds one keeps it
  // going until the deadline.
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      // The negative id reaches the whole group that setsid made; the plain one covers a child
      // that has not got that far.
      kill(-child.pid, SIGKILL);
      kill(child.pid, SIGKILL);
      killed = true;
      break;
    }
    int n = poll(fds, 2, static_cast<int>(left));
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors. Closing only when read returns nothing more keeps data
        // that was still in the pipe at hang-up.
        fds[i].fd = -1;
        --open_count;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  // Tells a timeout apart from a SIGKILL sent by someone else, which gives 128 + 9 = 137.
  if (killed) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Folders a and b give "a:b:" followed by the old PATH. No folders give an empty string, which
// Spawn takes as "leave PATH alone".
std::string PathWith(const std::vector<fs::path>& prepend) {
  if (prepend.empty()) return {};
  std::string path;
  for (const auto& p : prepend) path += p.string() + ":";
  const char* old = std::getenv("PATH");
  return path + (old ? old : "/usr/bin:/bin");
}

}  // namespace

ZelRun RunZel(const ZelInvocation& inv) {
  // Shared so that a run with a picture can keep the folder alive. Otherwise it is removed on
  // return, when the dumps are already in strings.
  auto kept = std::make_shared<TempDir>();
  const TempDir& outputs = *kept;
  std::vector<std::string> argv = {inv.program, "--frontend=headless",
                                   "--screen-out=" + (outputs / "screen").string(),
                                   "--attrs-out=" + (outputs / "attrs").string(),
                                   "--trace=" + (outputs / "trace").string(),
                                   "--screen-log=" + (outputs / "log").string()};
  if (inv.png) argv.push_back("--png-out=" + (outputs / "screen.png").string());
  if (inv.keys) argv.push_back("--keys=" + *inv.keys);
  argv.insert(argv.end(), inv.options.begin(), inv.options.end());
  argv.insert(argv.end(), inv.words.begin(), inv.words.end());
  ZelRun run;
  Child child = Spawn(argv, inv.dir, PathWith(inv.path_prepend));
  run.status = Collect(child, inv.timeout_s, run.stdout_text, run.stderr_text);
  run.screen = ReadFile(outputs / "screen");
  run.attrs = ReadFile(outputs / "attrs");
  run.trace = ReadFile(outputs / "trace");
  run.screen_log = ReadFile(outputs / "log");
  if (inv.png) {
    run.png = outputs / "screen.png";
    run.outputs = kept;
  }
  return run;
}

int RunCommand(const std::vector<std::string>& argv, std::string* out, const fs::path& dir) {
  std::string out_text, err_text;
  // Allows 60 seconds. Error output is appended after standard output, whatever the order of
  // writing, so callers also get the messages of a failed command.
  int status = Collect(Spawn(argv, dir, {}), 60, out_text, err_text);
  if (out) *out = out_text + err_text;
  return status;
}

std::string ScreenDiff(const std::string& expected, const std::string& actual) {
  auto split = [](const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  };
  auto want = split(expected), got = split(actual);
  std::string diff;
  // Trailing empty rows were dropped by split, and a row missing on one side counts as empty, so
  // dumps that differ only in blank rows at the end agree.
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    std::string w = i < want.size() ? want[i] : "", g = i < got.size() ? got[i] : "";
    if (w != g) {
      diff += "row " + std::to_string(i + 1) + ":\n  expected [" + w + "]\n  actual   [" + g + "]\n";
    }
  }
  return diff;
}

}  // namespace zeltest
