/*
 * Serves the lesson site over HTTP and carries each lesson between a browser's WebSocket and a
 * child process. One thread runs all callbacks on one io_context, so the queues, flags and process
 * table need no locks. A socket begins in HttpConnection; an accepted upgrade moves it to a
 * LessonSession, which starts the process and enters itself in Server's table. Two relays then
 * run, one each way, and each stops reading its source while the other side's queue is too long. A
 * session is wound up once its process is reaped and both its socket and its error pipe have
 * ended.
 */
#include "server/web_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio, whose coroutine header forgets it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <array>
#include <chrono>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

#include "console/frontends/remote_protocol.h"
#include "server/classroom/classroom.h"
#include "server/classroom/sandbox.h"
#include "server/course_list.h"
#include "server/zel_process.h"

namespace zelserve {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using unix_socket = net::local::stream_protocol::socket;
using pc::remote::Kind;

// How long a stopped lesson has to end before it is killed.
constexpr auto kTermGrace = std::chrono::seconds(2);
// A page that answers no ping for this long is gone (a closed tab ends at once).
constexpr auto kPageIdle = std::chrono::seconds(30);
// Output waiting for a slow page: past this much, zel is not read until the page catches up.
constexpr std::size_t kMaxQueuedBytes = 2u << 20;
// A longer header makes the read fail, and OnRead then closes the connection without an answer.
constexpr std::size_t kMaxRequestHeader = 8192;
// Past this the WebSocket read itself fails. The page then gets no Ended message, because ReadPage
// marks it as gone first.
constexpr std::size_t kMaxReadMessage = 4096;
// Messages for zel not yet written: past this many, the page is not read.
constexpr std::size_t kMaxQueuedToZel = 256;

void Log(const std::string& line) { std::cerr << "zelserve: " << line << std::endl; }

class Server;

// One lesson, from the WebSocket handshake to the end of its process. Pending callbacks hold a
// shared_ptr to the session, as does the server's table until the process is reaped, so it is
// destroyed once nothing waits for it. It has to be created with make_shared, or shared_from_this
// fails.
class LessonSession : public std::enable_shared_from_this<LessonSession> {
 public:
  LessonSession(Server& server, tcp::socket socket, int id);
  void Start(http::request<http::string_body> request, std::optional<Course> course, std::string lesson);
  // In a class: the student's sandboxed lesson, started instead of a copy of the course.
  void SetClassLesson(classroom::LessonStart start) { class_lesson_ = std::move(start); }
  // The lesson's process has ended with this wait status.
  void OnExit(int wait_status);
  void Stop(const std::string& why);
  // The lesson's socket reached its end: what it sent has all gone to the page.
  void OnZelClosed();
  // Its standard error reached its end.
  void OnErrorsClosed();

 private:
  void OnAccept(beast::error_code ec, std::optional<Course> course, std::string lesson);
  void ReadZelLength();
  void ReadZelBody(std::uint32_t length);
  void ReadPage();
  void OnPageMessage();
  // Logs what zel writes on its standard error and keeps the last line for the end screen.
  void ReadZelErrors();
  void SendToPage(std::string message);
  void WritePage();
  void SendToZel(std::string message);
  void WriteZel();
  // Tells the page why the session ends and closes its socket.
  void End(pc::remote::EndReason reason, const std::string& text);
  void StopZel();
  // Both the process and its socket have ended.
  void Finish();
  // The session's name among all the servers of a class.
  std::string SessionName() const { return SessionPrefix() + "-" + std::to_string(id_); }
  // Drawn once per run of the server, because session numbers start again at 1 each time. If
  // 0012ab34 is drawn, session 5 is named "0012ab34-5".
  static const std::string& SessionPrefix() {
    static const std::string prefix = [] {
      std::random_device random;
      char text[16];
      std::snprintf(text, sizeof text, "%08x", random());
      return std::string(text);
    }();
    return prefix;
  }

