/*
 * Answers the web requests of a class and plans, records and grades the lessons its students run.
 * Classroom::Open checks the course folders and the storage before an object exists; Handle then
 * routes each request by path and method, and returns nothing for those it leaves to its caller.
 * Sign-ins are not stored: Sign puts them in a cookie token and Verified checks it with a key
 * derived from the class file. A lesson passes through PlanLesson, LessonStarted and LessonEnded,
 * which calls Harvest to index new grade records. The mutex guards the failure limiters and the
 * cache of known students.
 */
#include "server/classroom/classroom.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "server/classroom/grade_records.h"
#include "server/html_text.h"
#include "server/classroom/password.h"
#include "server/classroom/sandbox.h"

namespace classroom {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStudentCookie = "zelstudent";
constexpr const char* kTeacherCookie = "zelteacher";
constexpr std::size_t kLargestReadFile = 1 << 20;
// 48 KiB is 49152 bytes, which Base64 turns into 65536 characters for the storage, plus the prefix
// below.
constexpr std::size_t kLargestThumbnail = 48 << 10;
constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 100;
// Thumbnail writes this in front of the Base64 text and ThumbnailOf looks for the same words, so
// changing it makes pictures already stored unreadable.
constexpr const char* kThumbnailPrefix = "data:image/png;base64,";
// The addresses whose wrong sign-ins are counted at once.
constexpr std::size_t kCountedAddresses = 4096;
// A token given up to this long ahead of this server's clock (another server's) holds.
constexpr std::int64_t kClockSkew = 300;

// Guards names that become part of a path, a link or a command line. Without a slash or a leading
// dot a name cannot leave its folder, and without a leading dash it cannot pass for an option:
// "lesson-1.zel" is plain, "../x" and "-x" are not.
bool PlainName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name[0] != '-' &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") ==
             std::string::npos;
}

std::string Escape(const std::string& text) { return zelserve::HtmlEscape(text); }

// A percent sign without two hex digits after it is kept as it stands: "a%20b" gives "a b", but
// "100%" stays "100%". The result is not decoded again, so "%2541" gives "%41".
std::string UrlDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One field of a form or a query ("a=1&b=2"), decoded; empty when it is missing.
std::string Field(const std::string& form, const std::string& name) {
  // The text is cut at & and = before it is decoded, so an encoded %26 inside a value does not end
  // the field. The first field of that name wins, and a part without = is passed over.
  std::size_t at = 0;
  while (at <= form.size()) {
    std::size_t end = form.find('&', at);
    if (end == std::string::npos) end = form.size();
    const std::string pair = form.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return UrlDecode(pair.substr(eq + 1));
    at = end + 1;
  }
  return "";
}

