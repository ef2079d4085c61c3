/*
 * Starts zel processes and signals and describes them for the sessions. StartZel runs a lesson in
 * a fresh copy of its course, while StartCommandZel runs a ready-made command; both go through
 * Spawn, which returns the process id and the server's ends of a socket and an error pipe. The
 * caller owns those descriptors and the folder, and has to reap the process. Spawn makes the child
 * lead its own process group, which SignalZel depends on.
 */
#include "server/zel_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "console/frontends/remote_protocol.h"

extern char** environ;

namespace zelserve {
namespace {

namespace fs = std::filesystem;

// The descriptor the socket has in zel.
constexpr int kChildSocketFd = 3;

// Copies into an existing folder, calling itself for subfolders. Symbolic links are skipped, so
// the copy holds none that lead out of it. error must be empty on entry, because a message from a
// deeper call is kept in preference to a new one.
bool CopyFolder(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
    const fs::path target = to / entry.path().filename();
    std::error_code kind_ec;
    if (entry.is_symlink(kind_ec)) continue;
    if (entry.is_directory(kind_ec)) {
      if (!fs::create_directory(target, ec) || !CopyFolder(entry.path(), target, error)) {
        if (error.empty()) error = "cannot copy " + entry.path().string() + ": " + ec.message();
        return false;
      }
    } else if (entry.is_regular_file(kind_ec)) {
      if (!fs::copy_file(entry.path(), target, ec)) {
        error = "cannot copy " + entry.path().string() + ": " + ec.message();
        return false;
      }
    }
  }
  if (ec) {
    error = "cannot read " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Starts `argv` in `cwd` with one end of a new socket pair as descriptor 3, in a process
// group of its own; `path_first` goes ahead of the server's PATH.
bool Spawn(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& path_first,
           ZelProcess& process, std::string& error) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    error = std::string("cannot make a socket pair: ") + std::strerror(errno);
    return false;
  }
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // The child's end must not sit on the number it gets in the child.
  if (fds[1] == kChildSocketFd) {
    const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kChildSocketFd + 1);
    ::close(fds[1]);
    fds[1] = moved;
  }

  // The environment: the server's, less what would reach a desktop or a terminal, with
  // the socket's number and zel's folder first on the path (for the programs it starts
  // by name).
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
        entry.starts_with("PATH=") || entry.starts_with(pc::remote::kSocketVariable)) {
      continue;
    }
    env.emplace_back(entry);
  }
  const char* path = std::getenv("PATH");
  env.push_back("PATH=" + path_first.string() + ":" + (path ? path : "/usr/bin:/bin"));
  env.push_back(std::string(pc::remote::kSocketVariable) + "=" + std::to_string(kChildSocketFd));
  // These pointers lead into the strings of env, so they are taken only after its last push_back;
  // a reallocation would leave them dangling.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The actions run in this order in the child. The pipe may itself have number 3, so it is copied
  // to standard error before the socket takes that number. Closing everything from 4 up has to
  // follow both copies.
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kChildSocketFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kChildSocketFd + 1);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  // The server ignores SIGPIPE, and an ignored signal stays ignored across exec. The child gets
  // the default handling back for all signals, with none blocked.
  posix_spawnattr_setsigdefault(&attr, &all);
  // Group 0 means a new group whose number is the child's own process id.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  ::close(err[1]);
  // The server has closed its copies of the child's ends by now. If it kept them, its reads would
  // never reach an end when the lesson dies. posix_spawn returns its error number and need not set
  // errno.
  if (spawned != 0) {
    ::close(fds[0]);
    ::close(err[0]);
    error = "cannot start " + args[0] + ": " + std::strerror(spawned);
    return false;
  }
  process.pid = pid;
  process.socket_fd = fds[0];
  process.stderr_fd = err[0];
  return true;
}

}  // namespace

std::optional<ZelProcess> StartZel(const fs::path& zel_binary, const fs::path& work_root,
                                   const Course& course, const std::string& lesson, std::string& error) {
  // mkdtemp replaces the X's in place, so afterwards pattern is the folder's real name, such as
  // "intro-a1B2c3".
  std::string pattern = (work_root / (course.name + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a working folder under " + work_root.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  ZelProcess process;
  process.folder = pattern;
  // Removes the half-made copy, since no session will exist to do it.
  auto fail = [&](std::string why) {
    error = std::move(why);
    std::error_code ec;
    fs::remove_all(process.folder, ec);
    return std::nullopt;
  };
  if (!CopyFolder(course.folder, process.folder, error)) return fail(error);

  std::vector<std::string> argv = {zel_binary.string(), "--frontend=remote", lesson};
  if (!Spawn(argv, process.folder, zel_binary.parent_path(), process, error)) return fail(error);
  return process;
}

// Leaves process.folder empty, so the session has nothing to delete at its end.
std::optional<ZelProcess> StartCommandZel(const std::vector<std::string>& argv, std::string& error) {
  ZelProcess process;
  if (argv.empty() || !Spawn(argv, "/", fs::path(argv[0]).parent_path(), process, error)) {
    if (error.empty()) error = "no command to start";
    return std::nullopt;
  }
  return process;
}

void SignalZel(pid_t pid, int signal_number) {
  // A negative number addresses the whole group. Without the test, 0 would signal the server's own
  // group.
  if (pid > 0) ::kill(-pid, signal_number);
}

// Takes the raw status from waitpid: on Linux 0x0300 reads as exit status 3, and 9 as signal 9.
std::string DescribeExit(int wait_status) {
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    if (code == 0) return "The lesson has ended.";
    return "The lesson stopped (exit status " + std::to_string(code) + ").";
  }
  if (WIFSIGNALED(wait_status)) return "The lesson was stopped (signal " + std::to_string(WTERMSIG(wait_status)) + ").";
  return "The lesson has ended.";
}

}  // namespace zelserve