  Server& server_;
  int id_;
  websocket::stream<beast::tcp_stream> ws_;
  unix_socket zel_;
  net::posix::stream_descriptor zel_errors_;
  std::array<char, 1024> error_buffer_{};
  std::string error_line_;       // the line being read
  std::string last_error_line_;  // the last whole one
  bool errors_closed_ = false;
  net::steady_timer kill_timer_;
  // Stays -1 until a process has started. Stop and StopZel test it, since a session can end before
  // it has a process.
  pid_t pid_ = -1;
  // Empty for a class lesson, which has no copy of a course; Finish then removes nothing.
  fs::path folder_;
  std::optional<classroom::LessonStart> class_lesson_;
  bool exited_ = false;
  int exit_status_ = 0;
  // Together with exited_ and errors_closed_ this decides when Finish runs. The three events may
  // come in any order, and the last one calls it.
  bool zel_closed_ = false;
  bool finished_ = false;
  // Set when a read or write on the WebSocket fails or its close is done. From then on SendToPage
  // and End drop what they are given.
  bool page_gone_ = false;
  bool ending_ = false;  // the last message to the page is queued
  beast::flat_buffer page_in_;
  // The front message is the one being written. It stays here until its write completes, because
  // the write uses its bytes in place.
  std::deque<std::string> page_out_;
  // The sum of the sizes in page_out_, the message being written included.
  std::size_t page_out_bytes_ = 0;
  bool page_writing_ = false;
  // True while no read on zel's socket is pending because the page lags. WritePage clears it and
  // starts the reading again.
  bool zel_paused_ = false;
  std::array<char, pc::remote::kLengthBytes> zel_length_{};
  std::string zel_in_;
  std::deque<std::string> zel_out_;
  bool zel_writing_ = false;
  bool page_paused_ = false;
  // The page's message budget.
  double tokens_;
  std::chrono::steady_clock::time_point tokens_at_ = std::chrono::steady_clock::now();
};

// Owns the event loop, the listening socket and the table of running lessons. Connections and
// sessions keep a plain reference to it, so it has to outlive their callbacks.
class Server {
 public:
  explicit Server(const Settings& settings)
      : settings_(settings), acceptor_(ioc_), signals_(ioc_, SIGINT, SIGTERM), children_(ioc_, SIGCHLD) {}

  int Run();
  const Settings& settings() const { return settings_; }
  net::io_context& ioc() { return ioc_; }
  // Counts processes that are registered and not yet reaped, so a place is free again as soon as
  // WatchChildren has collected the exit, even if the session still has output to pass on.
  bool Full() const { return running_ >= settings_.max_sessions; }
  // The table's shared_ptr keeps the session alive until its exit is collected, whatever happens
  // to the page.
  void Register(pid_t pid, std::shared_ptr<LessonSession> session) {
    ++running_;
    sessions_[pid] = std::move(session);
  }
  int NextId() { return ++last_id_; }

 private:
  void Accept();
  void WatchChildren();
  void Shutdown();

  Settings settings_;
  // Declared ahead of the acceptor, the signal sets and the sessions, which are built on it, so
  // that it is constructed before them and destroyed after them.
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  net::signal_set children_;
  // Keyed by process id, because that is what waitpid returns to tell which lesson ended.
  std::map<pid_t, std::shared_ptr<LessonSession>> sessions_;
  int running_ = 0;
  int last_id_ = 0;
  bool stopping_ = false;
};

// ---- HTTP ----

std::string ContentType(const fs::path& file) {
  // Respond sends nosniff, so browsers go by this type and not by the content: a script whose
  // extension is not listed here would not run. The comparison is case-sensitive, so "A.JS" is
  // sent as a plain download type.
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

// Escapes the title but inserts the body as it is, so callers must escape any names they put into
// the body.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + HtmlEscape(title) + "</title><link rel=\"stylesheet\" href=\"/zel.css\"></head>"
         "<body class=\"listing\"><main><h1>" + HtmlEscape(title) + "</h1>\n" + body + "</main></body></html>\n";
}

std::string LessonListPage(const Settings& settings) {
  std::string body;
  const std::vector<Course> courses = ListCourses(settings.lessons);
  if (courses.empty()) body += "<p>There are no lessons here yet.</p>\n";
  for (const Course& course : courses) {
    body += "<section><h2>" + HtmlEscape(course.name) + "</h2><ul>\n";
    for (const std::string& lesson : course.lessons) {
      body += "<li><a href=\"/play.html?course=" + HtmlEscape(course.name) + "&amp;lesson=" +
              HtmlEscape(lesson) + "\">" + HtmlEscape(lesson) + "</a></li>\n";
    }
    body += "</ul></section>\n";
  }
  return Page("Lessons", body);
}

std::string BusyPage(const Settings& settings) {
  return Page("All places are taken",
              "<p>All " + std::to_string(settings.max_sessions) +
                  " places for lessons are taken just now. Please try again in a few minutes.</p>"
                  "<p><a href=\"/\">Back to the lessons</a></p>");
}

std::string Target(const http::request<http::string_body>& request) {
  return std::string(request.target().data(), request.target().size());
}

// The path of a request target, without its query.
std::string TargetPath(const http::request<http::string_body>& request) {
  const std::string target = Target(request);
  return target.substr(0, target.find('?'));
}

// Builds every HTTP answer here, so the security headers are set in one place. The policy lets a
// page load scripts and styles from this server alone and keeps it out of other sites' frames.
http::response<http::string_body> Respond(const http::request<http::string_body>& request,
                                          http::status status, std::string type, std::string body) {
  http::response<http::string_body> response{status, request.version()};
  response.set(http::field::server, "zelserve");
  response.set(http::field::content_type, type);
  response.set(http::field::cache_control, "no-cache");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy",
               "default-src 'self'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'");
  response.keep_alive(request.keep_alive());
  response.body() = request.method() == http::verb::head ? std::string() : std::move(body);
  response.prepare_payload();
  // A HEAD answer has no body but states the length a GET would have. prepare_payload has just set
  // the length for the empty body, so this must come after it; the text was not moved from in this
  // case, so its size is still right.
  if (request.method() == http::verb::head) response.content_length(body.size());
  return response;
}

