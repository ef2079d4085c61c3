// The storage's behaviour, the same on SQLite and on a scratch PostgreSQL server.
#include "server/classroom/storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "scratch_postgres.h"

namespace classroom {
namespace {

namespace fs = std::filesystem;

enum class Backend { kSqlite, kPostgres };

// Runs each test once per backend on an empty store of its own. SetUp prepares either a server
// with one database or a folder, and Open may be called repeatedly to get several connections to
// that same store.
class StorageTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kPostgres) {
      server_ = std::make_unique<testing::ScratchPostgres>();
      // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
      // server that did not start.
      ASSERT_TRUE(server_->ok()) << server_->error();
      conninfo_ = server_->NewDatabase("school");
      // ok() stays true when only CREATE DATABASE failed, so the error text is what has to be
      // checked.
      ASSERT_TRUE(server_->error().empty()) << server_->error();
    } else {
      // The process id keeps test processes running side by side out of each other's database
      // file.
      dir_ = fs::temp_directory_path() / ("zel-storage-" + std::to_string(::getpid()));
      fs::create_directories(dir_);
    }
  }
  void TearDown() override {
    // dir_ is set for SQLite only; the PostgreSQL folder goes when server_ is destroyed with the
    // fixture, after the test's local storages have closed.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::unique_ptr<Storage> Open() {
    std::string error;
    auto storage = GetParam() == Backend::kPostgres ? OpenPostgresStorage(conninfo_, error)
                                                    : OpenSqliteStorage((dir_ / "class.sqlite").string(), error);
    // ASSERT_TRUE would not compile in a function that returns a value, so callers must check the
    // pointer themselves.
    EXPECT_TRUE(storage) << error;
    return storage;
  }

  std::unique_ptr<testing::ScratchPostgres> server_;
  std::string conninfo_;
  fs::path dir_;
};

TEST_P(StorageTest, SignInFindsTheSameStudentAgain) {
  auto storage = Open();
  ASSERT_TRUE(storage);
  std::string error;
  auto anna = storage->SignIn("  Anna   Berg ", error);
  ASSERT_TRUE(anna) << error;
  // Outer blanks are dropped and the inner run of three becomes one.
  EXPECT_EQ(anna->name, "Anna Berg");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // ending open.
  EXPECT_EQ(anna->folder.rfind("anna-berg-", 0), 0u) << anna->folder;
  // Quotes and SQL in a name are only text.
  auto odd = storage->SignIn("O'Brien\"; DROP TABLE students; --", error);
  ASSERT_TRUE(odd) << error;
  EXPECT_EQ(odd->name, "O'Brien\"; DROP TABLE students; --");
  EXPECT_EQ(odd->folder.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);

  auto again = storage->SignIn("anna berg", error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->id, anna->id);
  EXPECT_EQ(again->folder, anna->folder);
  EXPECT_EQ(again->name, "Anna Berg");  // the first spelling stays

  // Refused are a name of blanks only, one of 61 characters and one holding a control character;
  // clearing error first makes each refusal supply its own message.
  for (const std::string& bad : {std::string("   "), std::string(61, 'x'), std::string("a\x01b")}) {
    error.clear();
    EXPECT_FALSE(storage->SignIn(bad, error));
    EXPECT_FALSE(error.empty());
  }
  // A second opening (zelserve started again) sees the same roster.
  storage.reset();
  auto reopened = Open();
  ASSERT_TRUE(reopened);
  auto roster = reopened->Roster();
  // Two rows remain from six sign-ins: the lower-case spelling found the existing student and the
  // three refused names left nothing behind.
  ASSERT_EQ(roster.size(), 2u);
  EXPECT_EQ(roster[0].name, "Anna Berg");
  EXPECT_EQ(roster[0].folder, anna->folder);
}

