// The classroom's pages as the web server hands them requests: how many wrong sign-ins
// get through, how long a sign-in lasts, what a cookie may carry, forms from other sites,
// the pictures of the students' screens and the names students give.
#include "server/classroom/classroom.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "server/classroom/password.h"

namespace classroom {
namespace {

namespace fs = std::filesystem;

// Time in seconds at which each test's clock starts. Tests move now_ from here instead of
// sleeping, and the expiry test looks for this number inside the token.
constexpr std::int64_t kStart = 1'800'000'000;

// Makes a valid picture of one grey. libpng is called twice: with no buffer it reports the size
// needed, then it writes into a string of that size, which is finally cut to the bytes really
// written.
std::string Png(int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image), 0x40);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// Percent-encodes every byte but letters and digits, so a space becomes %20 and an & in a name
// cannot start a new form field. The unsigned char keeps isalnum within its allowed range and the
// hex at two digits; a zero byte is carried over as %00.
std::string FormValue(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return out;
}

// "name=value" of a Set-Cookie line.
std::string CookieOf(const WebResponse& r) {
  // Looks at the first cookie alone and drops its attributes. A response without cookies gives "",
  // which the pages take as nobody signed in.
  return r.set_cookies.empty() ? "" : r.set_cookies[0].substr(0, r.set_cookies[0].find(';'));
}

// Compares names exactly, case included; a missing header and an empty one both give "".
std::string Header(const WebResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "";
}

// A classroom driven through Handle, with no web server in between. SetUp makes only the folders:
// a test has to call Open before its first request, since classroom_ is null until then.
class ClassroomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zel-classroom-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "quiz");
    std::ofstream(dir_ / "quiz" / "QUIZ.ZEL") << "@@\n";
  }
  void TearDown() override {
    // The classroom goes first, because its database is by default a file inside dir_.
    classroom_.reset();
    fs::remove_all(dir_);
  }

  // `more` stands between the top-level keys and the course table, so it may hold keys or whole
  // tables such as [signin]. The hash is computed once per process, as Argon2 is slow on purpose.
  // A second call replaces the classroom but keeps the folder and what was stored in it.
  void Open(const std::string& more = "") {
    static const std::string hash = *HashPassword("apple tree");
    std::string error;
    auto config = ParseClassConfig("code = \"BLUE-FISH\"\nteacher_password = \"" + hash + "\"\n" + more +
                                       "\n[[course]]\nname = \"Quiz\"\nfolder = \"quiz\"\n",
                                   dir_ / "class.toml", error);
    ASSERT_TRUE(config) << error;
    classroom_ = Classroom::Open(*config, ZEL_BINARY, "test", error);
    ASSERT_TRUE(classroom_) << error;
    // The clock reads now_ through `this` at each call, so a change of now_ counts from the next
    // request on.
    classroom_->SetClock([this] { return now_; });
  }

  // The defaults describe a form sent from the classroom's own page, directly and without a
  // cookie. Mind the order: the request takes cookies before the body. If Handle gives no
  // response, the test fails but goes on with an empty one.
  WebResponse Post(const std::string& path, const std::string& body, const std::string& peer = "192.0.2.1",
                   const std::string& forwarded = "", bool same_origin = true, const std::string& cookies = "") {
    auto r = classroom_->Handle({"POST", path, cookies, body, peer, forwarded, same_origin});
    EXPECT_TRUE(r) << path;
    return r.value_or(WebResponse{});
  }
  // Sent without the same-origin mark that forms need: a page must open from a link elsewhere too.
  WebResponse Get(const std::string& target, const std::string& cookies) {
    auto r = classroom_->Handle({"GET", target, cookies, "", "192.0.2.1", "", false});
    EXPECT_TRUE(r) << target;
    return r.value_or(WebResponse{});
  }
  WebResponse SignIn(const std::string& name, const std::string& code = "BLUE-FISH",
                      const std::string& peer = "192.0.2.1", const std::string& forwarded = "") {
    return Post("/signin", "name=" + FormValue(name) + "&code=" + FormValue(code), peer, forwarded);
  }
  WebResponse Teacher(const std::string& password, const std::string& peer = "192.0.2.1") {
    return Post("/teacher", "password=" + FormValue(password), peer);
  }
  // Both checks judge by the page that comes back, not by the cookie, so they depend on the
  // wording and the element id in those pages.
  bool SignedIn(const std::string& cookie) { return Get("/", cookie).body.find("Signed in as") != std::string::npos; }
  bool TeacherIn(const std::string& cookie) { return Get("/teacher", cookie).body.find("id=\"grades\"") != std::string::npos; }

  fs::path dir_;
  std::int64_t now_ = kStart;
  std::unique_ptr<Classroom> classroom_;
};

