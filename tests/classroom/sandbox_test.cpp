// Attempts to get out of a student's sandbox: each one fails, and the sandbox's log
// (its standard error, which zelserve keeps per session) says why.
#include "server/classroom/sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace classroom {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zel-sandbox-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "course" / "PICS");
    std::ofstream(root_ / "course" / "LESSON.ZEL") << "lesson text\n";
    setup_.course = root_ / "course";
    setup_.home = root_ / "students" / "anna";
    setup_.workdir = "algebra";
    setup_.programs = true;
    setup_.limits.cpu_seconds = 10;
    setup_.limits.processes = 12;
    // A user of this test's own: the process limit counts per user, the tests run side by
    // side, and the processes of one test's sandbox may take a moment to be gone.
    static int tests_here = 0;
    if (::geteuid() == 0) {
      setup_.uid = kFirstSandboxUid + 100000 + static_cast<uid_t>((::getpid() % 50000) * 20 + tests_here++ % 20);
    }
    std::string error;
    ASSERT_TRUE(PrepareStudentFolder(setup_, error)) << error;
    // Another student's folder, with their work in it.
    fs::create_directories(root_ / "students" / "bert");
    std::ofstream(root_ / "students" / "bert" / "GRADES.TXT") << "bert's grades\n";
    ::chmod((root_ / "students").c_str(), 0755);
    ::chmod(root_.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs `script` with sh in the sandbox; returns its wait status (or -1 past the
  // deadline, when it is killed). Its standard error goes to log().
  int Run(const std::string& script, const std::string& shell = "/usr/bin/sh") {
    std::vector<std::string> argv = SandboxCommand(setup_, {shell, "-c", script});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int log = ::open(log_path().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, STDERR_FILENO);
      ::dup2(log, STDOUT_FILENO);
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd waiting{pidfd, POLLIN, 0};
    const bool ended = ::poll(&waiting, 1, 30000) == 1;
    ::close(pidfd);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ended ? status : -1;
  }

  fs::path log_path() const { return root_ / "sandbox.log"; }
  std::string log() const { return ReadFile(log_path()); }

  fs::path root_;
  SandboxSetup setup_;
};

TEST_F(SandboxTest, TheStudentsOwnFolderIsWritableAndTheCourseIsThere) {
  const int status = Run("cat LESSON.ZEL && ls PICS && echo done > ZEL-OUT.FIL && echo tmp > /tmp/t && "
                         "cat /tmp/t && pwd");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
  EXPECT_NE(log().find("lesson text\ntmp\n/home/student/algebra\n"), std::string::npos) << log();
  EXPECT_EQ(ReadFile(setup_.home / "algebra" / "ZEL-OUT.FIL"), "done\n");
  EXPECT_TRUE(fs::is_symlink(setup_.home / "algebra" / "LESSON.ZEL"));
  // A second start keeps the student's work and puts the links back.
  std::string error;
  fs::remove(setup_.home / "algebra" / "LESSON.ZEL");
  ASSERT_TRUE(PrepareStudentFolder(setup_, error)) << error;
  EXPECT_TRUE(fs::is_symlink(setup_.home / "algebra" / "LESSON.ZEL"));
  EXPECT_EQ(ReadFile(setup_.home / "algebra" / "ZEL-OUT.FIL"), "done\n");
}

TEST_F(SandboxTest, EscapeAttemptsFailAndAreLogged) {
  const std::string other = (root_ / "students" / "bert" / "GRADES.TXT").string();
  struct Case {
    std::string what, script, logged;
  } cases[] = {
      {"read another student's folder", "cat " + other, "No such file or directory"},
      {"look for the other students", "ls " + (root_ / "students").string(), "No such file or directory"},
      {"write into the course through its link", "echo x >> LESSON.ZEL", "cannot create LESSON.ZEL"},
      {"write a new file into the course", "echo x > /course/NEW.ZEL", "Read-only file system"},
      {"leave the course folder by a link", "ln -sf / /course/up", "Read-only file system"},
  };
  for (const Case& c : cases) {
    fs::remove(log_path());
    const int status = Run(c.script);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    EXPECT_NE(log().find(c.logged), std::string::npos) << c.what << ": " << log();
  }
  EXPECT_EQ(ReadFile(root_ / "course" / "LESSON.ZEL"), "lesson text\n");
  EXPECT_FALSE(fs::exists(root_ / "course" / "NEW.ZEL"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "course" / "up")));
}