http::response<http::string_body> ClassResponse(const http::request<http::string_body>& request,
                                                const classroom::WebResponse& page) {
  http::response<http::string_body> response =
      Respond(request, static_cast<http::status>(page.status), page.type, page.body);
  // insert adds a further Set-Cookie line each time, where set would replace the one before and
  // leave only the last cookie.
  for (const std::string& cookie : page.set_cookies) response.insert(http::field::set_cookie, cookie);
  if (!page.location.empty()) response.set(http::field::location, page.location);
  if (!page.disposition.empty()) response.set(http::field::content_disposition, page.disposition);
  // Comes last, so a header given by the classroom replaces the one Respond set under the same
  // name.
  for (const auto& [name, value] : page.headers) response.set(name, value);
  return response;
}

bool OriginAllowed(const Settings& settings, const http::request<http::string_body>& request) {
  const std::string origin(request[http::field::origin]);
  const std::string host(request[http::field::host]);
  if (origin.empty()) return false;
  if (!host.empty() && (origin == "http://" + host || origin == "https://" + host)) return true;
  for (const std::string& allowed : settings.origins) {
    if (origin == allowed) return true;
  }
  return false;
}

http::response<http::string_body> Handle(Server& server, const http::request<http::string_body>& request,
                                         const std::string& peer) {
  const Settings& settings = server.settings();
  if (settings.classroom != nullptr) {
    classroom::WebRequest asked{std::string(request.method_string()), Target(request),
                                std::string(request[http::field::cookie]), request.body(), peer,
                                std::string(request["X-Forwarded-For"]), OriginAllowed(settings, request)};
    // The classroom is asked first, and for every method. Only when it returns nothing does the
    // request go on to the lesson list and the static files, which take GET and HEAD alone.
    if (auto page = settings.classroom->Handle(asked)) return ClassResponse(request, *page);
  }
  auto text = [&](http::status status, const std::string& message) {
    return Respond(request, status, "text/html; charset=utf-8", Page(message, "<p><a href=\"/\">The lessons</a></p>"));
  };
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    return text(http::status::method_not_allowed, "Not allowed");
  }
  const std::string path = TargetPath(request);
  if (path == "/") return Respond(request, http::status::ok, "text/html; charset=utf-8", LessonListPage(settings));
  if (path == "/play.html" && server.Full()) {
    return Respond(request, http::status::service_unavailable, "text/html; charset=utf-8", BusyPage(settings));
  }
  // The page's own files: plain names in the web folder, nothing below or above it.
  const std::string name = path.substr(1);
  // The name is checked as it came, with no percent-decoding. "zel.css" passes; ".git" fails on
  // its first dot, "a/b.js" on the slash and "%2e%2e" on the percent sign.
  const bool plain = !name.empty() && name[0] != '.' &&
                     name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") ==
                         std::string::npos;
  std::error_code ec;
  const fs::path file = settings.web / name;
  // The name is tested first, so a refused one never reaches the file system. The error code keeps
  // is_regular_file from throwing.
  if (!plain || !fs::is_regular_file(file, ec)) return text(http::status::not_found, "Not found");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return Respond(request, http::status::ok, ContentType(file), content.str());
}