TEST_F(ClassroomTest, WrongClassCodesFromOneAddressMakeItWait) {
  Open("[signin]\nfailures = 3\nfailure_minutes = 10");
  // The third wrong code still gets the ordinary 403; it is the try after it that has to wait.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SignIn("Anna", "RED-FISH").status, 403);
  // Now even the right code waits, with a page that says so; other addresses go on.
  const WebResponse refused = SignIn("Anna");
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(refused.body.find("Please wait 10 minutes"), std::string::npos) << refused.body;
  EXPECT_EQ(Header(refused, "Retry-After"), "600");
  EXPECT_TRUE(refused.set_cookies.empty());
  EXPECT_EQ(SignIn("Bert", "BLUE-FISH", "192.0.2.2").status, 303);
  // The wait is 10 * 60 = 600 seconds from the failures: refused at 599, let in at 600. The tries
  // refused meanwhile do not make it longer.
  now_ += 599;
  EXPECT_EQ(SignIn("Anna").status, 429);
  now_ += 1;
  EXPECT_EQ(SignIn("Anna").status, 303);
}

TEST_F(ClassroomTest, WrongTeacherPasswordsAreLimitedPerAddressAndOverall) {
  Open("[signin]\nfailures = 2\nteacher_failures = 3");
  EXPECT_EQ(Teacher("pear").status, 403);
  EXPECT_EQ(Teacher("plum").status, 403);
  // The right password is refused as well, and this refusal is not counted as a failure: otherwise
  // the total would already be 3 and the next address would get 429 instead of 403.
  EXPECT_EQ(Teacher("apple tree").status, 429);
  EXPECT_EQ(Teacher("fig", "192.0.2.2").status, 403);
  // Three wrong passwords in all: an address not seen before waits too.
  EXPECT_EQ(Teacher("apple tree", "192.0.2.3").status, 429);
  // Students' sign-ins are counted apart.
  EXPECT_EQ(SignIn("Anna").status, 303);
  // failure_minutes is not set here, so this relies on the default window being over after 600
  // seconds. It frees the overall count as well.
  now_ += 600;
  const WebResponse in = Teacher("apple tree", "192.0.2.3");
  EXPECT_EQ(in.status, 303);
  EXPECT_TRUE(TeacherIn(CookieOf(in)));
}

TEST_F(ClassroomTest, TheClientIsTakenFromTheProxyOnlyWhenTheClassTrustsIt) {
  struct Case {
    const char* proxy;
    const char* second_forwarded;  // what the fourth try's X-Forwarded-For says
    int status;
  } cases[] = {
      // Untrusted: any header is the client's own claim; the peer counts.
      {"", "198.51.100.9", 429},
      {"[proxy]\ntrusted = false", "198.51.100.9", 429},
      // Trusted: the last address, the one the proxy added, counts ...
      {"[proxy]\ntrusted = true", "198.51.100.9", 303},
      // ... and what the client put before it does not.
      {"[proxy]\ntrusted = true", "198.51.100.9, 198.51.100.7", 429},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    Open(std::string("[signin]\nfailures = 3\n") + c.proxy);
    // Three failures with the same peer and the same forwarded address. The fourth try has the
    // right code, so its status tells whose count was looked up: 429 for an address already
    // blocked, 303 for a fresh one.
    for (int i = 0; i < 3; ++i) SignIn("Anna", "RED-FISH", "127.0.0.1", "198.51.100.7");
    EXPECT_EQ(SignIn("Anna", "BLUE-FISH", "127.0.0.1", c.second_forwarded).status, c.status);
  }
}

TEST(FailureLimiterTest, TheTableOfAddressesStaysBounded) {
  // Two failures make an address wait, a window lasts 600 seconds and the table holds three
  // addresses. "a" fails twice below and reaches the limit; "b" and "c" fail once.
  FailureLimiter limiter(2, 0, 600, 3);
  for (const char* a : {"a", "b", "c", "a"}) limiter.Failed(a, 100);
  EXPECT_GT(limiter.Wait("a", 100), 0);
  // A full table drops the oldest window to make room.
  limiter.Failed("d", 200);
  // The windows from time 100 last until 700, so at 200 none is over and one has to give way to
  // "d".
  EXPECT_EQ(limiter.addresses(), 3u);
  for (int i = 0; i < 1000; ++i) limiter.Failed("x" + std::to_string(i), 300 + i);
  EXPECT_EQ(limiter.addresses(), 3u);
  // Windows that are over go first.
  limiter.Failed("y", 5000);
  // The last of the thousand failed at 1299, and its window ended at 1899. By 5000 all the old
  // entries can go, leaving "y".
  EXPECT_EQ(limiter.addresses(), 1u);
  EXPECT_EQ(limiter.Wait("x999", 5000), 0);
}

