/*
 * Checks how class configuration text becomes a ClassConfig or an error message, and how passwords
 * are hashed and verified. The configuration tests share a fixture with a real course folder on
 * disk, because the parser refuses a course whose folder does not exist; the text itself is passed
 * in memory. The password tests need no fixture: they call the functions directly, run the command
 * on string streams, and once go through the built server program.
 */
#include "server/classroom/class_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/classroom/password.h"

namespace classroom {
namespace {

namespace fs = std::filesystem;

class ClassConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder; tests
    // within one process reuse the path after TearDown has removed it.
    dir_ = fs::temp_directory_path() / ("class-config-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "courses" / "algebra");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The path given here need not exist. It supplies the folder that relative paths start from and
  // the file name that messages begin with, as in "class.toml:3:12:".
  std::optional<ClassConfig> Parse(const std::string& text, std::string& error) {
    return ParseClassConfig(text, dir_ / "class.toml", error);
  }

  fs::path dir_;
};

// Just the form matters here: no test checks a password against this hash, while the plain word
// "secret" is refused as not being one.
constexpr const char* kHash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g";

TEST_F(ClassConfigTest, FullFileAndDefaults) {
  std::string error;
  auto config = Parse(std::string("name = \"Class 4B\"\ncode = \"BLUE-FISH\"\n") +
                          "teacher_password = \"" + kHash + "\"\nprograms = true\n"
                          "[limits]\nmemory_mb = 128\nprocesses = 10\n"
                          "[[course]]\nname = \"Algebra\"\nfolder = \"courses/algebra\"\n",
                      error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->name, "Class 4B");
  EXPECT_EQ(config->code, "BLUE-FISH");
  EXPECT_TRUE(config->programs);
  EXPECT_EQ(config->limits.memory_mb, 128u);
  EXPECT_EQ(config->limits.processes, 10u);
  // Left out of [limits], so it must keep the struct's own default; comparing with a fresh
  // SandboxLimits lets that default change without touching this test.
  EXPECT_EQ(config->limits.cpu_seconds, SandboxLimits{}.cpu_seconds);
  EXPECT_EQ(config->signin.student_hours, 12u);
  EXPECT_EQ(config->signin.teacher_hours, 2u);
  EXPECT_FALSE(config->trust_proxy);
  EXPECT_FALSE(config->tls);
  ASSERT_EQ(config->courses.size(), 1u);
  // The text says "courses/algebra", relative to the folder of class.toml. The default places for
  // students and the SQLite file below are beside class.toml too.
  EXPECT_EQ(config->courses[0].folder, dir_ / "courses" / "algebra");
  EXPECT_EQ(config->students, dir_ / "students");
  EXPECT_EQ(config->sqlite, dir_ / "class.sqlite");
  EXPECT_TRUE(config->postgres.empty());

  // A class without a name or programs, with an absolute course folder, and with PostgreSQL as its
  // storage.
  auto minimal = Parse(std::string("code = \"x\"\nteacher_password = \"") + kHash +
                           "\"\n[storage]\npostgres = \"host=/tmp dbname=school\"\n"
                           "[[course]]\nname = \"A\"\nfolder = \"" + (dir_ / "courses/algebra").string() + "\"\n",
                       error);
  ASSERT_TRUE(minimal) << error;
  EXPECT_FALSE(minimal->programs);
  EXPECT_EQ(minimal->postgres, "host=/tmp dbname=school");
}

TEST_F(ClassConfigTest, BadFilesAreNamedWithTheirPlace) {
  const std::string head = std::string("code = \"x\"\nteacher_password = \"") + kHash + "\"\n";
  const std::string course = "[[course]]\nname = \"A\"\nfolder = \"courses/algebra\"\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"code = \"x\n", "class.toml:1:"},
      {"teacher_password = \"" + std::string(kHash) + "\"\n" + course, "\"code\" is missing"},
      {"code = \"x\"\nteacher_password = \"secret\"\n" + course, "must be a password hash"},
      {"code = \"\"\nteacher_password = \"" + std::string(kHash) + "\"\n" + course, "class code is empty"},
      {head, "no [[course]]"},
      {head + "course = \"A\"\n", "[[course]] tables"},
      {head + "programs = \"yes\"\n" + course, "class.toml:3:12: \"programs\" must be true or false"},
      {head + "program = true\n" + course, "class.toml:3:1: unknown key \"program\""},
      {head + "[limits]\nmemory_mb = 0\n" + course, "\"memory_mb\" must be a whole number from 1 to"},
      {head + "[limits]\nfile_mb = 99999999999999\n" + course, "\"file_mb\" must be a whole number from 1 to"},
      {head + "[limits]\ncpu = 3\n" + course, "unknown key \"cpu\" in [limits]"},
      {head + "[storage]\nsqlite = \"a.db\"\npostgres = \"host=/tmp\"\n" + course, "keep one"},
      {head + "[signin]\nstudent_hours = 0\n" + course, "\"student_hours\" must be a whole number from 1 to"},
      {head + "[signin]\nhours = 3\n" + course, "unknown key \"hours\" in [signin]"},
      {head + "signin = 3\n" + course, "\"signin\" must be a table"},
      {head + "[proxy]\ntls = \"yes\"\n" + course, "\"tls\" must be true or false"},
      {head + "[proxy]\ntrust = true\n" + course, "unknown key \"trust\" in [proxy]"},
      {head + "[[course]]\nname = \"A\"\nfolder = \"nowhere\"\n", "is not a folder"},
      {head + course + course, "listed twice"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.text, error)) << c.text;
    // A case holds a fragment of the message, so the wording around it may change freely.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  gave: " << error;
  }
  // Reading from disk has its own failure, which must name the file too.
  std::string error;
  EXPECT_FALSE(LoadClassConfig(dir_ / "missing.toml", error));
  EXPECT_NE(error.find("missing.toml: cannot read"), std::string::npos) << error;
}

