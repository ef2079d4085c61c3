// The corpus of bad inputs (tests/data/bad_inputs): every loader runs over every file
// of its kind and must end with a clear status (loaded, failed, a run-time failure,
// or a wait for the student), never crash, read outside the file or hang. Under the
// checked build a read past a buffer shows up here as a sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/key_script.h"
#include "pcxview/pcx_decoder.h"
#include "runner/control/config_files.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/graphics/images.h"
#include "runner/platform/record_files.h"
#include "runner/questions/question_bank.h"
#include "runner/text/function_keys.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(ZEL_SOURCE_DIR) / "tests" / "data" / "bad_inputs";

// The files of one folder of the corpus whose names end in `suffix`, in name order.
std::vector<fs::path> CorpusFiles(const std::string& folder, const std::string& suffix = "") {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kCorpus / folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.ends_with(suffix)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  EXPECT_FALSE(files.empty()) << "no files in " << kCorpus / folder;
  return files;
}

class BadInputs : public RunnerFixture {
 protected:
  // Copies a corpus file into the run's folder under `name`.
  void Place(const fs::path& file, const std::string& name) {
    fs::copy_file(file, dir() / name, fs::copy_options::overwrite_existing);
  }

  // Opens and loads a lesson as start-up does, then fetches every line as the
  // interpreter would; the loader's limits must hold whatever the file holds.
  void LoadAndFetchLesson() {
    zel::RunnerState& s = state();
    s.LessonFileName = "LESSON.ZEL";
    s.LineCount = 0;
    zel::OpenLesson(s);
    ASSERT_TRUE(s.StatusFlag == zel::kStatusOk || s.StatusFlag == zel::kStatusFailed);
    zel::LoadLessonLines(s);
    ASSERT_LE(s.LineCount, zel::kMaxLessonLines);
    for (int n = 1; n <= s.LineCount; ++n) {
      ASSERT_LE(s.ScriptBuffer[static_cast<std::size_t>(n)].size(), zel::kMaxStoredLineLength);
    }
    s.LastLine = s.LineCount;
    s.LineCursor = 1;
    int fetched = 0;
    for (;;) {
      zel::FetchLine(s);
      if (s.StatusFlag != zel::kStatusOk) break;
      ASSERT_LE(++fetched, zel::kMaxLessonLines);
    }
    EXPECT_EQ(s.CurrentLine, ".end");
  }
};

TEST_F(BadInputs, EncodedLessonsLoadOrFailToOpen) {
  for (const fs::path& file : CorpusFiles("encoded_lessons")) {
    SCOPED_TRACE(file.filename().string());
    Boot();
    Place(file, "LESSON.ZEL");
    LoadAndFetchLesson();
  }
}

TEST_F(BadInputs, PlainLessonsLoad) {
  for (const fs::path& file : CorpusFiles("plain_lessons")) {
    SCOPED_TRACE(file.filename().string());
    Boot();
    Place(file, "LESSON.ZEL");
    LoadAndFetchLesson();
  }
}

TEST_F(BadInputs, LessonsReadAsUsedFilesEndTheirLines) {
  for (const std::string folder : {"plain_lessons", "encoded_lessons"}) {
    for (const fs::path& file : CorpusFiles(folder)) {
      SCOPED_TRACE(file.filename().string());
      Boot();
      Place(file, "USED.ZEL");
      zel::RunnerState& s = state();
      s.CurrentLine = ".USE PROG=USED";
      try {
        zel::UseCommand(s);
      } catch (const zel::RunFailure&) {
        continue;  // a key that does not fit in 16 bits: the trap in force reports it
      }
      ASSERT_EQ(s.UsedFileActive, 1);
      int lines = 0;
      while (!zel::UsedFileAtEnd(s)) {
        zel::ReadUsedFileLine(s);
        ASSERT_LT(++lines, 100000);
      }
    }
  }
}

TEST_F(BadInputs, ImageFilesAreReadOrARunTimeFailure) {
  for (const fs::path& file : CorpusFiles("images")) {
    SCOPED_TRACE(file.filename().string());
    Boot();
    Place(file, "BAD.IMG");
    zel::ImageBlock target(1, 0);
    try {
      zel::ReadImageFile(state(), "BAD.IMG", target);
      EXPECT_GE(target.size(), 1u);
    } catch (const zel::RunFailure&) {
      // A clean failure: the commands that read image files report it.
    }
  }
}

TEST_F(BadInputs, ImageFilesGetAndPutOnAGraphicsScreen) {
  // ".GET" reports a file it cannot read and keeps the image it had; ".PUT" draws the
  // image whatever its words claim, or fails with a run-time failure.
  for (const fs::path& file : CorpusFiles("images")) {
    SCOPED_TRACE(file.filename().string());
    Boot();
    Place(file, "BAD.IMG");
    zel::RunnerState& s = state();
    for (const char* line : {".SCR 9", ".GET BAD", ".PUT 10,10", ".PUT 639,349", ".PUT 0,0"}) {
      s.CurrentLine = line;
      s.CommandWord = zel::CommandWordOf(s.CurrentLine);
      try {
        zel::DispatchGraphicsCommand(s);
      } catch (const zel::RunFailure&) {
      }
    }
  }
}