// Reads one request at a time from a browser and answers it, over and over while the connection is
// kept alive, or gives the socket away on an upgrade. The pending callback holds the only lasting
// reference, so the connection is destroyed when no further read or write is started.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(Server& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

  void Read() {
    // A Beast parser serves for one message only, so each request gets a new one. buffer_ is kept,
    // since it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeader);
    parser_->body_limit(64 << 10);  // a class's lesson pages send small pictures of their screen
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec) return Close();
    http::request<http::string_body> request = parser_->release();
    if (websocket::is_upgrade(request)) return Upgrade(std::move(request));
    auto response = std::make_shared<http::response<http::string_body>>(Handle(server_, request, Peer()));
    // The response sits in a shared_ptr held by the callback, because async_write uses it until
    // the write is complete.
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code wec, std::size_t) {
      if (wec || !response->keep_alive()) return self->Close();
      self->Read();
    });
  }

  std::string Peer() {
    beast::error_code ec;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    return ec ? std::string() : peer.address().to_string();
  }

  // Decides whether the request may become a lesson session. With a classroom, PlanLesson must
  // return a start for this cookie, course and lesson; without one, FindLesson must know the
  // lesson. The path must be /session and the origin allowed in both cases.
  void Upgrade(http::request<http::string_body> request) {
    const Settings& settings = server_.settings();
    const bool session_path = TargetPath(request) == "/session";
    std::optional<std::string> course_name = QueryField(Target(request), "course");
    std::optional<std::string> lesson = QueryField(Target(request), "lesson");
    std::optional<Course> course;
    std::optional<classroom::LessonStart> class_lesson;
    std::string class_error;
    if (course_name && lesson && settings.classroom != nullptr) {
      // The "3" tells zel the number of its socket descriptor. It has to agree with kChildSocketFd
      // in zel_process.cpp, which puts the socket there.
      class_lesson = settings.classroom->PlanLesson(
          std::string(request[http::field::cookie]), *course_name, *lesson,
          {{pc::remote::kSocketVariable, "3"}}, class_error);
    } else if (course_name && lesson) {
      course = FindLesson(settings.lessons, *course_name, *lesson);
    }
    std::optional<http::status> refused;
    if (!OriginAllowed(settings, request)) {
      Log("refused a session from origin \"" + std::string(request[http::field::origin]) + "\"");
      refused = http::status::forbidden;
    } else if (settings.classroom != nullptr && (!session_path || !class_lesson)) {
      if (!class_error.empty()) Log("refused a session: " + class_error);
      refused = http::status::forbidden;
    } else if (settings.classroom == nullptr && (!session_path || !course)) {
      refused = http::status::not_found;
    }
    if (refused) {
      auto response = std::make_shared<http::response<http::string_body>>(
          Respond(request, *refused, "text/plain; charset=utf-8", "no such session\n"));
      // The request asked for another protocol and was refused, so the connection ends after this
      // answer instead of waiting for a next request.
      response->keep_alive(false);
      http::async_write(stream_, *response,
                        [self = shared_from_this(), response](beast::error_code, std::size_t) { self->Close(); });
      return;
    }
    // The 30-second limit set in Read belongs to plain HTTP. The session sets its own handshake
    // and idle limits.
    stream_.expires_never();
    auto session = std::make_shared<LessonSession>(server_, stream_.release_socket(), server_.NextId());
    if (class_lesson) session->SetClassLesson(std::move(*class_lesson));
    // lesson has a value here: class_lesson and course are filled only when both query fields were
    // present, and without either of them the request was refused above.
    session->Start(std::move(request), std::move(course), std::move(*lesson));
  }

  // Only ends the sending side, so the browser can still receive what was sent. The socket itself
  // closes when the last reference to this object goes.
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  Server& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// ---- Lesson sessions ----

