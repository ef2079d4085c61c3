#include "server/classroom/sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace classroom {

namespace fs = std::filesystem;

namespace {

void Add(std::vector<std::string>& argv, std::initializer_list<std::string> words) {
  argv.insert(argv.end(), words);
}

}  // namespace

std::vector<std::string> SandboxCommand(const SandboxSetup& setup, const std::vector<std::string>& command) {
  std::vector<std::string> argv;
  if (setup.uid != 0) {
    const std::string id = std::to_string(setup.uid);
    Add(argv, {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--inh-caps=-all",
               "--bounding-set=-all", "--no-new-privs"});
  }
  // The CPU limit's hard value is a second later, so that a run past it gets SIGXCPU
  // (which the session's log names) before the SIGKILL it cannot outlive.
  const SandboxLimits& l = setup.limits;
  Add(argv, {"/usr/bin/prlimit", "--as=" + std::to_string(l.memory_mb << 20), "--cpu=" + std::to_string(l.cpu_seconds) + ":" + std::to_string(l.cpu_seconds + 1),
             "--fsize=" + std::to_string(l.file_mb << 20), "--core=0"});
  // The process limit counts every process of the user: it means something only for a
  // user of the sandbox's own.
  if (setup.uid != 0) argv.push_back("--nproc=" + std::to_string(l.processes));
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
  if (setup.programs) {
    Add(argv, {"--ro-bind", "/usr/bin", "/usr/bin", "--symlink", "usr/bin", "/bin", "--ro-bind-try", "/usr/share",
               "/usr/share", "--ro-bind-try", "/etc/alternatives", "/etc/alternatives"});
    path += ":/usr/bin";
  }
  for (const fs::path& binary : setup.binaries) {
    Add(argv, {"--ro-bind", binary.string(), std::string(kSandboxBin) + "/" + binary.filename().string()});
  }
  Add(argv, {"--proc", "/proc", "--dev", "/dev", "--size", std::to_string(l.file_mb << 20), "--tmpfs", "/tmp",
             "--ro-bind", setup.course.string(), kSandboxCourse, "--bind", setup.home.string(), kSandboxHome,
             "--chdir", std::string(kSandboxHome) + "/" + setup.workdir, "--setenv", "PATH", path, "--setenv", "HOME",
             kSandboxHome, "--setenv", "TMPDIR", "/tmp", "--setenv", "LANG", "C.UTF-8"});
  for (const auto& [name, value] : setup.env) Add(argv, {"--setenv", name, value});
  argv.push_back("--");
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

int OpenOwnFolder(int parent, const std::string& name, bool create) {
  if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenStudentCourse(const fs::path& students, const std::string& folder, const std::string& course) {
  const int root = ::open(students.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return -1;
  const int home = OpenOwnFolder(root, folder, false);
  ::close(root);
  if (home < 0) return -1;
  const int work = OpenOwnFolder(home, course, false);
  ::close(home);
  return work;
}

bool PrepareStudentFolder(const SandboxSetup& setup, std::string& error) {
  // Everything below the student's folder is theirs to change from inside the sandbox:
  // it is reached only through descriptors opened without following links, so that a
  // link they put in place of a folder never makes the server (root) change anything
  // elsewhere.
  const fs::path work_path = setup.home / setup.workdir;
  std::error_code ec;
  fs::create_directories(setup.home.parent_path(), ec);
  const int parent = ::open(setup.home.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int home = parent < 0 ? -1 : OpenOwnFolder(parent, setup.home.filename().string(), true);
  if (parent >= 0) ::close(parent);
  int work = -1;
  if (home >= 0) {
    work = OpenOwnFolder(home, setup.workdir, true);
    if (work < 0 && (errno == ENOTDIR || errno == ELOOP)) {
      // Something else stands where the course folder belongs: it goes, the folder comes back.
      ::unlinkat(home, setup.workdir.c_str(), 0);
      work = OpenOwnFolder(home, setup.workdir, true);
    }
  }
  bool ok = home >= 0 && work >= 0;
  for (const int fd : {home, work}) {
    if (ok && (::fchmod(fd, 0700) != 0 || (setup.uid != 0 && ::fchown(fd, setup.uid, setup.uid) != 0))) ok = false;
  }
  if (!ok) error = work_path.string() + ": cannot make the student's folder: " + std::strerror(errno);
  // The course's entries are linked in; links are the server's, never the student's: a
  // link in place of a course file is replaced, a file of the student's own is kept.
  for (const auto& entry : fs::directory_iterator(setup.course, ec)) {
    if (!ok) break;
    const std::string name = entry.path().filename().string();
    struct stat st {};
    if (::fstatat(work, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISLNK(st.st_mode)) continue;
      ::unlinkat(work, name.c_str(), 0);
    }
    const std::string target = std::string(kSandboxCourse) + "/" + name;
    if (::symlinkat(target.c_str(), work, name.c_str()) != 0) {
      error = (work_path / name).string() + ": " + std::strerror(errno);
      ok = false;
    }
  }
  if (ok && ec) {
    error = setup.course.string() + ": " + ec.message();
    ok = false;
  }
  if (home >= 0) ::close(home);
  if (work >= 0) ::close(work);
  return ok;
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
