// Result files shared by runs, on a full disk, and of a run that is killed: every
// record is whole, none is lost, and nothing is left half written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tiny_disk.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the file ends inside a line";
  return lines;
}

TEST(ResultFiles, RunsSharingAFolderLeaveEveryRecordWhole) {
  TempDir dir;
  WriteDosLines(dir / "LESSON.ZEL", {".INF 1 (*Name: *)", "@GRA FILE=GRADES.TXT", ".REC FILE=GRADES.TXT (*after (.INF 1)*)"});
  // All runs at once, started from this one thread.
  constexpr int kRuns = 40;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  std::map<pid_t, int> running;
  for (int i = 0; i < kRuns; ++i) {
    std::vector<std::string> words = {ZEL_BINARY, "--frontend=headless", "--keys=S" + std::to_string(i) + "{ENTER}",
                                      "LESSON"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ZEL_BINARY, &actions, nullptr, argv.data(), environ), 0);
    running[pid] = i;
  }
  posix_spawn_file_actions_destroy(&actions);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) {
      std::this_thread::yield();
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << running[pid];
    running.erase(pid);
  }
  for (const auto& [pid, i] : running) {
    ADD_FAILURE() << "run " << i << " did not end";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // Each grade record is its five lines together; each ".REC" line stands alone.
  const std::vector<std::string> lines = DosLines(ReadFile(dir / "GRADES.TXT"));
  std::map<std::string, int> reports, records;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "@@@@@@@") {
      ASSERT_LT(i + 4, lines.size());
      EXPECT_EQ(lines[i + 1].size(), 49u) << lines[i + 1];
      EXPECT_EQ(lines[i + 2], "");
      EXPECT_EQ(lines[i + 4], "SUMMARY RIGHT: 0  of  0  =  0 %");
      ++reports[lines[i + 3]];
      i += 4;
    } else {
      ASSERT_TRUE(lines[i].starts_with("after S")) << "line " << i << ": " << lines[i];
      ++records[lines[i].substr(6)];
    }
  }
  for (int i = 0; i < kRuns; ++i) {
    const std::string name = "S" + std::to_string(i);
    EXPECT_EQ(reports[name], 1) << name;
    EXPECT_EQ(records[name], 1) << name;
  }
}

TEST_F(TinyDisk, ARecordThatDoesNotFitLeavesTheFileAsItWas) {
  // A record of about 6000 characters, joined from the lines of a used file, goes
  // past the page that the file's first line left room in.
  WriteDosLines(dir() / "LESSON.ZEL", {".USE PROG=LONG", ".PAU (*went on*)"});
  std::vector<std::string> used = {".REC (*start&"};
  for (int i = 0; i < 80; ++i) used.push_back(std::string(75, static_cast<char>('a' + i % 26)) + "&");
  used.push_back("end*)");
  WriteDosLines(dir() / "LONG.ZEL", used);
  WriteFile(dir() / "ZEL-OUT.FIL", "old\r\n");
  Fill();

  const ZelRun run = RunZel({.dir = dir().path(), .words = {"LESSON"}, .keys = ""});
  EXPECT_EQ(ReadFile(dir() / "ZEL-OUT.FIL"), "old\r\n");
  // The run-time failure ends the lesson: it never gets to its pause.
  EXPECT_EQ(run.screen_log.find("went on"), std::string::npos) << run.screen_log;
  EXPECT_NE(run.trace.find("play"), std::string::npos) << "no sound of the lesson trap";
}

TEST(ResultFiles, ARecordIsInTheFileWhenTheRunIsKilledRightAfterIt) {
  TempDir dir;
  // The run writes its record and then waits in a program that never ends by itself.
  WriteDosLines(dir / "LESSON.ZEL", {".REC (*kept*)", "@SHE (*sleep 60*)"});
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setpgid(0, 0);
    execl(ZEL_BINARY, ZEL_BINARY, "--frontend=headless", "--keys=", "LESSON", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string trace;
  while (ReadFile(dir / "ZEL-OUT.FIL").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(dir / "ZEL-OUT.FIL"), "kept\r\n");
}

}  // namespace
}  // namespace zeltest