// The server (root) prepares and reads the student's folder, which the student can change
// from inside: a link in place of the course folder must lead it nowhere.
TEST_F(SandboxTest, ALinkInPlaceOfTheCourseFolderIsNotFollowed) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  std::ofstream(elsewhere / "SECRET.TXT") << "server's\n";
  const int status = Run("cd .. && rm -rf algebra && ln -s " + elsewhere.string() + " algebra");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
  ASSERT_TRUE(fs::is_symlink(setup_.home / "algebra"));
  EXPECT_EQ(OpenStudentCourse(setup_.home.parent_path(), "anna", "algebra"), -1);

  std::string error;
  ASSERT_TRUE(PrepareStudentFolder(setup_, error)) << error;
  EXPECT_FALSE(fs::is_symlink(setup_.home / "algebra"));
  EXPECT_TRUE(fs::is_symlink(setup_.home / "algebra" / "LESSON.ZEL"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere / "LESSON.ZEL")));
  EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  const int fd = OpenStudentCourse(setup_.home.parent_path(), "anna", "algebra");
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

TEST_F(SandboxTest, NoNetworkNotEvenTheLoopback) {
  // A listener of the test's own on the loopback address: the sandbox must not reach it.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  // The sandbox has a loopback of its own, with nothing on it.
  const int status = Run("echo hello > /dev/tcp/127.0.0.1/" + port, "/usr/bin/bash");
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(log().find("Connection refused"), std::string::npos) << log();
  pollfd incoming{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&incoming, 1, 0), 0) << "a connection came through";
  ::close(listener);
}

TEST_F(SandboxTest, ForkingWithoutEndStopsAtTheProcessLimit) {
  ASSERT_NE(setup_.uid, 0u) << "the process limit needs a user of the sandbox's own: run as root";
  // Each child stays, so that the count of processes only grows.
  const int status = Run("while :; do tail -f /dev/null & done");
  ASSERT_NE(status, -1) << "still forking at the deadline: " << log();
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(log().find("Cannot fork"), std::string::npos) << log();
}

TEST_F(SandboxTest, WithoutProgramsThereIsNothingToStart) {
  setup_.programs = false;
  const int status = Run("echo should not run");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_EQ(log().find("should not run"), std::string::npos);
  EXPECT_NE(log().find("No such file or directory"), std::string::npos) << log();
}

TEST_F(SandboxTest, TheCpuLimitEndsABusyLoop) {
  setup_.limits.cpu_seconds = 1;
  const int status = Run("while :; do :; done");
  ASSERT_NE(status, -1) << "the loop outlived the deadline";
  EXPECT_EQ(LimitReached(status), "the CPU time limit");
}

TEST_F(SandboxTest, TheMemoryLimitHoldsAProgramBack) {
  setup_.limits.memory_mb = 64;
  // tail keeps the one endless line whole: 200 MB, past the limit.
  const int status = Run("head -c 200000000 /dev/zero | tail -n 1 | wc -c");
  ASSERT_NE(status, -1);
  EXPECT_NE(log().find("memory exhausted"), std::string::npos) << log();
  EXPECT_EQ(log().find("200000000"), std::string::npos) << log();
}

TEST(SandboxCommandTest, LimitsAndMountsAreOnTheCommandLine) {
  SandboxSetup setup;
  setup.course = "/srv/course";
  setup.home = "/srv/students/anna";
  setup.workdir = "algebra";
  setup.binaries = {"/opt/build/zel"};
  setup.limits.memory_mb = 64;
  setup.uid = kFirstSandboxUid + 7;
  std::vector<std::string> argv = SandboxCommand(setup, {"zel", "--frontend=remote", "LESSON"});
  std::string line;
  for (const std::string& a : argv) line += a + " ";
  for (const char* part : {"--reuid=200007 ", "--as=67108864 ", "--unshare-all ", "--die-with-parent ",
                           "--ro-bind /srv/course /course ", "--bind /srv/students/anna /home/student ",
                           "--ro-bind /opt/build/zel /opt/zel/bin/zel ", "--chdir /home/student/algebra ",
                           "--setenv PATH /opt/zel/bin ", "-- zel --frontend=remote LESSON "}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " missing from " << line;
  }
  EXPECT_EQ(line.find("/usr/bin /usr/bin"), std::string::npos);  // no programs unless allowed
  EXPECT_EQ(LimitReached(0), "");
}

}  // namespace
}  // namespace classroom