TEST_F(BadInputs, QuestionBanksGiveTheirQuestionsOrNothing) {
  for (const fs::path& index : CorpusFiles("banks", ".QD3")) {
    const std::string name = index.stem().string();
    SCOPED_TRACE(name);
    Boot();
    Place(index, name + ".QD3");
    const fs::path text = index.parent_path() / (name + ".QDR");
    if (fs::exists(text)) Place(text, name + ".QDR");

    auto index_file = zel::RecordFile::Open(name + ".QD3", zel::DriveMap{}, zel::kBankIndexRecordBytes);
    std::unique_ptr<zel::RecordFile> text_file;
    try {
      text_file = zel::RecordFile::Open(name + ".QDR", zel::DriveMap{}, zel::kBankTextRecordBytes);
    } catch (const zel::RunFailure&) {
    }
    const std::optional<int> size = zel::ReadBankSize(*index_file);
    // Question numbers past the records the index holds, and around the ends.
    const int last = std::min(size.value_or(0), 50) + 2;
    for (int q = -1; q <= last; ++q) {
      auto lines = zel::ReadBankQuestionLines(*index_file, text_file.get(), q, static_cast<char>(254),
                                              zel::kMaxBankLines);
      if (lines) {
        EXPECT_LE(lines->size(), static_cast<std::size_t>(zel::kMaxBankLines));
      }
    }
  }
}

TEST_F(BadInputs, QuestionBanksOpenOrShowTheirErrorLine) {
  for (const fs::path& index : CorpusFiles("banks", ".QD3")) {
    const std::string name = index.stem().string();
    SCOPED_TRACE(name);
    Boot("{ENTER}");  // for the wait after an error line
    Place(index, name + ".QD3");
    const fs::path text = index.parent_path() / (name + ".QDR");
    if (fs::exists(text)) Place(text, name + ".QDR");
    zel::RunnerState& s = state();
    s.CurrentLine = "@QBA =" + name + " PICK(ALL) RAND";
    zel::OpenQuestionBank(s);
    if (s.BankSequenceActive == 1) {
      EXPECT_LE(s.bank.PickCount, static_cast<int>(s.bank.PickList.size()));
      for (int q = 0; q < std::min(s.bank.PickCount, 50); ++q) {
        zel::LoadBankQuestion(s);
      }
    } else {
      EXPECT_EQ(s.StatusFlag, zel::kStatusFailed);
    }
  }
}

TEST_F(BadInputs, SettingsFilesGiveSettingsOrTheDefaults) {
  for (const fs::path& file : CorpusFiles("settings")) {
    SCOPED_TRACE(file.filename().string());
    Boot();
    Place(file, "vemoli2.INI");
    zel::ReadSettingsFile(state());
  }
}

TEST_F(BadInputs, AltKeyFilesAssignOrReportEachLine) {
  std::string enters;
  for (int i = 0; i < 50; ++i) enters += "{ENTER}";
  for (const fs::path& file : CorpusFiles("alt_keys")) {
    SCOPED_TRACE(file.filename().string());
    Boot(enters);
    Place(file, "ZELKEYS.DAT");
    zel::LoadAltKeyTable(state());
    try {
      zel::ApplyAltKeyFile(state());
    } catch (const pc::InputExhausted&) {
      // More unknown names than Enter keys: the report waits for the student.
    }
    for (int row = 1; row <= zel::kAltKeyRows; ++row) {
      EXPECT_GE(state().AltKeyTable[static_cast<std::size_t>(row)].AltKeyChar, 0);
    }
  }
}

TEST(BadKeyScripts, ParseOrSayWhatIsWrong) {
  for (const fs::path& file : CorpusFiles("key_scripts")) {
    SCOPED_TRACE(file.filename().string());
    const pc::KeyScriptParse parsed = pc::ParseKeyScript(ReadFile(file));
    if (!parsed.error.empty()) continue;
    for (const pc::ScriptEvent& event : parsed.events) {
      if (event.kind == pc::ScriptEvent::Kind::Key || event.kind == pc::ScriptEvent::Kind::AheadKey) {
        EXPECT_FALSE(event.key.empty());
      }
      if (event.kind == pc::ScriptEvent::Kind::Pause) {
        EXPECT_GE(event.seconds, 0);
      }
    }
  }
}

TEST(BadPictures, DecodeToAStatusWithRowsInsideThePicture) {
  for (const std::string folder : {"pcx"}) {
    for (const fs::path& file : CorpusFiles(folder)) {
      SCOPED_TRACE(file.filename().string());
      const std::string bytes = ReadFile(file);
      const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
      pcx::DecodedPicture decoded;
      const pcx::PcxStatus status = pcx::DecodePicture(data, decoded);
      if (status == pcx::PcxStatus::Ok) {
        EXPECT_LE(decoded.pixels.size(),
                  static_cast<std::size_t>(decoded.width_px) * static_cast<std::size_t>(decoded.height_px) * 3);
      }
    }
  }
}

}  // namespace
}  // namespace zeltest
