// The corpus of bad inputs (tests/data/bad_inputs) through the programs themselves:
// zel runs over every lesson, image, bank, picture, settings, ALT-key and key-script
// file of the corpus, headless and under a time limit. Each run must end by itself
// with a status the programs give (0 a normal end, 2 a bad option or key script, 3 a
// wait for the student with no key left, 4 a lesson that cannot be read, 5 a lesson
// ended by a run-time failure), and the checked build must report nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(ZEL_SOURCE_DIR) / "tests" / "data" / "bad_inputs";
constexpr double kRunLimit_s = 30;

std::vector<fs::path> CorpusFiles(const std::string& folder, const std::string& suffix = "") {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kCorpus / folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "README" && name.ends_with(suffix)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  EXPECT_FALSE(files.empty()) << "no files in " << kCorpus / folder;
  return files;
}

// Enough Enter keys for every error line and pause the files lead to.
std::string Enters(int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += "{ENTER}";
  return keys;
}

// The statuses of a lesson run that ends by itself.
const std::set<int> kLessonEnds = {0, 3, 4, 5};

void ExpectCleanEnd(const ZelRun& run, const std::set<int>& statuses) {
  EXPECT_NE(run.status, -1) << "did not end within " << kRunLimit_s << " s";
  EXPECT_TRUE(statuses.count(run.status)) << "status " << run.status << "\n" << run.stderr_text;
  for (const char* report : {"runtime error:", "AddressSanitizer", "LeakSanitizer"}) {
    EXPECT_EQ(run.stderr_text.find(report), std::string::npos) << run.stderr_text;
  }
}

// Runs zel on LESSON.ZEL in a folder holding `files` (name in the folder, corpus file).
ZelRun RunWith(const std::vector<std::pair<std::string, fs::path>>& files, const std::string& lesson,
               const std::optional<std::string>& keys, const std::vector<std::string>& options = {}) {
  TempDir dir;
  for (const auto& [name, file] : files) fs::copy_file(file, dir / name);
  if (!lesson.empty()) WriteDosLines(dir / "LESSON.ZEL", {lesson});
  ZelInvocation inv;
  inv.dir = dir.path();
  inv.words = {"LESSON"};
  inv.keys = keys;
  inv.options = options;
  inv.timeout_s = kRunLimit_s;
  inv.path_prepend = {fs::path(ZELPCX_BINARY).parent_path()};
  return RunZel(inv);
}

// A lesson of several lines, written with CR LF line ends.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

TEST(BadInputsInZel, LessonsRunToAnEnd) {
  for (const std::string folder : {"plain_lessons", "encoded_lessons"}) {
    for (const fs::path& file : CorpusFiles(folder)) {
      SCOPED_TRACE(folder + "/" + file.filename().string());
      ExpectCleanEnd(RunWith({{"LESSON.ZEL", file}}, "", Enters(20)), kLessonEnds);
    }
  }
}

TEST(BadInputsInZel, LessonsAsUsedFilesRunToAnEnd) {
  for (const std::string folder : {"plain_lessons", "encoded_lessons"}) {
    for (const fs::path& file : CorpusFiles(folder)) {
      SCOPED_TRACE(folder + "/" + file.filename().string());
      ExpectCleanEnd(RunWith({{"USED.ZEL", file}}, Lines({".USE PROG=USED", ".PAU (*after*)"}), Enters(20)),
                     kLessonEnds);
    }
  }
}

TEST(BadInputsInZel, ImageFilesAreShownOrReported) {
  const std::string lesson = Lines({".SCR 9", ".GET BAD", ".PUT 10,10", ".MOV (0,0)-(100,50) STEPS=3",
                                    ".LOA BAD,BAD,BAD,BAD", ".ANI (10,10)-(200,10) STEPX=20 PAUSE=1",
                                    ".SCR 1", ".GET BAD", ".PUT 300,190", ".PAU (*after*)"});
  for (const fs::path& file : CorpusFiles("images")) {
    SCOPED_TRACE(file.filename().string());
    ExpectCleanEnd(RunWith({{"BAD.IMG", file}}, lesson, Enters(5)), kLessonEnds);
  }
}

TEST(BadInputsInZel, QuestionBanksAskOrReport) {
  for (const fs::path& index : CorpusFiles("banks", ".QD3")) {
    const std::string name = index.stem().string();
    SCOPED_TRACE(name);
    std::vector<std::pair<std::string, fs::path>> files = {{name + ".QD3", index}};
    const fs::path text = index.parent_path() / (name + ".QDR");
    if (fs::exists(text)) files.emplace_back(name + ".QDR", text);
    for (const std::string pick : {"PICK(ALL)", "PICK(3) RAND", "PICK(1,2,32767)"}) {
      SCOPED_TRACE(pick);
      ExpectCleanEnd(RunWith(files, Lines({"@QBA =" + name + " " + pick, ".PAU (*after*)"}), Enters(30)),
                     kLessonEnds);
    }
  }
}

TEST(BadInputsInZel, PicturesAreShownOrLeftOut) {
  for (const fs::path& file : CorpusFiles("pcx")) {
    SCOPED_TRACE(file.filename().string());
    for (const std::string mode : {"1", "2", "9"}) {
      ExpectCleanEnd(RunWith({{"BAD.PCX", file}}, Lines({".SCR " + mode, ".PCX BAD 5,5", ".PAU (*after*)"}),
                             Enters(3)),
                     kLessonEnds);
    }
  }
}

TEST(BadInputsInZel, SettingsAndAltKeyFilesAreReadAtStartUp) {
  const std::string lesson = Lines({"Hello", ".PAU (*after*)"});
  for (const fs::path& file : CorpusFiles("settings")) {
    SCOPED_TRACE(file.filename().string());
    ExpectCleanEnd(RunWith({{"vemoli2.INI", file}}, lesson, Enters(3)), kLessonEnds);
  }
  for (const fs::path& file : CorpusFiles("alt_keys")) {
    SCOPED_TRACE(file.filename().string());
    ExpectCleanEnd(RunWith({{"ZELKEYS.DAT", file}}, lesson, Enters(30)), kLessonEnds);
  }
}

TEST(BadInputsInZel, KeyScriptsTypeOrAreRefused) {
  const std::string lesson = Lines({"@BEG", "Answer:", "@READ", "@RIGHT (*A*)", "@END", ".PAU (*after*)"});
  for (const fs::path& file : CorpusFiles("key_scripts")) {
    SCOPED_TRACE(file.filename().string());
    const ZelRun run = RunWith({}, lesson, std::nullopt, {"--keys-file=" + file.string()});
    ExpectCleanEnd(run, {0, 2, 3});
    if (run.status == 2) {
      EXPECT_NE(run.stderr_text.find("zel:"), std::string::npos) << "a refused script says why";
    }
  }
}

}  // namespace
}  // namespace zeltest