LessonSession::LessonSession(Server& server, tcp::socket socket, int id)
    : server_(server),
      id_(id),
      ws_(std::move(socket)),
      zel_(server.ioc()),
      zel_errors_(server.ioc()),
      kill_timer_(server.ioc()),
      tokens_(server.settings().message_burst) {}

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// object.
void LessonSession::Start(http::request<http::string_body> request, std::optional<Course> course,
                          std::string lesson) {
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = std::chrono::seconds(10);
  timeout.idle_timeout = kPageIdle;
  // Beast pings a quiet page by itself, and its pong counts as activity, so a student who only
  // reads is not cut off by the idle limit.
  timeout.keep_alive_pings = true;
  ws_.set_option(timeout);
  // Beast refuses what is far too big; what is merely too big is read, so that the page
  // hears why its session ends.
  ws_.read_message_max(kMaxReadMessage);
  ws_.binary(true);
  ws_.async_accept(request, [self = shared_from_this(), course = std::move(course),
                             lesson = std::move(lesson)](beast::error_code ec) mutable {
    self->OnAccept(ec, std::move(course), std::move(lesson));
  });
}

void LessonSession::OnAccept(beast::error_code ec, std::optional<Course> course, std::string lesson) {
  // A failed handshake has started no process, so returning is enough: the callback held the last
  // reference.
  if (ec) return;
  // Several pages may pass the check on /play.html while one place is left, so it is made again
  // here. No other callback runs between this test and Register below, so the limit holds.
  if (server_.Full()) {
    Log("session " + std::to_string(id_) + ": refused, all places are taken");
    return End(pc::remote::EndReason::Full,
               "All " + std::to_string(server_.settings().max_sessions) +
                   " places for lessons are taken just now. Please try again in a few minutes.");
  }
  std::string error;
  // Course has a value whenever class_lesson_ has none; Upgrade refused the other cases.
  std::optional<ZelProcess> process =
      class_lesson_ ? StartCommandZel(class_lesson_->argv, error)
                    : StartZel(server_.settings().zel, server_.settings().work_root, *course, lesson, error);
  if (!process) {
    Log("session " + std::to_string(id_) + ": " + error);
    return End(pc::remote::EndReason::Stopped, "The lesson could not be started.");
  }
  pid_ = process->pid;
  folder_ = process->folder;
  // From here the Asio objects own the two descriptors and close them.
  zel_.assign(net::local::stream_protocol(), process->socket_fd);
  zel_errors_.assign(process->stderr_fd);
  // Must happen in the same callback that started the process. If WatchChildren ran first, it
  // would reap an early exit, find no session for it, and the session would never hear of it.
  server_.Register(pid_, shared_from_this());
  if (class_lesson_) {
    server_.settings().classroom->LessonStarted(*class_lesson_, SessionName());
    Log("session " + std::to_string(id_) + ": " + class_lesson_->student.name + " in " + class_lesson_->course + "/" +
        lesson + " started (process " + std::to_string(pid_) + ")");
  } else {
    Log("session " + std::to_string(id_) + ": " + course->name + "/" + lesson + " started (process " +
        std::to_string(pid_) + ")");
  }
  // Three independent read loops start here, each with one read pending at a time.
  ReadZelLength();
  ReadZelErrors();
  ReadPage();
}

void LessonSession::ReadZelErrors() {
  zel_errors_.async_read_some(net::buffer(error_buffer_), [self = shared_from_this()](beast::error_code ec,
                                                                                      std::size_t n) {
    // The rest of a longer line is dropped up to its newline, so a lesson that never ends its line
    // cannot make the server's memory grow.
    constexpr std::size_t kMaxLine = 300;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = self->error_buffer_[i];
      if (c != '\n') {
        if (self->error_line_.size() < kMaxLine) self->error_line_ += c;
        continue;
      }
      Log("session " + std::to_string(self->id_) + ": " + self->error_line_);
      self->last_error_line_ = std::move(self->error_line_);
      // A moved-from string is valid but may hold anything, so it is emptied before the next line
      // is gathered.
      self->error_line_.clear();
    }
    if (!ec) return self->ReadZelErrors();
    self->OnErrorsClosed();
  });
}