// The value is returned undecoded, which suits the tokens of Sign: they hold letters, digits, a
// colon and a dot. The first cookie of that name wins.
std::string Cookie(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    // The name is matched together with its =, so a cookie whose name merely begins the same way
    // is not taken.
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

// 24 random bytes become 48 hex digits; the extra place in the array is for the terminating zero.
std::string NewToken() {
  unsigned char random[24];
  randombytes_buf(random, sizeof random);
  char hex[sizeof random * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return hex;
}

// Whether `bytes` are a whole PNG picture of the size the lesson page sends, as libpng
// reads it.
bool IsThumbnail(const std::string& bytes) {
  // The size is tested before libpng sees the bytes, so an oversized upload costs no decoding.
  if (bytes.empty() || bytes.size() > kLargestThumbnail) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This reads just the header. The width and height are compared before memory is taken for the
  // pixels, so that buffer is 160 * 100 * 4 = 64000 bytes whatever the picture claims.
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return false;
  bool whole = image.width == kThumbnailWidth && image.height == kThumbnailHeight;
  if (whole) {
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    // Decoding the rows is what shows that the picture is whole; a file cut off after its header
    // gets this far and fails here.
    whole = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  }
  // Needed for a picture of the wrong size, where the read was begun but never finished.
  png_image_free(&image);
  return whole;
}

std::string Base64(const std::string& bytes) {
  // The length libsodium gives includes a terminating zero: 3 bytes need 4 characters and get 5
  // places. The resize below cuts the string back to the 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> FromBase64(const std::string& text) {
  // Four characters hold three bytes; the 3 added bytes make room for a last incomplete group.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // No characters are named to be ignored and no end pointer is passed, so a blank or other stray
  // character makes the whole text fail instead of being decoded in part.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Count in the class file's parser allows at most 2^26 hours, which is 241591910400 seconds and
// fits easily.
std::int64_t Seconds(std::uint64_t hours) { return static_cast<std::int64_t>(hours) * 3600; }

// The sizes must be compared first, because sodium_memcmp reads the same number of bytes from
// both. Its time does not depend on where the texts differ.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The title is escaped here, but `body` and `head` go in as markup. Callers must put names and
// other outside text through Escape themselves, and pass the title unescaped.
WebResponse Html(int status, const std::string& title, const std::string& body, const std::string& head = "") {
  WebResponse r;
  r.status = status;
  r.body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">" + head +
           "<title>" + Escape(title) + "</title><link rel=\"stylesheet\" href=\"/zel.css\"></head>"
           "<body class=\"listing\"><main><h1>" + Escape(title) + "</h1>\n" + body + "</main></body></html>\n";
  return r;
}

// Status 303 makes the browser fetch the target with GET, so reloading the page after a sign-in
// does not send the form again.
WebResponse Redirect(const std::string& to) {
  WebResponse r;
  r.status = 303;
  r.location = to;
  return r;
}

// A file of a student's course folder (an open descriptor), read without following links
// (a program in the sandbox may have left one pointing anywhere on the server).
std::optional<std::string> ReadOwnFile(int folder, const std::string& name) {
  // O_NOFOLLOW covers just the last part of a path, so `name` must hold no slash; the callers make
  // sure with PlainName. O_NONBLOCK keeps the open from waiting for a writer when the name belongs
  // to a pipe.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  // The open descriptor is examined, not the name, so the file that is checked is the one that is
  // read even if the name is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kLargestReadFile) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    // The file may have shrunk since its size was taken; the resize drops the part that was not
    // filled.
    const ssize_t n = ::read(fd, data.data(), data.size());
    if (n >= 0) {
      data.resize(static_cast<std::size_t>(n));
      text = std::move(data);
    }
  }
  ::close(fd);
  return text;
}

// The student's own files in one course folder: regular files only, by name.
std::vector<std::string> OwnFiles(int folder) {
  std::vector<std::string> names;
  // closedir also closes the descriptor given to fdopendir, so a copy is used and `folder` stays
  // with the caller. The two share one read position: a second listing of the same descriptor
  // would begin where this one ended. A negative `folder` makes dup fail and gives an empty list.
  const int copy = ::dup(folder);
  DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
  if (dir == nullptr) {
    if (copy >= 0) ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st {};
    // Links are examined themselves, not followed, so the links to the course's files in a
    // student's folder are left out of the list.
    if (PlainName(name) && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// An open course folder of a student, closed at the end of the scope.
struct OwnFolder {
  // Negative when the folder could not be opened, so test it before reading from it.
  int fd;
  OwnFolder(const fs::path& students, const std::string& folder, const std::string& course)
      : fd(OpenStudentCourse(students, folder, course)) {}
  ~OwnFolder() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor twice, and by then the number might belong to another
  // file.
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
};

}  // namespace

// Gives the names of the .zel files, in upper or lower case, without the extension. A folder that
// cannot be read gives an empty list. PlanLesson uses the same list to decide what may be started,
// so what is left out here can neither be seen nor run.
std::vector<std::string> LessonsOf(const fs::path& folder) {
  std::vector<std::string> lessons;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    // A name of four characters or fewer has nothing left once the extension is cut off.
    if (name.size() <= 4 || !PlainName(name) || !entry.is_regular_file(ec)) continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".ZEL") lessons.push_back(name.substr(0, name.size() - 4));
  }
  std::sort(lessons.begin(), lessons.end());
  return lessons;
}

// Members are initialized in the order of their declaration, so config_ has to be declared before
// the two limiters that read it. They use config_ because the parameter has been moved from.
// Minutes become seconds, the unit of now_: 10 minutes are 600.
Classroom::Classroom(ClassConfig config, std::unique_ptr<Storage> storage, fs::path zel, std::string instance)
    : config_(std::move(config)),
      storage_(std::move(storage)),
      zel_(std::move(zel)),
      instance_(std::move(instance)),
      now_(SystemNow),
      student_failures_(config_.signin.failures, 0, static_cast<std::int64_t>(config_.signin.failure_minutes) * 60,
                        kCountedAddresses),
      teacher_failures_(config_.signin.failures, config_.signin.teacher_failures,
                        static_cast<std::int64_t>(config_.signin.failure_minutes) * 60, kCountedAddresses) {
  // Looks beside zel for the programs that PlanLesson hands to the sandbox. One that is not there
  // is left out without an error.
  for (const char* name : {"zel", "zelpcx", "zeltalk", "zeledit"}) {
    std::error_code ec;
    const fs::path binary = zel_.parent_path() / name;
    if (fs::is_regular_file(binary, ec)) binaries_.push_back(binary);
  }
  // Asked once and kept; PlanLesson adds the --confine-to option only when this is set.
  confine_ = RunnerOffers(zel_, "--confine");
  // The key: the teacher's password hash and the class code, which only the class file
  // holds; a new password or code ends every sign-in.
  const std::string seed = "zel-class-signin\n" + config_.teacher_password_hash + "\n" + config_.code;
  // Nothing random goes into the key, so servers with the same hash and code accept each other's
  // tokens, and sign-ins outlast a restart.
  crypto_generichash(key_, sizeof key_, reinterpret_cast<const unsigned char*>(seed.data()), seed.size(), nullptr, 0);
}

// The object is built last, after the folder names, the students' folder and the storage have
// passed. A failure returns null with `error` set.
std::unique_ptr<Classroom> Classroom::Open(const ClassConfig& config, const fs::path& zel,
                                           const std::string& instance, std::string& error) {
  // The last part of a course's folder is its id in links and in each student's folder. /a/intro
  // and /b/intro would therefore share one id and are refused, though their titles may differ.
  std::set<std::string> ids;
  for (const ClassCourse& course : config.courses) {
    const std::string id = course.folder.filename().string();
    if (!PlainName(id) || !ids.insert(id).second) {
      error = config.file.string() + ": course folder name \"" + id + "\" is not plain or not unique";
      return nullptr;
    }
  }
  std::error_code ec;
  fs::create_directories(config.students, ec);
  if (ec) {
    error = config.students.string() + ": " + ec.message();
    return nullptr;
  }
  ::chmod(config.students.c_str(), 0711);  // students' folders are found by name only
  std::unique_ptr<Storage> storage = OpenStorage(config, error);
  if (!storage) return nullptr;
  // Runs before the Classroom exists, so no lesson of the present run can be among the activities
  // it ends.
  if (!storage->EndActivities(instance, "the server stopped", error)) return nullptr;
  return std::unique_ptr<Classroom>(new Classroom(config, std::move(storage), zel, instance));
}

// The pointer leads into config_ and holds as long as the Classroom does; an unknown id gives
// null.
const ClassCourse* Classroom::CourseById(const std::string& id) const {
  for (const ClassCourse& course : config_.courses) {
    if (course.folder.filename().string() == id) return &course;
  }
  return nullptr;
}

// The token reads who:time.mac, for example "s12:1700000000." followed by 64 hex digits. The time
// is covered by the code, so a client cannot extend its sign-in. The first part is readable and
// must hold nothing secret.
std::string Classroom::Sign(const std::string& who) const {
  const std::string what = who + ":" + std::to_string(now_());
  unsigned char mac[crypto_auth_BYTES];
  crypto_auth(mac, reinterpret_cast<const unsigned char*>(what.data()), what.size(), key_);
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return what + "." + hex;
}

// Returns the `who` given to Sign, or nothing. The authentication code is checked before the text
// is taken apart, so the parsing below sees what a holder of the key has written.
std::optional<std::string> Classroom::Verified(const std::string& token, std::uint64_t hours) const {
  const std::size_t dot = token.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string what = token.substr(0, dot);
  unsigned char mac[crypto_auth_BYTES];
  std::size_t length = 0;
  const std::string hex = token.substr(dot + 1);
  // sodium_hex2bin also accepts fewer digits than the array holds, leaving the rest unset; the
  // length test refuses such a token before the comparison.
  if (sodium_hex2bin(mac, sizeof mac, hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != sizeof mac ||
      crypto_auth_verify(mac, reinterpret_cast<const unsigned char*>(what.data()), what.size(), key_) != 0) {
    return std::nullopt;
  }
  const std::size_t colon = what.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::int64_t issued = 0;
  try {
    std::size_t used = 0;
    issued = std::stoll(what.substr(colon + 1), &used);
    // stoll stops quietly at the first character that is not a digit, so the count of characters
    // used must reach the end of the text.
    if (used != what.size() - colon - 1) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::int64_t now = now_();
  // With 12 hours a token is good for 43200 seconds: at an age of 43199 it still holds, at 43200
  // it has ended.
  if (issued > now + kClockSkew || now - issued >= Seconds(hours)) return std::nullopt;
  return what.substr(0, colon);
}

// Max-Age uses the same hours as Verified, which is what really ends a sign-in; the browser merely
// drops the cookie at about that time. Secure is added just for https, since a browser does not
// send such a cookie over plain http.
std::string Classroom::SetCookie(const std::string& name, const std::string& value, std::uint64_t hours) const {
  return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(Seconds(hours)) + "; HttpOnly; SameSite=Strict" +
         (config_.tls ? "; Secure" : "");
}

// Behind a proxy the class trusts, the client is the last address the proxy added to
// X-Forwarded-For (those before it are whatever the client claimed); else the peer.
std::string Classroom::ClientOf(const WebRequest& request) const {
  if (!config_.trust_proxy || request.forwarded_for.empty()) return request.peer;
  // Without a comma rfind gives npos, and adding 1 wraps to 0, so the whole header is taken. "a,
  // b" gives "b" once the blanks are cut, and an empty last entry falls back to the peer.
  std::string last = request.forwarded_for.substr(request.forwarded_for.rfind(',') + 1);
  last.erase(0, last.find_first_not_of(" \t"));
  last.erase(last.find_last_not_of(" \t") + 1);
  return last.empty() ? request.peer : last;
}

// Returns the page that refuses the client, or nothing when it may try. It counts nothing itself:
// Handle calls Failed after a wrong try.
std::optional<WebResponse> Classroom::TooMany(FailureLimiter& limiter, const std::string& client) {
  std::int64_t wait = 0;
  {
    // The lock covers just the limiter; the page is built after it is released.
    std::lock_guard lock(mutex_);
    wait = limiter.Wait(client, now_());
  }
  if (wait == 0) return std::nullopt;
  // Rounded up, so that the wait named is never too short: 61 seconds are shown as 2 minutes.
  // Retry-After carries the exact seconds.
  const std::int64_t minutes = (wait + 59) / 60;
  WebResponse r = Html(429, "Too many tries",
                       "<p>Too many sign-ins that were not right came from here. Please wait " +
                           std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
                           " and try again.</p><p><a href=\"/\">Back</a></p>");
  r.headers.emplace_back("Retry-After", std::to_string(wait));
  return r;
}

// Finds the student a cookie stands for. The leading "s" keeps a teacher's token, which begins
// with "t", from being taken for a student's. The result is a copy, so the caller can use it
// without the lock.
std::optional<Student> Classroom::StudentOf(const std::string& cookies) {
  std::optional<std::string> what = Verified(Cookie(cookies, kStudentCookie), config_.signin.student_hours);
  if (!what || what->size() < 2 || (*what)[0] != 's') return std::nullopt;
  std::int64_t id = 0;
  try {
    id = std::stoll(what->substr(1));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  // An id not in the cache makes the whole roster be read again, which finds a student who signed
  // in through another server of the class. One already cached is not looked up again.
  if (!known_.contains(id)) {
    for (const Student& s : storage_->Roster()) known_[s.id] = s;
  }
  auto found = known_.find(id);
  if (found == known_.end()) return std::nullopt;
  return found->second;
}

// The token names no person: whoever holds a current one beginning with "t" is the teacher.
bool Classroom::TeacherSignedIn(const std::string& cookies) {
  std::optional<std::string> what = Verified(Cookie(cookies, kTeacherCookie), config_.signin.teacher_hours);
  return what && what->rfind("t", 0) == 0;
}

// The order of the branches matters: the sign-in checks come before the pages they guard, and the
// refusals by method come after the routes that accept it. An empty result leaves the request to
// the caller.
std::optional<WebResponse> Classroom::Handle(const WebRequest& request) {
  const std::size_t q = request.target.find('?');
  const std::string path = request.target.substr(0, q);
  const std::string query = q == std::string::npos ? "" : request.target.substr(q + 1);
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  // A form another site's page sends (a sign-in under the attacker's name, a picture)
  // is refused; pages of this server name it in their Origin.
  if (post && !request.same_origin) return Html(403, "Not allowed", "<p><a href=\"/\">Back</a></p>");

  if (path == "/" && get) {
    if (auto student = StudentOf(request.cookies)) return StudentPage(*student);
    return Html(200, config_.name.empty() ? "Sign in" : config_.name,
                "<form method=\"post\" action=\"/signin\" class=\"signin\">"
                "<p><label>Your name <input name=\"name\" id=\"name\" maxlength=\"60\" required autofocus></label></p>"
                "<p><label>Class code <input name=\"code\" id=\"code\" required></label></p>"
                "<p><button id=\"signin\">Sign in</button></p></form>"
                "<p><a href=\"/teacher\">For the teacher</a></p>");
  }
  if (path == "/signin" && post) {
    const std::string client = ClientOf(request);
    // Tested before the code is compared, so while a client has to wait even the right code is
    // refused.
    if (auto refused = TooMany(student_failures_, client)) return refused;
    if (!SameText(Field(request.body, "code"), config_.code)) {
      std::lock_guard lock(mutex_);
      student_failures_.Failed(client, now_());
      return Html(403, "Not signed in", "<p>That class code is not right.</p><p><a href=\"/\">Try again</a></p>");
    }
    std::string error;
    // A name the storage does not accept gets its message back, but is not counted as a failure,
    // since the class code was right.
    std::optional<Student> student = storage_->SignIn(Field(request.body, "name"), error);
    if (!student) return Html(400, "Not signed in", "<p>" + Escape(error) + ".</p><p><a href=\"/\">Try again</a></p>");
    const std::string token = Sign("s" + std::to_string(student->id));
    {
      std::lock_guard lock(mutex_);
      // Saves the next request a reading of the roster and replaces an older entry for the same
      // student.
      known_[student->id] = *student;
    }
    WebResponse r = Redirect("/");
    r.set_cookies.push_back(SetCookie(kStudentCookie, token, config_.signin.student_hours));
    return r;
  }
  if (path == "/teacher" && post) {
    const std::string client = ClientOf(request);
    if (auto refused = TooMany(teacher_failures_, client)) return refused;
    // Checking a password hash is slow by design, so it runs without the mutex, which is taken
    // just to count a failure. Other requests need not wait for it.
    if (!VerifyPassword(config_.teacher_password_hash, Field(request.body, "password"))) {
      std::lock_guard lock(mutex_);
      teacher_failures_.Failed(client, now_());
      return Html(403, "Not signed in", "<p>That password is not right.</p><p><a href=\"/teacher\">Try again</a></p>");
    }
    // The random text makes every sign-in's token different, even two made in the same second.
    const std::string token = Sign("t" + NewToken());
    WebResponse r = Redirect("/teacher");
    r.set_cookies.push_back(SetCookie(kTeacherCookie, token, config_.signin.teacher_hours));
    return r;
  }
  // Every GET path beginning with /teacher passes the sign-in check here first, so a new page for
  // the teacher belongs inside this block. Without a sign-in the form is shown at /teacher itself,
  // and deeper paths get 403.
  if (path.rfind("/teacher", 0) == 0 && get) {
    if (!TeacherSignedIn(request.cookies)) {
      if (path != "/teacher") return Html(403, "Not signed in", "<p><a href=\"/teacher\">Sign in</a></p>");
      return Html(200, "The teacher's page",
                  "<form method=\"post\" action=\"/teacher\"><p><label>Password "
                  "<input type=\"password\" name=\"password\" id=\"password\" required autofocus></label></p>"
                  "<p><button id=\"signin\">Sign in</button></p></form>");
    }
    if (path == "/teacher") return TeacherPage();
    if (path == "/teacher/grades.csv") {
      WebResponse r;
      r.type = "text/csv; charset=utf-8";
      r.disposition = "attachment; filename=\"grades.csv\"";
      r.body = GradesCsv(storage_->Grades());
      return r;
    }
    if (path == "/teacher/files") return StudentFiles(query);
    if (path == "/teacher/file") return StudentFile(query);
    if (path == "/teacher/thumbnail") return ThumbnailOf(query);
    return Html(404, "Not found", "<p><a href=\"/teacher\">The teacher's page</a></p>");
  }
  // Must stand before the general refusal of POST below.
  if (path == "/class/thumbnail" && post) return Thumbnail(request);
  // Requests get here when the path is known but the method does not fit, such as GET /signin or
  // POST /teacher/files.
  if (path == "/signin" || path.rfind("/teacher", 0) == 0) {
    return Html(405, "Not allowed", "<p><a href=\"/\">Back</a></p>");
  }
  // The lesson page itself is for signed-in students only.
  if (path == "/play.html" && !StudentOf(request.cookies)) return Redirect("/");
  // No POST is passed on to the caller; what remains, such as a GET for the style sheet, is.
  if (post) return Html(405, "Not allowed", "<p><a href=\"/\">Back</a></p>");
  return std::nullopt;
}

WebResponse Classroom::Thumbnail(const WebRequest& request) {
  std::optional<Student> student = StudentOf(request.cookies);
  if (!student) return Html(403, "Not signed in", "");
  if (!IsThumbnail(request.body)) return Html(400, "Not a picture", "");
  std::string error;
  // The picture is filed under the name from the sign-in, never one from the request. The page
  // gets 204 whether or not the storage took it.
  storage_->PutThumbnail(student->name, kThumbnailPrefix + Base64(request.body), error);
  WebResponse r;
  r.status = 204;
  r.type = "text/plain";
  return r;
}

WebResponse Classroom::StudentPage(const Student& student) {
  std::string body = "<p>Signed in as <strong id=\"student\">" + Escape(student.name) + "</strong>.</p>\n";
  for (const ClassCourse& course : config_.courses) {
    const std::string id = course.folder.filename().string();
    body += "<section><h2>" + Escape(course.name) + "</h2><ul>\n";
    // The folder is read for each page, so a lesson added while the server runs appears at the
    // next load. Lesson names and ids are plain, so the links need no percent encoding.
    for (const std::string& lesson : LessonsOf(course.folder)) {
      body += "<li><a href=\"/play.html?course=" + Escape(id) + "&amp;lesson=" + Escape(lesson) + "\">" +
              Escape(lesson) + "</a></li>\n";
    }
    body += "</ul></section>\n";
  }
  return Html(200, config_.name.empty() ? "Lessons" : config_.name, body);
}

// Puts together the roster, activities, pictures and grades, which the storage lists separately.
// Pictures are tied to activities by NameKey, and the link to a picture names the student's
// folder.
WebResponse Classroom::TeacherPage() {
  std::string body = "<h2>Now</h2><table id=\"now\"><tr><th>Student</th><th>Course</th><th>Lesson</th>"
                     "<th>State</th><th>Server</th><th>Screen</th></tr>\n";
  std::set<std::string> pictured;
  for (auto& [name, image] : storage_->Thumbnails()) pictured.insert(NameKey(name));
  std::map<std::string, std::string> folders;
  for (const Student& s : storage_->Roster()) folders[NameKey(s.name)] = s.folder;
  for (const Activity& a : storage_->Activities()) {
    std::string picture;
    const std::string key = NameKey(a.student);
    // A picture is shown just while the lesson runs, and the folder must be known because the link
    // is built from it. The image itself comes in a request of its own, through ThumbnailOf.
    if (a.state == "running" && pictured.contains(key) && folders.contains(key)) {
      picture = "<img class=\"thumb\" width=\"160\" height=\"100\" alt=\"\" src=\"/teacher/thumbnail?student=" +
                Escape(folders[key]) + "\">";
    }
    body += "<tr><td>" + Escape(a.student) + "</td><td>" + Escape(a.course) + "</td><td>" + Escape(a.lesson) +
            "</td><td>" + Escape(a.state) + "</td><td>" + Escape(a.instance) + "</td><td>" + picture + "</td></tr>\n";
  }
  body += "</table>\n";
  // Grades per student and lesson: the latest record's percentage, with how many there are.
  const std::vector<GradeRow> grades = storage_->Grades();
  // The set keeps the columns sorted, and both the heading and each student's row walk it, so the
  // cells line up.
  std::set<std::string> columns;
  std::map<std::string, std::map<std::string, std::pair<std::string, int>>> cells;
  for (const GradeRow& g : grades) {
    const std::string column = g.course + "/" + g.lesson;
    columns.insert(column);
    auto& cell = cells[g.student][column];
    // A later row overwrites an earlier one, so the grade shown depends on the storage listing
    // older records first. Records of 60 and then 80 percent give "80% (2)".
    cell.first = g.percent + "%";
    ++cell.second;
  }
  body += "<h2>Grades</h2><p><a id=\"csv\" href=\"/teacher/grades.csv\">Download as CSV</a></p>"
          "<table id=\"grades\"><tr><th>Student</th>";
  for (const std::string& c : columns) body += "<th>" + Escape(c) + "</th>";
  body += "<th>Files</th></tr>\n";
  for (const Student& s : storage_->Roster()) {
    body += "<tr><td>" + Escape(s.name) + "</td>";
    for (const std::string& c : columns) {
      // find is used so that a student without grades adds no empty row to the map; `has` must be
      // true before the cell is read.
      auto row = cells.find(s.name);
      const bool has = row != cells.end() && row->second.contains(c);
      body += "<td>" + (has ? Escape(row->second[c].first) +
                                  (row->second[c].second > 1 ? " (" + std::to_string(row->second[c].second) + ")" : "")
                            : std::string()) + "</td>";
    }
    body += "<td><a href=\"/teacher/files?student=" + Escape(s.folder) + "\">files</a></td></tr>\n";
  }
  body += "</table>\n";
  return Html(200, "The teacher's page", body, "<meta http-equiv=\"refresh\" content=\"5\">");
}

// The latest picture of a student's screen, checked again as it is shown (another server
// of the class may have stored it).
WebResponse Classroom::ThumbnailOf(const std::string& query) {
  // The query names a folder, while pictures are stored by student name, so the roster translates
  // one into the other.
  const std::string folder = Field(query, "student");
  std::string name;
  for (const Student& s : storage_->Roster()) {
    if (s.folder == folder) name = NameKey(s.name);
  }
  std::optional<std::string> png;
  for (auto& [student, image] : storage_->Thumbnails()) {
    // An unknown folder leaves `name` empty; without the first test it would match a picture whose
    // name key is empty.
    if (!name.empty() && NameKey(student) == name && image.rfind(kThumbnailPrefix, 0) == 0) {
      png = FromBase64(image.substr(std::strlen(kThumbnailPrefix)));
    }
  }
  if (!png || !IsThumbnail(*png)) return Html(404, "No picture", "");
  WebResponse r;
  r.type = "image/png";
  r.body = std::move(*png);
  // Keeps the browser to the stated type instead of guessing another from the bytes.
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

WebResponse Classroom::StudentFiles(const std::string& query) {
  const std::string folder = Field(query, "student");
  std::optional<Student> student;
  // The folder is looked up in the roster before it becomes part of a path, so the query cannot
  // lead outside the students' folders.
  for (const Student& s : storage_->Roster()) {
    if (s.folder == folder) student = s;
  }
  if (!student) return Html(404, "No such student", "<p><a href=\"/teacher\">The teacher's page</a></p>");
  std::string body;
  for (const ClassCourse& course : config_.courses) {
    const std::string id = course.folder.filename().string();
    body += "<h2>" + Escape(course.name) + "</h2><ul>\n";
    OwnFolder own(config_.students, student->folder, id);
    // When the student has no folder for this course the descriptor is negative, OwnFiles gives
    // nothing, and the course appears with an empty list.
    for (const std::string& name : OwnFiles(own.fd)) {
      body += "<li><a href=\"/teacher/file?student=" + Escape(student->folder) + "&amp;course=" + Escape(id) +
              "&amp;name=" + Escape(name) + "\">" + Escape(name) + "</a></li>\n";
    }
    body += "</ul>\n";
  }
  body += "<p><a href=\"/teacher\">The teacher's page</a></p>";
  return Html(200, student->name + "'s files", body);
}

WebResponse Classroom::StudentFile(const std::string& query) {
  const std::string folder = Field(query, "student");
  const std::string course = Field(query, "course");
  const std::string name = Field(query, "name");
  bool known = false;
  for (const Student& s : storage_->Roster()) known = known || s.folder == folder;
  std::optional<std::string> text;
  // The three parts of the path are checked before the folder is opened: a student of the roster,
  // a course of the class and a plain file name. Whichever fails, the answer is the same 404.
  if (known && CourseById(course) && PlainName(name)) {
    OwnFolder own(config_.students, folder, course);
    if (own.fd >= 0) text = ReadOwnFile(own.fd, name);
  }
  if (!text) return Html(404, "No such file", "<p><a href=\"/teacher\">The teacher's page</a></p>");
  WebResponse r;
  r.type = "text/plain; charset=utf-8";
  r.body = std::move(*text);
  return r;
}

// Checks the sign-in and the lesson, prepares the student's folder and returns the command to run.
// It starts nothing and records nothing; LessonStarted and LessonEnded take the returned value for
// that.
std::optional<LessonStart> Classroom::PlanLesson(const std::string& cookies, const std::string& course_id,
                                                 const std::string& lesson,
                                                 const std::vector<std::pair<std::string, std::string>>& env,
                                                 std::string& error) {
  std::optional<Student> student = StudentOf(cookies);
  if (!student) {
    error = "not signed in";
    return std::nullopt;
  }
  const ClassCourse* course = CourseById(course_id);
  const std::vector<std::string> lessons = course ? LessonsOf(course->folder) : std::vector<std::string>{};
  // An unknown course has an empty list and ends here as well, which is why `course` can be
  // dereferenced below. A lesson that passes has a plain name, so it cannot act as an option at
  // the end of the command.
  if (std::find(lessons.begin(), lessons.end(), lesson) == lessons.end()) {
    error = "no lesson " + course_id + "/" + lesson;
    return std::nullopt;
  }
  SandboxSetup setup;
  setup.course = course->folder;
  setup.home = config_.students / student->folder;
  setup.workdir = course_id;
  setup.binaries = binaries_;
  setup.limits = config_.limits;
  setup.programs = config_.programs;
  setup.env = env;
  // Changing to another user needs root. Each student then has a separate user id, the first
  // sandbox id plus the student's own: student 7 runs as kFirstSandboxUid + 7. Without root the
  // uid of the setup is left alone.
  if (::geteuid() == 0) setup.uid = kFirstSandboxUid + static_cast<uid_t>(student->id);
  if (!PrepareStudentFolder(setup, error)) return std::nullopt;
  std::vector<std::string> command = {"zel", "--frontend=remote"};
  // Kept in its folder, where the course's files are links into the read-only course.
  if (confine_) command.push_back(std::string("--confine-to=") + kSandboxCourse);
  command.push_back(lesson);
  // The student is copied into the result, so recording the end of the lesson does not depend on
  // the cookie still being good.
  return LessonStart{SandboxCommand(setup, command), *student, course_id, lesson};
}

// `session` must be the id later given to LessonEnded, whose record differs from this one in the
// state alone. A storage error is dropped, so it does not stop the lesson.
void Classroom::LessonStarted(const LessonStart& start, const std::string& session) {
  std::string error;
  storage_->PutActivity({session, start.student.name, instance_, start.course, start.lesson, "running"}, error);
}

void Classroom::LessonEnded(const LessonStart& start, const std::string& session, const std::string& how) {
  // Grades are indexed before the activity changes state, so once the teacher sees the lesson as
  // ended its new records have been handled. `how` becomes the state, and unless it is "running"
  // the picture goes from the page.
  Harvest(start);
  std::string error;
  storage_->PutActivity({session, start.student.name, instance_, start.course, start.lesson, how}, error);
}

// Indexes the grade records that a student's files gained since the last look. Files are read
// through the descriptor of the course folder with OwnFiles and ReadOwnFile, so links and files
// over the size limit are skipped.
void Classroom::Harvest(const LessonStart& start) {
  OwnFolder own(config_.students, start.student.folder, start.course);
  if (own.fd < 0) return;
  // Records already indexed keep the lesson they were first seen after; new ones belong
  // to the lesson that just ended.
  std::map<std::string, std::int64_t> known;
  // For each file, keeps the highest record number already stored for this student and course,
  // whatever the lesson.
  for (const GradeRow& g : storage_->Grades()) {
    if (NameKey(g.student) == NameKey(start.student.name) && g.course == start.course) {
      known[g.file] = std::max(known[g.file], g.record);
    }
  }
  for (const std::string& name : OwnFiles(own.fd)) {
    std::optional<std::string> text = ReadOwnFile(own.fd, name);
    // Files without this run of signs are passed over before the parser is called.
    if (!text || text->find("@@@@@@@") == std::string::npos) continue;
    const std::vector<GradeRecord> records = ParseGradeRecords(*text);
    // Record numbers start at 1, so the highest known number is also the index of the first new
    // record. With 2 known and 4 in the file, i takes 2 and 3, stored as records 3 and 4. A new
    // file starts at 0. This counts on records being added at the end: one rewritten in place
    // keeps its number and is not stored again.
    for (std::size_t i = static_cast<std::size_t>(known[name]); i < records.size(); ++i) {
      const GradeRecord& r = records[i];
      std::string error;
      storage_->PutGrade({start.student.name, start.course, start.lesson, name, static_cast<std::int64_t>(i + 1),
                          r.date + " " + r.time, r.asked, r.right, r.percent},
                         error);
    }
  }
}

}  // namespace classroom