TEST_F(ClassroomTest, SignInsExpireAndTheirTimeCannotBeChanged) {
  Open();
  const WebResponse student = SignIn("Anna");
  const WebResponse teacher = Teacher("apple tree");
  // Max-Age is the default length in seconds: 12 * 3600 = 43200 for students, 2 * 3600 = 7200 for
  // the teacher.
  EXPECT_NE(student.set_cookies.at(0).find("; Max-Age=43200; HttpOnly; SameSite=Strict"), std::string::npos)
      << student.set_cookies[0];
  EXPECT_NE(teacher.set_cookies.at(0).find("; Max-Age=7200; HttpOnly; SameSite=Strict"), std::string::npos);
  EXPECT_EQ(student.set_cookies[0].find("Secure"), std::string::npos);
  const std::string s = CookieOf(student), t = CookieOf(teacher);
  EXPECT_TRUE(SignedIn(s));
  EXPECT_TRUE(TeacherIn(t));
  // A token with another time in it no longer matches its MAC.
  const std::string later = std::regex_replace(s, std::regex(":" + std::to_string(kStart)),
                                               ":" + std::to_string(kStart + 86400));
  // Makes sure the start time was found and replaced; otherwise the next check would be about the
  // unchanged token.
  ASSERT_NE(later, s);
  EXPECT_FALSE(SignedIn(later));
  // A sign-in holds while its age is below its length: the teacher is in at 7199 seconds and out
  // at 7200, while the student's longer one goes on.
  now_ += 2 * 3600 - 1;
  EXPECT_TRUE(TeacherIn(t));
  now_ += 1;
  EXPECT_FALSE(TeacherIn(t));
  EXPECT_EQ(Get("/teacher/grades.csv", t).status, 403);
  EXPECT_TRUE(SignedIn(s));
  now_ = kStart + 12 * 3600;
  EXPECT_FALSE(SignedIn(s));
  std::string error;
  // Starting a lesson checks the token by itself, so an expired cookie cannot get past the pages.
  EXPECT_FALSE(classroom_->PlanLesson(s, "quiz", "QUIZ", {}, error));
  // Nor does a token hold that was given well after this server's clock.
  now_ = kStart - 3600;
  EXPECT_FALSE(SignedIn(s));
}

TEST_F(ClassroomTest, SignInLengthsComeFromTheClassAndTlsMakesCookiesSecure) {
  Open("[signin]\nstudent_hours = 1\nteacher_hours = 1\n[proxy]\ntls = true");
  const WebResponse student = SignIn("Anna");
  EXPECT_NE(student.set_cookies.at(0).find("; Max-Age=3600; HttpOnly; SameSite=Strict; Secure"), std::string::npos)
      << student.set_cookies[0];
  EXPECT_NE(Teacher("apple tree").set_cookies.at(0).find("; Secure"), std::string::npos);
  // Exactly the one hour set above, at which the sign-in is already over.
  now_ += 3600;
  EXPECT_FALSE(SignedIn(CookieOf(student)));
}

TEST_F(ClassroomTest, FormsFromOtherSitesAreRefused) {
  Open();
  const std::string s = CookieOf(SignIn("Anna"));
  // Right password, right class code, a picture of the right size and a valid cookie: the missing
  // same-origin mark is the one thing left to refuse.
  for (const auto& [path, body] : std::vector<std::pair<std::string, std::string>>{
           {"/teacher", "password=apple%20tree"}, {"/signin", "name=Eve&code=BLUE-FISH"},
           {"/class/thumbnail", Png(160, 100)}}) {
    SCOPED_TRACE(path);
    const WebResponse r = Post(path, body, "192.0.2.1", "", false, s);
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(r.set_cookies.empty());
  }
  // Refusal must come before any effect: no picture was kept, and Eve did not join Anna on the
  // roster.
  EXPECT_TRUE(classroom_->storage().Thumbnails().empty());
  EXPECT_EQ(classroom_->storage().Roster().size(), 1u);
}

