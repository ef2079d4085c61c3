// A class under load on loopback: many students at once, each signing in and typing
// through a lesson with a question, a grade file and a result file, every lesson in its
// sandbox. Measures how long a typed character takes to come back as a frame (p95), the
// memory of each session (the proportional set size of its processes while all wait),
// and checks afterwards that every result and grade record is there and whole.
//
// Usage: classroom_load ZELSERVE_BINARY [--students=N]   (N defaults to 200)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Both settings are filled in by main before any benchmark runs and read by ClassUnderLoad and
// Student. They are globals because the registered benchmark function receives nothing but its
// State.
std::string g_zelserve;
int g_students = 200;

// Student follows this script step by step: the name, the answer 4, then the pause. ClassUnderLoad
// compares the files written with fixed text, so a change here needs matching changes in both.
constexpr const char* kQuiz =
    ".INF 1 (*Your name: *)\n@BEG\nWhat is 2+2?\n@READ (*Answer: *)\n@RIGHT (*4*)\nRight.\n@WRONG\nNo.\n@END\n"
    "@GRA FILE=GRADES.TXT\n.REC (*Q1 (.)*)\n.PAU\n";

// A file that cannot be opened gives an empty string, not an error. PssBelow relies on this when a
// process ends between the listing of /proc and the read.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds one key message: 0x81, a zero byte, the length of `code` in one byte, then `code` and
// `key` with nothing between them. Key("Digit4", "4") is 3 + 6 + 1 = 10 bytes with 6 as its third
// byte. The length alone marks where `code` ends, so `code` may have at most 255 bytes.
std::string Key(const std::string& code, const std::string& key) {
  std::string m;
  m += static_cast<char>(0x81);
  m += '\0';
  m += static_cast<char>(code.size());
  return m + code + key;
}

// The proportional set size of every process below `root`, in kB.
long PssBelow(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadAll(entry.path() / "stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one. From "812 (a) b) S 800" the text two past it is "S 800":
    // state, then parent.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid;
    rest >> state >> ppid;
    parents.emplace_back(std::stoi(name), ppid);
  }
  std::vector<pid_t> below = {root};
  // A child can be listed before its parent, so the passes repeat until one adds nothing. The
  // second test enters each pid once, which also makes the loop end.
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : parents) {
      if (std::find(below.begin(), below.end(), ppid) != below.end() &&
          std::find(below.begin(), below.end(), pid) == below.end()) {
        below.push_back(pid);
        grew = true;
      }
    }
  }
  long total = 0;
  for (pid_t pid : below) {
    // The server process itself is left out, so the figure covers its descendants alone.
    if (pid == root) continue;
    std::istringstream rollup(ReadAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
      // The colon keeps out the breakdown lines such as "Pss_Anon:", which would count the same
      // memory twice. stol skips the padding and stops before "kB".
      if (line.rfind("Pss:", 0) == 0) total += std::stol(line.substr(4));
    }
  }
  return total;
}

struct Result {
  // One entry per timed character: Load7 types five for the name and one for the answer, so six.
  // Enter is not timed. Each thread writes only its own Result, and the vector is read after the
  // joins, so no lock is needed.
  std::vector<double> key_ms;
  bool whole = false;
  std::string error;
};

