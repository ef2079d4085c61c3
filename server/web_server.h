// zelserve's HTTP and WebSocket side, on Boost.Beast: the page listing the lessons, the
// page's static files, and one WebSocket per lesson session, relayed to that session's
// zel process (server/zel_process.h). Every message from a page is checked for its kind,
// size and rate; a session that sends a bad one ends alone, with its reason logged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace classroom {
class Classroom;
}

namespace zelserve {

struct Settings {
  std::filesystem::path lessons;    // one folder per course
  std::filesystem::path web;        // the page's files
  std::filesystem::path zel;        // the lesson runner
  std::filesystem::path work_root;  // where the sessions' copies of their course go
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  int max_sessions = 8;
  // Pages served from these origins may open sessions, besides the server's own
  // (the Host the request names, over http or https).
  std::vector<std::string> origins;
  // The messages a page may send: this many a second on average, this many at once.
  double messages_per_s = 200;
  double message_burst = 400;
  // A class (zelserve --class): sign-in, the students' sandboxes, the teacher's page.
  // Without one, the lessons folder is served to anyone.
  classroom::Classroom* classroom = nullptr;
};

// Serves until SIGINT or SIGTERM; then ends every session. Returns the exit status.
int RunServer(const Settings& settings);

}  // namespace zelserve
