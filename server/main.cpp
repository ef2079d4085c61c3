// zelserve: lessons in the browser. Serves a page that lists the lessons of a folder
// (one folder per course) and runs each lesson a browser opens as its own zel process.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "server/classroom/class_config.h"
#include "server/classroom/classroom.h"
#include "server/classroom/password.h"
#include "server/web_server.h"

namespace {

namespace fs = std::filesystem;

// Without --listen and --max-sessions main leaves those settings alone, so the defaults named here
// must agree with the ones in zelserve::Settings.
constexpr std::string_view kUsage =
    "Usage: zelserve --lessons DIR [OPTIONS]\n"
    "       zelserve hash-password < FILE   (prints the hash of the password on stdin,\n"
    "                                        for a class file's teacher_password)\n"
    "Serves the lessons of DIR (one folder per course) to web browsers: a page lists\n"
    "them, and each lesson a browser opens runs as its own zel process in a fresh copy\n"
    "of its course folder.\n"
    "\n"
    "  --lessons DIR        the folder of the courses (required without --class)\n"
    "  --class FILE         serve a class instead: students sign in, each lesson runs\n"
    "                       in a sandbox with the student's own folder, the teacher's\n"
    "                       page is at /teacher (see the README's \"The classroom\")\n"
    "  --instance NAME      this server's name on the teacher's page (default:\n"
    "                       the host name and the port)\n"
    "  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080; port 0 picks a\n"
    "                       free one; [::1]:PORT for IPv6). Put a reverse proxy in\n"
    "                       front for TLS and for other machines.\n"
    "  --max-sessions N     lessons running at once (default 8); past that a page\n"
    "                       says that all places are taken\n"
    "  --origin URL         also let pages from URL (e.g. https://lessons.example.org)\n"
    "                       open lessons; repeatable. Pages of the server's own host\n"
    "                       always may.\n"
    "  --work DIR           where the sessions' copies go (default: a new folder in\n"
    "                       the temporary folder, removed at the end)\n"
    "  --web DIR            the page's files (default: the web folder of the sources)\n"
    "  --zel PATH           the lesson runner (default: zel beside zelserve)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 after SIGINT or SIGTERM, 1 when it cannot listen or set up, 2 for\n"
    "bad options.\n";

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives host
// "::1" and port 8080. settings is written only after all checks have passed.
bool SplitListen(std::string_view text, zelserve::Settings& settings) {
  const std::size_t colon = text.rfind(':');
  // An empty port is refused here because strtol would read it as 0, which is a valid choice.
  if (colon == std::string_view::npos || colon + 1 == text.size()) return false;
  std::string host(text.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port(text.substr(colon + 1));
  char* end = nullptr;
  const long n = std::strtol(port.c_str(), &end, 10);
  // Rejects characters after the number, such as "80x", and a missing host, such as ":8080". A
  // number too large for long comes back as its limit and fails the range test.
  if (*end != '\0' || n < 0 || n > 65535 || host.empty()) return false;
  settings.host = host;
  settings.port = static_cast<unsigned short>(n);
  return true;
}

}  // namespace

// Reads the options into settings, opens the class if one is given, checks the folders and the
// runner, and then hands over to RunServer, whose result becomes the exit status. Everything that
// can be checked is checked before the working folder is made, so those failures leave nothing
// behind.
int main(int argc, char** argv) {
  // Recognised only as the first argument, ahead of the option loop, which would refuse it as
  // unknown.
  if (argc >= 2 && std::string_view(argv[1]) == "hash-password") {
    return classroom::HashPasswordCommand(std::cin, std::cout, std::cerr);
  }
  zelserve::Settings settings;
  std::error_code ec;
  // The link gives the program's real place even when it was found through PATH, where argv[0] may
  // be a bare name; argv[0] serves only if the link cannot be read.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  settings.zel = (ec ? fs::path(argv[0]) : self).parent_path() / "zel";
  settings.web = ZELSERVE_WEB_DIR;
  fs::path work;
  bool lessons_given = false;
  fs::path class_file;
  bool sessions_given = false;
  std::string instance;

  // Returns the exit status for bad options, so that callers can write "return bad(...)".
  auto bad = [](const std::string& message) {
    std::cerr << "zelserve: " << message << "\n(zelserve --help lists the options)\n";
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    const std::size_t eq = arg.find('=');
    // An option that takes a value must be listed here as well as in the chain below; otherwise
    // "--name VALUE" would leave VALUE to be read as the next option.
    const bool takes_value = arg == "--lessons" || arg == "--class" || arg == "--instance" || arg == "--listen" || arg == "--max-sessions" ||
                             arg == "--origin" || arg == "--work" || arg == "--web" || arg == "--zel";
    // Cuts at the first "=", so the value may hold more of them: "--work=/tmp/a=b" gives
    // "/tmp/a=b".
    if (eq != std::string::npos && arg.starts_with("--")) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (takes_value) {
      if (i + 1 >= argc) return bad(arg + " needs a value");
      value = argv[++i];
    }
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "zelserve (VEMOLI for Linux) 2.11\n";
      return 0;
    } else if (arg == "--lessons") {
      settings.lessons = value;
      lessons_given = true;
    } else if (arg == "--class") {
      class_file = value;
    } else if (arg == "--instance") {
      instance = value;
    } else if (arg == "--listen") {
      if (!SplitListen(value, settings)) return bad("--listen needs ADDRESS:PORT, not \"" + value + "\"");
    } else if (arg == "--max-sessions") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // The empty test is needed because strtol stops at the end of an empty text too and gives 0
      // without complaint.
      if (value.empty() || *end != '\0' || n < 1 || n > 10000) return bad("--max-sessions needs a number from 1 to 10000");
      settings.max_sessions = static_cast<int>(n);
      sessions_given = true;
    } else if (arg == "--origin") {
      if (!value.starts_with("http://") && !value.starts_with("https://")) {
        return bad("--origin needs an http:// or https:// origin");
      }
      while (value.ends_with("/")) value.pop_back();
      // Browsers send an origin without a trailing slash, so the slashes are cut before it is
      // kept.
      settings.origins.push_back(value);
    } else if (arg == "--work") {
      work = value;
    } else if (arg == "--web") {
      settings.web = value;
    } else if (arg == "--zel") {
      settings.zel = value;
    } else {
      return bad("unknown option \"" + arg + "\"");
    }
  }
  // Exactly one of the two must be given; this and the next test refuse neither and both.
  if (!lessons_given && class_file.empty()) return bad("--lessons DIR is required (or --class FILE)");
  if (lessons_given && !class_file.empty()) return bad("--lessons and --class do not go together");
  // Declared out here because settings keeps only a plain pointer to it, and it must outlive
  // RunServer.
  std::unique_ptr<classroom::Classroom> classroom;
  if (!class_file.empty()) {
    std::string error;
    std::optional<classroom::ClassConfig> config = classroom::LoadClassConfig(class_file, error);
    // Done after the option loop, when the port is final whatever the order of the options. A
    // typical result is "myhost:8080".
    if (config && instance.empty()) {
      // Filled with zeros and passed one byte short, so the name is terminated even if it is cut.
      char host[256] = {};
      ::gethostname(host, sizeof host - 1);
      instance = std::string(host) + ":" + std::to_string(settings.port);
    }
    // A class file that does not load and a class that does not open both leave classroom null,
    // and the one test below reports either.
    if (config) classroom = classroom::Classroom::Open(*config, fs::absolute(settings.zel, ec), instance, error);
    if (!classroom) {
      std::cerr << "zelserve: " << error << "\n";
      return 1;
    }
    // Only a warning; the server still starts.
    if (::geteuid() != 0) {
      std::cerr << "zelserve: not running as root: the students' sandboxes share this user, "
                   "and their process limit is off\n";
    }
    settings.classroom = classroom.get();
    // A number on the command line wins over the class file's limit.
    if (!sessions_given) settings.max_sessions = static_cast<int>(config->limits.sessions);
    settings.lessons = config->students;  // not served: every page goes through the class
  }
  if (!fs::is_directory(settings.lessons, ec)) {
    std::cerr << "zelserve: " << settings.lessons.string() << " is not a folder\n";
    return 1;
  }
  // play.html stands for the whole web folder; its absence shows a wrong --web at startup.
  if (!fs::is_regular_file(settings.web / "play.html", ec)) {
    std::cerr << "zelserve: the page's files are not in " << settings.web.string() << " (see --web)\n";
    return 1;
  }
  // Tested now, so that a missing or non-executable runner stops the start and not the first
  // lesson.
  if (::access(settings.zel.c_str(), X_OK) != 0) {
    std::cerr << "zelserve: cannot run " << settings.zel.string() << " (see --zel)\n";
    return 1;
  }
  // An absolute path keeps its meaning if the current folder changes.
  settings.lessons = fs::absolute(settings.lessons, ec);
  bool own_work = false;
  if (work.empty()) {
    std::string pattern = (fs::temp_directory_path(ec) / "zelserve-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer, and
    // pattern is the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
      std::cerr << "zelserve: cannot make a working folder: " << std::strerror(errno) << "\n";
      return 1;
    }
    work = pattern;
    // Marks the folder as ours to delete; one given with --work is left in place.
    own_work = true;
  } else if (!fs::is_directory(work, ec)) {
    std::cerr << "zelserve: " << work.string() << " is not a folder\n";
    return 1;
  }
  settings.work_root = fs::absolute(work, ec);
  const int status = zelserve::RunServer(settings);
  // Runs only once RunServer has returned. A failure to delete goes into ec and does not change
  // the exit status.
  if (own_work) fs::remove_all(settings.work_root, ec);
  return status;
}