TEST_F(ClassroomTest, OnlyWholePicturesOfTheScreenAreKeptAndShown) {
  Open();
  const std::string s = CookieOf(SignIn("Anna"));
  const std::string good = Png(160, 100);
  // The first 8 bytes are the PNG signature, so this passes for a picture until something really
  // decodes it.
  std::string garbage = good.substr(0, 8) + std::string(200, 'x');
  // The good picture stands last, because the storage must still be empty after each refused one.
  // 100 by 160 has as many pixels as 160 by 100 and is refused all the same; the large one is a
  // good picture with 49152 zero bytes behind it.
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"the signature alone", garbage, 400},
      {"another size", Png(100, 160), 400},
      {"cut short", good.substr(0, good.size() - 20), 400},
      {"an HTML page", "<html><script>alert(1)</script></html>", 400},
      {"too large", good + std::string(48 << 10, '\0'), 400},
      {"a picture of the screen", good, 204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Post("/class/thumbnail", c.body, "192.0.2.1", "", true, s).status, c.status);
    EXPECT_EQ(classroom_->storage().Thumbnails().size(), c.status == 204 ? 1u : 0u);
  }
  const Student anna = classroom_->storage().Roster().at(0);
  classroom_->LessonStarted(LessonStart{{}, anna, "quiz", "QUIZ"}, "session-1");
  const std::string t = CookieOf(Teacher("apple tree"));
  // The student is named by folder, not by name, so the address needs no escaping.
  const std::string address = "/teacher/thumbnail?student=" + anna.folder;
  EXPECT_NE(Get("/teacher", t).body.find("src=\"" + address + "\""), std::string::npos);
  const WebResponse shown = Get(address, t);
  EXPECT_EQ(shown.status, 200);
  EXPECT_EQ(shown.type, "image/png");
  EXPECT_EQ(Header(shown, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(shown.body, good);
  EXPECT_EQ(Get(address, "").status, 403);
  // What another server stored is checked again before it is shown.
  std::string error;
  std::string html = "<script>alert(1)</script>";
  // The length counts the closing zero byte: 25 bytes of HTML give 36 characters plus 1. That is
  // why the text is cut at '\0' before it is stored.
  std::string base64(sodium_base64_encoded_len(html.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(html.data()), html.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Goes straight into the storage, past the check on upload, under a label that claims a PNG. The
  // page must then answer as if there were no picture.
  ASSERT_TRUE(classroom_->storage().PutThumbnail(anna.name, "data:image/png;base64," + base64.substr(0, base64.find('\0')), error));
  EXPECT_EQ(Get(address, t).status, 404);
}

TEST_F(ClassroomTest, StudentNamesNeverFormPathsAndAreShownEscaped) {
  Open();
  struct Case {
    std::string name;
    int status;
  } cases[] = {
      {"../../etc", 303},  {"a/b\\c", 303}, {"..", 303},          {"<b>Bo</b> & 'Co'", 303},
      {"x\0y", 400}, {"bell\a", 400},  {"tab\x1b[2J", 400}, {std::string(61, 'n'), 400},
  };
  // In the table, "x\0y" became just "x", since a string made from a literal ends at the first
  // zero byte. The length 3 keeps all of it; the index has to follow the table's order.
  cases[4].name = std::string("x\0y", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WebResponse r = SignIn(c.name);
    EXPECT_EQ(r.status, c.status) << r.body;
    // A cookie comes with an accepted name and with no other.
    EXPECT_EQ(r.set_cookies.empty(), c.status != 303);
  }
  const std::vector<Student> roster = classroom_->storage().Roster();
  // The four accepted names are four students; refused names leave no entry.
  ASSERT_EQ(roster.size(), 4u);
  for (const Student& s : roster) {
    SCOPED_TRACE(s.name);
    // Lower-case words joined by dashes, then eight hex digits: no dot or slash can occur, and
    // even ".." has to yield a word in front.
    EXPECT_TRUE(std::regex_match(s.folder, std::regex("[a-z0-9]+(-[a-z0-9]+)*-[0-9a-f]{8}"))) << s.folder;
    std::string error;
    ASSERT_TRUE(classroom_->PlanLesson(CookieOf(SignIn(s.name)), "quiz", "QUIZ", {}, error)) << error;
    // canonical resolves links and dots and fails on a missing path, so this shows both that the
    // folder exists by now and that it lies directly under students.
    EXPECT_EQ(fs::canonical(dir_ / "students" / s.folder).parent_path(), fs::canonical(dir_ / "students"));
  }
  const std::string page = Get("/teacher", CookieOf(Teacher("apple tree"))).body;
  // Both the teacher's page and the file list have to escape the name; each is checked for the
  // escaped form and for the absence of the raw tag.
  EXPECT_NE(page.find("&lt;b&gt;Bo&lt;/b&gt; &amp; &#39;Co&#39;"), std::string::npos);
  EXPECT_EQ(page.find("<b>Bo"), std::string::npos);
  const auto bo = std::find_if(roster.begin(), roster.end(), [](const Student& s) { return s.name[0] == '<'; });
  ASSERT_NE(bo, roster.end());
  const std::string files = Get("/teacher/files?student=" + bo->folder, CookieOf(Teacher("apple tree"))).body;
  EXPECT_NE(files.find("&lt;b&gt;Bo"), std::string::npos);
  EXPECT_EQ(files.find("<b>Bo"), std::string::npos);
}

}  // namespace
}  // namespace classroom