TEST_P(StorageTest, GradesAndActivitiesAreReplacedByTheirKey) {
  auto storage = Open();
  ASSERT_TRUE(storage);
  std::string error;
  ASSERT_TRUE(storage->SignIn("Zoe", error));
  ASSERT_TRUE(storage->SignIn("Adam", error));
  GradeRow row{"Zoe", "Algebra", "FRACT", "GRADES.TXT", 1, "03-15-1992 14:05:09", 4, 3, "75"};
  ASSERT_TRUE(storage->PutGrade(row, error)) << error;
  // Only the results change, from 3 of 4 to 2 of 3, while student, lesson, file and time stay the
  // same, so the second put must overwrite the row and not add another.
  row.asked = 3;
  row.right = 2;
  row.percent = "66.66666";
  ASSERT_TRUE(storage->PutGrade(row, error)) << error;  // the file was read again
  GradeRow adam{"adam", "Algebra", "FRACT", "GRADES.TXT", 1, "03-15-1992 14:06:00", 2, 2, "100"};
  ASSERT_TRUE(storage->PutGrade(adam, error)) << error;
  auto grades = storage->Grades();
  ASSERT_EQ(grades.size(), 2u);
  // Adam was stored last but comes first, so the order is not that of insertion; the row put under
  // "adam" carries the roster's spelling.
  EXPECT_EQ(grades[0].student, "Adam");
  EXPECT_EQ(grades[1].student, "Zoe");
  EXPECT_EQ(grades[1].asked, 3);
  EXPECT_EQ(grades[1].right, 2);
  EXPECT_EQ(grades[1].percent, "66.66666");
  EXPECT_EQ(grades[1].taken, "03-15-1992 14:05:09");

  ASSERT_TRUE(storage->PutActivity({"a1", "Zoe", "one", "Algebra", "FRACT", "running"}, error)) << error;
  ASSERT_TRUE(storage->PutActivity({"b1", "Adam", "two", "Algebra", "FRACT", "running"}, error)) << error;
  // The repeated "a1" moves that activity from FRACT to DECIM, leaving two rows. Ending those of
  // "one" then changes a1 and must leave b1, which belongs to "two", running.
  ASSERT_TRUE(storage->PutActivity({"a1", "Zoe", "one", "Algebra", "DECIM", "running"}, error)) << error;
  ASSERT_TRUE(storage->EndActivities("one", "the server stopped", error)) << error;
  auto now = storage->Activities();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].student, "Adam");
  EXPECT_EQ(now[0].state, "running");
  EXPECT_EQ(now[1].lesson, "DECIM");
  EXPECT_EQ(now[1].state, "the server stopped");

  EXPECT_FALSE(storage->PutActivity({"c1", "Nobody", "one", "Algebra", "FRACT", "running"}, error));
  EXPECT_NE(error.find("Nobody"), std::string::npos);

  // Both spellings mean one student, so the second picture replaces the first.
  ASSERT_TRUE(storage->PutThumbnail("zoe", "data:image/png;base64,AAAA", error)) << error;
  ASSERT_TRUE(storage->PutThumbnail("Zoe", "data:image/png;base64,BBBB", error)) << error;
  auto pictures = storage->Thumbnails();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0], std::make_pair(std::string("Zoe"), std::string("data:image/png;base64,BBBB")));
}

// Two servers of one school on the same database, signing in the same students at once.
TEST_P(StorageTest, TwoOpeningsAtOnceAgree) {
  auto first = Open();
  auto second = Open();
  ASSERT_TRUE(first && second);
  std::vector<Student> seen_first, seen_second;
  auto sign_in_all = [](Storage& storage, std::vector<Student>& seen) {
    std::string error;
    for (int i = 0; i < 30; ++i) {
      auto s = storage.SignIn("Student " + std::to_string(i), error);
      // A failed assertion leaves only this lambda, not the test, so the size checks after the
      // joins are what stop the test before it indexes a short list.
      ASSERT_TRUE(s) << error;
      seen.push_back(*s);
    }
  };
  // Each thread has its own storage and its own list, so the database is the only thing they
  // share.
  std::thread a(sign_in_all, std::ref(*first), std::ref(seen_first));
  std::thread b(sign_in_all, std::ref(*second), std::ref(seen_second));
  a.join();
  b.join();
  ASSERT_EQ(seen_first.size(), 30u);
  ASSERT_EQ(seen_second.size(), 30u);
  // Whichever thread adds a student first, the other must get the same id and folder, giving 30
  // students in the roster and not 60.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(seen_first[i].id, seen_second[i].id);
    EXPECT_EQ(seen_first[i].folder, seen_second[i].folder);
  }
  EXPECT_EQ(first->Roster().size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return info.param == Backend::kSqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace classroom