// Reads one framed message from zel in two steps, the length and then the body. The test comes
// before a message is read, so the queue can go over the limit by one message.
void LessonSession::ReadZelLength() {
  if (page_out_bytes_ > kMaxQueuedBytes) {
    zel_paused_ = true;
    return;
  }
  net::async_read(zel_, net::buffer(zel_length_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->OnZelClosed();
    const std::uint32_t length = pc::remote::GetU32(std::string_view(self->zel_length_.data(), self->zel_length_.size()), 0);
    // The length covers the kind byte too, so 0 cannot be a message. Checking before ReadZelBody
    // also bounds the buffer it allocates.
    if (length == 0 || length > pc::remote::kMaxOutputMessage) {
      Log("session " + std::to_string(self->id_) + ": the lesson sent a message of " + std::to_string(length) + " bytes");
      return self->Stop("a bad message from the lesson");
    }
    self->ReadZelBody(length);
  });
}

void LessonSession::ReadZelBody(std::uint32_t length) {
  zel_in_.resize(length);
  net::async_read(zel_, net::buffer(zel_in_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->OnZelClosed();
    // Only the kinds the page knows go on.
    const auto kind = static_cast<std::uint8_t>(self->zel_in_[0]);
    if (kind < static_cast<std::uint8_t>(Kind::Mode) || kind > static_cast<std::uint8_t>(Kind::Text)) {
      return self->Stop("a message of an unknown kind from the lesson");
    }
    self->SendToPage(std::move(self->zel_in_));
    self->zel_in_.clear();
    self->ReadZelLength();
  });
}

void LessonSession::ReadPage() {
  ws_.async_read(page_in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) {
      // Set before Stop, which otherwise would try to send a last message to a page that cannot
      // receive it.
      self->page_gone_ = true;
      if (ec == websocket::error::message_too_big) {
        Log("session " + std::to_string(self->id_) + ": ended: an oversized message");
      }
      return self->Stop(ec == websocket::error::closed ? "the page closed" : "the page is gone (" + ec.message() + ")");
    }
    self->OnPageMessage();
  });
}

// Checks one message from the page and passes it to zel. The next read starts only at the end, so
// a session that breaks a rule here takes nothing more from its page.
void LessonSession::OnPageMessage() {
  std::string message = beast::buffers_to_string(page_in_.data());
  page_in_.consume(page_in_.size());
  std::string bad = ws_.got_binary() ? pc::remote::CheckInputMessage(message) : "a text message";
  const auto now = std::chrono::steady_clock::now();
  const Settings& settings = server_.settings();
  // Time refills the budget up to the burst. With 200 a second and a burst of 400, 10 tokens and a
  // wait of half a second give 110; after ten seconds the sum of 2010 is cut to 400.
  tokens_ = std::min(settings.message_burst,
                     tokens_ + std::chrono::duration<double>(now - tokens_at_).count() * settings.messages_per_s);
  tokens_at_ = now;
  // With exactly 1 token left the message passes and leaves 0; the next one, if no time has gone
  // by, takes it to -1 and ends the session.
  if (bad.empty() && (tokens_ -= 1) < 0) bad = "too many messages";
  if (!bad.empty()) {
    Log("session " + std::to_string(id_) + ": ended: " + bad);
    End(pc::remote::EndReason::BadMessage, "The lesson was stopped: the page sent " + bad + ".");
    return StopZel();
  }
  std::string framed;
  // A WebSocket keeps messages apart but the stream socket to zel does not, so the length goes
  // ahead of each one.
  pc::remote::PutU32(framed, static_cast<std::uint32_t>(message.size()));
  framed += message;
  SendToZel(std::move(framed));
  // A lesson busy for long reads nothing: the page waits with its next message until
  // the lesson has taken most of what is queued.
  if (zel_out_.size() > kMaxQueuedToZel) {
    page_paused_ = true;
    return;
  }
  ReadPage();
}

void LessonSession::SendToPage(std::string message) {
  if (ending_ || page_gone_) return;
  page_out_bytes_ += message.size();
  page_out_.push_back(std::move(message));
  if (!page_writing_) WritePage();
}