TEST(PasswordTest, HashVerifiesOnlyItsPassword) {
  auto hash = HashPassword("correct horse");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash->find("correct"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(*hash, "correct horse"));
  EXPECT_FALSE(VerifyPassword(*hash, "correct horsE"));
  EXPECT_FALSE(VerifyPassword(*hash, ""));
  EXPECT_FALSE(VerifyPassword("", "correct horse"));
  // A malformed or empty stored hash counts as a wrong password, not as an error of its own.
  EXPECT_FALSE(VerifyPassword("$argon2id$garbage", "correct horse"));
  EXPECT_NE(*HashPassword("correct horse"), *hash);  // a fresh salt each time
}

// The first line alone is the password, without its line end, be it "\n" or "\r\n": here "s3cret".
// The pop_back takes off the newline that the command prints after the hash.
TEST(PasswordTest, HashPasswordCommandReadsOneLine) {
  std::istringstream in("s3cret\r\nnext line\n");
  std::ostringstream out, err;
  EXPECT_EQ(HashPasswordCommand(in, out, err), 0);
  std::string hash = out.str();
  ASSERT_FALSE(hash.empty());
  hash.pop_back();
  EXPECT_TRUE(VerifyPassword(hash, "s3cret"));

  // With no input there must be no hash on the output, so that a caller sees status 2 and the
  // reason on the error stream.
  std::istringstream empty("");
  std::ostringstream out2, err2;
  EXPECT_EQ(HashPasswordCommand(empty, out2, err2), 2);
  EXPECT_TRUE(out2.str().empty());
  EXPECT_NE(err2.str().find("no password"), std::string::npos);
}

// The macro has to be a string literal, as it is joined to its neighbours when compiled. The space
// inside 'pa ss' must survive, while the newline echo adds must not become part of the password.
TEST(PasswordTest, ZelserveSubcommand) {
  FILE* pipe = ::popen("echo 'pa ss' | " ZELSERVE_BINARY " hash-password", "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(::pclose(pipe), 0);
  std::string hash(line);
  // fgets stops after 255 characters; a newline at the end proves that the whole hash fitted into
  // the buffer.
  ASSERT_EQ(hash.back(), '\n');
  hash.pop_back();
  EXPECT_TRUE(VerifyPassword(hash, "pa ss"));
}

}  // namespace
}  // namespace classroom
