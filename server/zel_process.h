// One lesson's process: a fresh copy of its course folder, and zel started there with
// the remote frontend on one end of a socket pair, in a process group of its own (so that
// the programs a lesson starts end with it). Nothing else of the server is inherited.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/course_list.h"

namespace zelserve {

struct ZelProcess {
  pid_t pid = -1;
  int socket_fd = -1;  // the server's end
  int stderr_fd = -1;  // what zel writes on its standard error
  std::filesystem::path folder;
};

// Copies `course` into a new folder under `work_root` (regular files and folders only;
// links are left out) and starts `zel --frontend=remote LESSON` in it, its standard error
// on a pipe to the server.
std::optional<ZelProcess> StartZel(const std::filesystem::path& zel_binary,
                                   const std::filesystem::path& work_root, const Course& course,
                                   const std::string& lesson, std::string& error);

// Starts a prepared command line (zel inside a sandbox) the same way, with no folder of
// its own to remove afterwards.
std::optional<ZelProcess> StartCommandZel(const std::vector<std::string>& argv, std::string& error);

// Sends a signal to the lesson's process group.
void SignalZel(pid_t pid, int signal_number);

// What an exit status means, for the end screen.
std::string DescribeExit(int wait_status);

}  // namespace zelserve