void LessonSession::WritePage() {
  // The queue has run dry. If End has queued its message, that message has been written by now, so
  // the WebSocket can be closed without losing it.
  if (page_out_.empty()) {
    page_writing_ = false;
    if (ending_ && !page_gone_) {
      ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
        self->page_gone_ = true;
      });
    }
    return;
  }
  // Beast allows one write at a time on a stream, and this flag ensures it: SendToPage only queues
  // while it is set, and the callback below goes on with the next message. Adding to the back of a
  // deque leaves the front, which is being written, in place.
  page_writing_ = true;
  ws_.async_write(net::buffer(page_out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    // The size must be taken off before the message is popped.
    self->page_out_bytes_ -= self->page_out_.front().size();
    self->page_out_.pop_front();
    if (ec) {
      self->page_gone_ = true;
      self->page_out_.clear();
      self->page_out_bytes_ = 0;
      self->page_writing_ = false;
      return self->Stop("the page is gone");
    }
    // Reading starts again at 1 MiB, half the limit. Clearing the flag first means only one read
    // loop is ever started.
    if (self->zel_paused_ && self->page_out_bytes_ <= kMaxQueuedBytes / 2) {
      self->zel_paused_ = false;
      self->ReadZelLength();
    }
    self->WritePage();
  });
}

void LessonSession::SendToZel(std::string message) {
  // Once the process has been reaped nobody reads this queue, so the message is dropped.
  if (exited_) return;
  zel_out_.push_back(std::move(message));
  if (!zel_writing_) WriteZel();
}

void LessonSession::WriteZel() {
  if (zel_out_.empty()) {
    zel_writing_ = false;
    return;
  }
  zel_writing_ = true;
  net::async_write(zel_, net::buffer(zel_out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->zel_out_.pop_front();
    if (ec) {
      self->zel_out_.clear();
      self->zel_writing_ = false;
      return;  // zel has ended
    }
    if (self->page_paused_ && self->zel_out_.size() <= kMaxQueuedToZel / 2) {
      self->page_paused_ = false;
      self->ReadPage();
    }
    self->WriteZel();
  });
}

// The first caller's reason is the one the page sees; later calls return at once. So when a lesson
// is stopped for a bad message, the text Finish sends later is ignored.
void LessonSession::End(pc::remote::EndReason reason, const std::string& text) {
  if (ending_ || page_gone_) return;
  std::string m;
  pc::remote::PutU8(m, static_cast<unsigned>(Kind::Ended));
  pc::remote::PutU8(m, static_cast<unsigned>(reason));
  m += text;
  SendToPage(std::move(m));
  // Set after SendToPage, which drops everything once this is true and would drop the final
  // message as well.
  ending_ = true;
  if (!page_writing_) WritePage();
}

void LessonSession::Stop(const std::string& why) {
  if (pid_ > 0 && !exited_) Log("session " + std::to_string(id_) + ": stopping: " + why);
  if (!page_gone_) End(pc::remote::EndReason::Stopped, "The lesson was stopped.");
  StopZel();
}

// Asks the whole process group to end and kills it after the grace time. A second call sets the
// timer anew, which makes the earlier wait return with an error and do nothing.
void LessonSession::StopZel() {
  if (pid_ <= 0 || exited_) return;
  SignalZel(pid_, SIGTERM);
  kill_timer_.expires_after(kTermGrace);
  kill_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec && !self->exited_) SignalZel(self->pid_, SIGKILL);
  });
}

void LessonSession::OnExit(int wait_status) {
  exited_ = true;
  exit_status_ = wait_status;
  // The cancelled wait returns with an error, so it sends no late kill.
  kill_timer_.cancel();
  // The rest of the group (programs the lesson started) goes with it.
  SignalZel(pid_, SIGKILL);
  // Output may still be in the socket or the pipe after the process has gone. Waiting for both
  // ends lets the page get all of it before the closing message, and completes the last error
  // line.
  if (zel_closed_ && errors_closed_) Finish();
}

void LessonSession::OnZelClosed() {
  zel_closed_ = true;
  if (exited_ && errors_closed_) Finish();
}

void LessonSession::OnErrorsClosed() {
  errors_closed_ = true;
  if (exited_ && zel_closed_) Finish();
}

