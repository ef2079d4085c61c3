#include "server/classroom/sandbox.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace classroom {

namespace fs = std::filesystem;

namespace {

void Add(std::vector<std::string>& argv, std::initializer_list<std::string> words) {
  argv.insert(argv.end(), words);
}

}  // namespace

std::vector<std::string> SandboxCommand(const SandboxSpec& spec, const std::vector<std::string>& command) {
  std::vector<std::string> argv;
  if (spec.uid != 0) {
    const std::string id = std::to_string(spec.uid);
    Add(argv, {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--inh-caps=-all",
               "--bounding-set=-all", "--no-new-privs"});
  }
  // The CPU limit's hard value is a second later, so that a run past it gets SIGXCPU
  // (which the session's log names) before the SIGKILL it cannot outlive.
  const SandboxLimits& l = spec.limits;
  Add(argv, {"/usr/bin/prlimit", "--as=" + std::to_string(l.memory_mb << 20), "--cpu=" + std::to_string(l.cpu_seconds) + ":" + std::to_string(l.cpu_seconds + 1),
             "--fsize=" + std::to_string(l.file_mb << 20), "--core=0"});
  // The process limit counts every process of the user: it means something only for a
  // user of the sandbox's own.
  if (spec.uid != 0) argv.push_back("--nproc=" + std::to_string(l.processes));
  argv.push_back("--");
  Add(argv, {"/usr/bin/bwrap", "--unshare-all", "--unshare-user", "--disable-userns", "--die-with-parent", "--new-session",
             "--hostname", "classroom", "--clearenv"});
  // The runner's shared libraries come from /usr/lib; the system's programs only when
  // the class allows lessons to start them.
  Add(argv, {"--ro-bind", "/usr/lib", "/usr/lib", "--symlink", "usr/lib", "/lib", "--ro-bind-try", "/usr/lib64",
             "/usr/lib64", "--symlink", "usr/lib64", "/lib64", "--ro-bind-try", "/usr/share/zoneinfo",
             "/usr/share/zoneinfo", "--ro-bind-try", "/etc/localtime", "/etc/localtime", "--ro-bind-try",
             "/etc/ld.so.cache", "/etc/ld.so.cache"});
  std::string path = kSandboxBin;
  if (spec.programs) {
    Add(argv, {"--ro-bind", "/usr/bin", "/usr/bin", "--symlink", "usr/bin", "/bin", "--ro-bind-try", "/usr/share",
               "/usr/share", "--ro-bind-try", "/etc/alternatives", "/etc/alternatives"});
    path += ":/usr/bin";
  }
  for (const fs::path& binary : spec.binaries) {
    Add(argv, {"--ro-bind", binary.string(), std::string(kSandboxBin) + "/" + binary.filename().string()});
  }
  Add(argv, {"--proc", "/proc", "--dev", "/dev", "--size", std::to_string(l.file_mb << 20), "--tmpfs", "/tmp",
             "--ro-bind", spec.course.string(), kSandboxCourse, "--bind", spec.home.string(), kSandboxHome,
             "--chdir", std::string(kSandboxHome) + "/" + spec.workdir, "--setenv", "PATH", path, "--setenv", "HOME",
             kSandboxHome, "--setenv", "TMPDIR", "/tmp", "--setenv", "LANG", "C.UTF-8"});
  for (const auto& [name, value] : spec.env) Add(argv, {"--setenv", name, value});
  argv.push_back("--");
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

bool PrepareStudentFolder(const SandboxSpec& spec, std::string& error) {
  std::error_code ec;
  const fs::path work = spec.home / spec.workdir;
  fs::create_directories(work, ec);
  if (ec) {
    error = work.string() + ": " + ec.message();
    return false;
  }
  for (const fs::path& folder : {spec.home, work}) {
    if (::chmod(folder.c_str(), 0700) != 0 ||
        (spec.uid != 0 && ::lchown(folder.c_str(), spec.uid, spec.uid) != 0)) {
      error = folder.string() + ": cannot give the folder to the student's sandbox";
      return false;
    }
  }
  // The links are the server's, never the student's: a link the student made in place
  // of a course file is replaced as well (the server itself never follows them).
  for (const auto& entry : fs::directory_iterator(spec.course, ec)) {
    const fs::path name = entry.path().filename();
    const fs::path link = work / name;
    if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
    if (fs::exists(fs::symlink_status(link, ec))) continue;  // the student's own copy wins
    fs::create_symlink(fs::path(kSandboxCourse) / name, link, ec);
    if (ec) {
      error = link.string() + ": " + ec.message();
      return false;
    }
  }
  if (ec) {
    error = spec.course.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool RunnerOffers(const fs::path& zel, const std::string& option) {
  const std::string command = "'" + zel.string() + "' --help 2>/dev/null";
  if (zel.string().find('\'') != std::string::npos) return false;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  ::pclose(pipe);
  const std::size_t at = text.find(option);
  if (at == std::string::npos) return false;
  const char after = at + option.size() < text.size() ? text[at + option.size()] : ' ';
  return after == ' ' || after == '=' || after == ',' || after == '\n';
}

std::string LimitReached(int wait_status) {
  // bwrap ends with 128 and the signal number when the run it watched was killed.
  int signal_number = 0;
  if (WIFSIGNALED(wait_status)) signal_number = WTERMSIG(wait_status);
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) > 128) signal_number = WEXITSTATUS(wait_status) - 128;
  switch (signal_number) {
    case SIGXCPU: return "the CPU time limit";
    case SIGXFSZ: return "the file size limit";
    default: return "";
  }
}

}  // namespace classroom
