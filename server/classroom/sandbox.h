// Each student's lesson runs inside bubblewrap: the course read-only, the student's own
// folder the only one writable, no network, a private /tmp, and limits on memory, CPU
// time, file size and processes. Programs a lesson starts are its children, so they run
// in the same sandbox; when the class does not allow programs, the sandbox holds no
// programs but the lesson runner and the picture program, so that a start fails the way
// a missing program fails.
//
// Run as root, zelserve gives each student a user number of their own (kFirstSandboxUid
// plus the student's number): the process limit counts per user, and the students'
// folders are closed to one another by their owners as well as by the mounts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "server/classroom/class_config.h"

namespace classroom {

constexpr uid_t kFirstSandboxUid = 200000;

struct SandboxSetup {
  std::filesystem::path course;   // mounted read-only at /course
  std::filesystem::path home;     // the student's folder, writable at /home/student
  std::string workdir;            // the folder under home the run starts in (a course's name)
  std::vector<std::filesystem::path> binaries;  // read-only in /opt/zel/bin (zel, zelpcx, ...)
  SandboxLimits limits;
  bool programs = false;          // whether the system's programs are there to start
  uid_t uid = 0;                  // the sandbox's user when zelserve runs as root; 0: not changed
  std::vector<std::pair<std::string, std::string>> env;  // set in the sandbox, besides PATH and HOME
};

// Paths inside the sandbox.
inline constexpr const char* kSandboxCourse = "/course";
inline constexpr const char* kSandboxHome = "/home/student";
inline constexpr const char* kSandboxBin = "/opt/zel/bin";

// The command line that runs `command` (its first word found in /opt/zel/bin or, with
// programs, in /usr/bin) in the sandbox: setpriv (as root), prlimit, bwrap.
std::vector<std::string> SandboxCommand(const SandboxSetup& setup, const std::vector<std::string>& command);

// Makes the student's folder and the course folder in it, owned by the sandbox's user,
// and links every entry of the course into that folder (the links point into /course,
// so that the lesson finds its files where it runs while only its own files are
// written here). Old links are replaced; the student's own files are kept.
bool PrepareStudentFolder(const SandboxSetup& setup, std::string& error);

// The student's course folder `students/folder/course`, opened without following a link
// at either of the student's two levels; -1 when it is not there as a real folder.
int OpenStudentCourse(const std::filesystem::path& students, const std::string& folder, const std::string& course);

// Whether `zel --help` offers `option` (an option the sandbox turns on when the runner has it).
bool RunnerOffers(const std::filesystem::path& zel, const std::string& option);

// What a sandboxed run's wait status says about the limits, for the session's log line:
// "the CPU time limit" for SIGXCPU and so on; empty when no limit explains it.
std::string LimitReached(int wait_status);

}  // namespace classroom