// Gives back what the session holds and reports the end to the classroom, the log and the page.
void LessonSession::Finish() {
  if (finished_) return;
  finished_ = true;
  const int wait_status = exit_status_;
  beast::error_code ec;
  zel_.close(ec);
  zel_errors_.close(ec);
  std::error_code fec;
  if (!folder_.empty()) fs::remove_all(folder_, fec);
  std::string how = DescribeExit(wait_status);
  if (class_lesson_) {
    // The limit is added to the text for the classroom and the log. The page gets the plain
    // description and, after a failure, the last error line.
    const std::string limit = classroom::LimitReached(wait_status);
    if (!limit.empty()) how += " It reached " + limit + ".";
    server_.settings().classroom->LessonEnded(*class_lesson_, SessionName(), how);
  }
  Log("session " + std::to_string(id_) + ": ended: " + how);
  const bool normal = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
  // A lesson that failed says why in its last line ("zel: FILE:LINE: message").
  const std::string why = normal || last_error_line_.empty() ? "" : "\n" + last_error_line_;
  End(normal ? pc::remote::EndReason::Finished : pc::remote::EndReason::Stopped, DescribeExit(wait_status) + why);
}

// ---- The server ----

void Server::Accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Closing the acceptor completes this wait as well; without the test Accept would be started
    // again during shutdown.
    if (stopping_) return;
    if (!ec) {
      // Small messages go out at once: a typed character must not wait for the next one.
      beast::error_code nec;
      socket.set_option(tcp::no_delay(true), nec);
      std::make_shared<HttpConnection>(*this, std::move(socket))->Read();
    }
    Accept();
  });
}

void Server::WatchChildren() {
  children_.async_wait([this](beast::error_code ec, int) {
    if (ec) return;
    int status = 0;
    pid_t pid;
    // Signals of one kind can merge, so one SIGCHLD may stand for several ended lessons. The loop
    // collects exits until waitpid has no more to give.
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = sessions_.find(pid);
      if (it == sessions_.end()) continue;
      // Taken out of the table before the entry is erased, so the session stays alive through
      // OnExit.
      std::shared_ptr<LessonSession> session = std::move(it->second);
      sessions_.erase(it);
      --running_;
      session->OnExit(status);
    }
    // A wait on a signal set fires once, so it has to be set up again.
    WatchChildren();
  });
}

// Runs inside a callback and does not return to the loop until the lessons are gone, so no other
// callback runs meanwhile. It therefore polls waitpid every 10 ms itself instead of leaving that
// to WatchChildren.
void Server::Shutdown() {
  stopping_ = true;
  beast::error_code ec;
  acceptor_.close(ec);
  for (auto& [pid, session] : sessions_) SignalZel(pid, SIGTERM);
  // Each lesson has a moment to end; then the rest are killed.
  const auto deadline = std::chrono::steady_clock::now() + kTermGrace;
  while (!sessions_.empty()) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      auto it = sessions_.find(pid);
      if (it != sessions_.end()) {
        std::shared_ptr<LessonSession> session = std::move(it->second);
        sessions_.erase(it);
        session->OnExit(status);
        // The reads that would notice these two ends cannot complete while this loop blocks, so
        // they are reported by hand. Finish then runs and removes the lesson's folder.
        session->OnZelClosed();
        session->OnErrorsClosed();
      }
      continue;
    }
    // No children are left to wait for, so sessions still in the table would never be collected.
    if (pid < 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      for (auto& [p, s] : sessions_) SignalZel(p, SIGKILL);
    }
    ::usleep(10000);
  }
  ioc_.stop();
}

// Returns 2 for a host that is no numeric address, 1 when the port cannot be opened, and 0 after a
// shutdown.
int Server::Run() {
  beast::error_code ec;
  const net::ip::address address = net::ip::make_address(settings_.host, ec);
  if (ec) {
    Log("not an address: " + settings_.host);
    return 2;
  }
  const tcp::endpoint endpoint(address, settings_.port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    Log("cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " + ec.message());
    return 1;
  }
  // Asked from the socket, because with port 0 the system picks a free one and the line below must
  // show the real number. An IPv6 address gets brackets, as in "[::1]", to keep its colons apart
  // from the port.
  const tcp::endpoint bound = acceptor_.local_endpoint();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  std::cout << "zelserve: serving the lessons of " << settings_.lessons.string() << " at http://" << host << ":"
            << bound.port() << "/" << std::endl;
  signals_.async_wait([this](beast::error_code sec, int) {
    if (!sec) Shutdown();
  });
  WatchChildren();
  Accept();
  ioc_.run();
  return 0;
}

}  // namespace

int RunServer(const Settings& settings) {
  // A page that goes away mid-write must not end the server.
  ::signal(SIGPIPE, SIG_IGN);
  Server server(settings);
  return server.Run();
}

}  // namespace zelserve