// One student: sign in, open the lesson, answer, wait at the pause until told, finish.
void Student(int n, unsigned short port, std::latch& at_pause, std::latch& go_on, Result& result) {
  const std::string name = "Load" + std::to_string(n);
  // True once this student has counted down at_pause, so that the count drops exactly once whether
  // the lesson succeeds or throws.
  bool counted = false;
  try {
    net::io_context ioc;
    tcp::resolver resolver(ioc);
    const auto where = resolver.resolve("127.0.0.1", std::to_string(port));
    beast::tcp_stream http_stream(ioc);
    http_stream.expires_after(std::chrono::seconds(60));
    http_stream.connect(where);
    http::request<http::string_body> signin{http::verb::post, "/signin", 11};
    signin.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    signin.set(http::field::content_type, "application/x-www-form-urlencoded");
    signin.set(http::field::origin, "http://127.0.0.1:" + std::to_string(port));  // as a browser's form
    signin.body() = "name=" + name + "&code=LOAD";
    // Sets Content-Length from the body, so it must come after the body is filled in.
    signin.prepare_payload();
    http::write(http_stream, signin);
    beast::flat_buffer buffer;
    http::response<http::string_body> answer;
    http::read(http_stream, buffer, answer);
    std::string cookie(answer[http::field::set_cookie]);
    // Keeps the name=value pair and drops the attributes: "id=ab; Path=/" becomes "id=ab".
    cookie = cookie.substr(0, cookie.find(';'));
    if (cookie.empty()) throw std::runtime_error("no sign-in cookie");

    websocket::stream<beast::tcp_stream> ws(ioc);
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(120));
    beast::get_lowest_layer(ws).connect(where);
    // The handshake builds its request internally, so the cookie and origin can be added only
    // through this decorator, set before the handshake.
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& r) {
      r.set(http::field::cookie, cookie);
      r.set(http::field::origin, "http://127.0.0.1:" + std::to_string(port));
    }));
    ws.handshake("127.0.0.1:" + std::to_string(port), "/session?course=quiz&lesson=QUIZ");
    // Key messages start with 0x81, which is not valid UTF-8 there, so they cannot go as text
    // messages.
    ws.binary(true);
    auto next = [&]() {
      beast::flat_buffer in;
      ws.read(in);
      return beast::buffers_to_string(in.data());
    };
    // Discards messages until one starting with 0x07. A 0x10 here means the lesson ended too soon
    // and fails the student; after the pause the same byte is the expected end.
    auto until_wait = [&]() {
      for (std::string m = next();; m = next()) {
        if (!m.empty() && m[0] == 0x07) return;
        if (!m.empty() && m[0] == 0x10) throw std::runtime_error("ended early: " + m.substr(2));
      }
    };
    auto type = [&](char c) {
      const std::string key(1, c);
      const std::string code = std::isdigit(static_cast<unsigned char>(c)) ? std::string("Digit") + c
                                                                            : std::string("Key") + char(std::toupper(c));
      // The clock starts before the write and stops at the first message starting with 0x03, so
      // the time includes both directions over the socket and any other messages read in between.
      const auto sent = Clock::now();
      ws.write(net::buffer(Key(code, key)));
      for (std::string m = next();; m = next()) {
        if (!m.empty() && m[0] == 0x03) break;
      }
      result.key_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    };
    until_wait();
    for (char c : name) type(c);
    ws.write(net::buffer(Key("Enter", "Enter")));
    until_wait();
    type('4');
    ws.write(net::buffer(Key("Enter", "Enter")));
    until_wait();  // the pause
    at_pause.count_down();
    counted = true;
    go_on.wait();
    ws.write(net::buffer(Key("Enter", "Enter")));
    for (std::string m = next();; m = next()) {
      if (!m.empty() && m[0] == 0x10) break;
    }
  } catch (const std::exception& e) {
    // An exception leaving a thread's function would terminate the whole benchmark, so it is kept
    // as text for the report.
    result.error = name + ": " + e.what();
  }
  // A student who failed before the pause must still count down, or at_pause.wait() would block
  // forever.
  if (!counted) at_pause.count_down();
}

void ClassUnderLoad(benchmark::State& state) {
  char pattern[] = "/tmp/zel-load-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  // mkdtemp gives the folder mode 0700; this widens it to 0755 so that processes under another
  // user can enter and read it.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(root / "quiz");
  std::ofstream(root / "quiz" / "QUIZ.ZEL") << kQuiz;
  // A fixed hash: the teacher does not sign in here.
  std::ofstream(root / "class.toml")
      << "code = \"LOAD\"\nteacher_password = \"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g\"\n"
      << "[limits]\nsessions = " << g_students + 10 << "\n[[course]]\nname = \"Quiz\"\nfolder = \"quiz\"\n";

  int out[2];
  if (::pipe(out) != 0) return state.SkipWithError("pipe");
  const pid_t server = ::fork();
  if (server == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const std::string log = (root / "zelserve.log").string();
    std::freopen(log.c_str(), "w", stderr);
    ::execl(g_zelserve.c_str(), g_zelserve.c_str(), "--class", (root / "class.toml").c_str(), "--listen",
            "127.0.0.1:0", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // The server listens on port 0, so the system picks the port and the first line of its output
  // has to tell it: a line ending in ":40123" gives 40123. If the server exits first, the read
  // meets the end of the pipe and the port stays 0.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const std::size_t colon = line.rfind(':');
  const unsigned short port = colon == std::string::npos ? 0 : static_cast<unsigned short>(std::atoi(line.c_str() + colon + 1));
  if (port == 0) {
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    return state.SkipWithError(("zelserve did not start: " + ReadAll(root / "zelserve.log")).c_str());
  }

  // Sized before the threads start, since each holds a reference to its element and a resize would
  // leave it dangling.
  std::vector<Result> results(g_students);
  long pss_kb = 0;
  double wall_s = 0;
  for (auto _ : state) {
    std::latch at_pause(g_students), go_on(1);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < g_students; ++i) {
      threads.emplace_back(Student, i, port, std::ref(at_pause), std::ref(go_on), std::ref(results[i]));
    }
    // Memory is measured between the two latches: every student has reached the pause or failed,
    // and none goes on until go_on opens.
    at_pause.wait();
    pss_kb = PssBelow(server);
    go_on.count_down();
    for (auto& t : threads) t.join();
    wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall_s);
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  ::close(out[0]);

  std::vector<double> all;
  int errors = 0, whole = 0;
  for (int i = 0; i < g_students; ++i) {
    if (!results[i].error.empty()) {
      if (++errors <= 5) std::cerr << results[i].error << "\n";
      continue;
    }
    all.insert(all.end(), results[i].key_ms.begin(), results[i].key_ms.end());
  }
  // Every student's folder: the result line and one whole grade record.
  for (const auto& folder : fs::directory_iterator(root / "students")) {
    const std::string result = ReadAll(folder.path() / "quiz" / "ZEL-OUT.FIL");
    const std::string grades = ReadAll(folder.path() / "quiz" / "GRADES.TXT");
    // The result file must match exactly, so a missing, doubled or torn line fails. The grade file
    // needs only its opening line and the summary.
    if (result == "Q1 4\r\n" && grades.rfind("@@@@@@@\r\n", 0) == 0 &&
        grades.find("\r\nSUMMARY RIGHT: 1  of  1  =  100 %\r\n") != std::string::npos) {
      ++whole;
    }
  }
  std::sort(all.begin(), all.end());
  // With 200 students and no failures there are 1490 times, so the index is 1490 * 95 / 100 = 1415
  // in the sorted list.
  const double p95 = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 95 / 100)];
  const double mb_per_session = pss_kb / 1024.0 / g_students;
  state.counters["students"] = g_students;
  state.counters["p95_key_to_frame_ms"] = p95;
  state.counters["MB_per_session"] = mb_per_session;
  state.counters["records_whole"] = whole;
  std::printf("students %d, failed %d, wall %.1f s\n", g_students, errors, wall_s);
  std::printf("p95 key to frame: %.1f ms (goal <= 50 ms): %.2f of the goal\n", p95, p95 / 50);
  std::printf("memory per session (PSS of its processes): %.2f MB (goal <= 10 MB): %.2f of the goal\n",
              mb_per_session, mb_per_session / 10);
  std::printf("result and grade records whole: %d of %d\n", whole, g_students);
  // With an error code, a failed removal does not throw after the figures are printed.
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments not used here go on to the benchmark library, which expects the program name first.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--students=", 0) == 0) {
      // Text that is not a number reads as 0 and becomes 1; 9999 becomes 500.
      g_students = std::clamp(std::atoi(arg.c_str() + 11), 1, 500);
    } else if (arg.rfind("--", 0) != 0 && g_zelserve.empty()) {
      g_zelserve = arg;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (g_zelserve.empty()) {
    std::cerr << "usage: classroom_load ZELSERVE_BINARY [--students=N]\n";
    return 2;
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  // One iteration is a whole class, and another would append to the same key_ms lists.
  // UseManualTime makes the library report the time given to SetIterationTime.
  benchmark::RegisterBenchmark("ClassUnderLoad", ClassUnderLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
