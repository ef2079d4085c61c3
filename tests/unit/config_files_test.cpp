// The configuration files read at start-up: ZELKEYS.DAT assigns characters to ALT keys,
// vemoli2.INI gives the path prefix and the program chooser's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/control/config_files.h"
#include "runner/control/startup.h"
#include "runner/core/run_end.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

class AltKeyFile : public RunnerFixture {
 protected:
  // Boots with `keys` typed, loads the built-in table and applies ZELKEYS.DAT.
  void Apply(const std::vector<std::string>& lines, const std::string& keys = "") {
    WriteDosLines(dir() / "ZELKEYS.DAT", lines);
    Boot(keys);
    zel::LoadAltKeyTable(state());
    zel::ApplyAltKeyFile(state());
  }
  // The character assigned to the key named `name` (0: none).
  int Assigned(char name) {
    for (int row = 1; row <= zel::kAltKeyRows; ++row) {
      if (state().AltKeyTable[row].AltKeyName == name) return state().AltKeyTable[row].AltKeyChar;
    }
    ADD_FAILURE() << "no row named " << name;
    return -1;
  }
  int AssignedCount() {
    int count = 0;
    for (int row = 1; row <= zel::kAltKeyRows; ++row) {
      if (state().AltKeyTable[row].AltKeyChar != 0) ++count;
    }
    return count;
  }
};

TEST_F(AltKeyFile, EachLineAssignsTheCharacterRightAfterTheFirstEquals) {
  struct Case {
    std::string line;
    char key;
    int code;
  };
  const Case cases[] = {
      {"a=\xa0", 'A', 160},           // code page 437 á, the key name upper-cased
      {"a=\xc3\xa1", 'A', 160},       // the same á in a file saved as UTF-8
      {"a = x", 'A', 32},             // the blank right after "=" is the character
      {"  s  =xyz", 'S', 'x'},        // blanks around the name go, one character counts
      {"1==", '1', '='},              // only the first "=" separates
      {"\\=|", '\\', '|'},
      {"/=\xe1", '/', 0xe1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Apply({c.line});
    EXPECT_EQ(Assigned(c.key), c.code);
    EXPECT_EQ(AssignedCount(), 1);
    EXPECT_EQ(Screen().find_first_not_of(" \n"), std::string::npos) << Screen();
  }
}

TEST_F(AltKeyFile, LinesWithoutAnythingToAssignAreSkippedAndLaterLinesOverwrite) {
  Apply({"no equals sign here", "q=", "", "e=1", "E=2", "w=3"});
  EXPECT_EQ(Assigned('Q'), 0);
  EXPECT_EQ(Assigned('E'), '2');
  EXPECT_EQ(Assigned('W'), '3');
  EXPECT_EQ(AssignedCount(), 2);
  EXPECT_EQ(Screen().find_first_not_of(" \n"), std::string::npos) << Screen();
}

TEST_F(AltKeyFile, AMissingFileAssignsNothingAndKeepsTheBuiltInTable) {
  Boot();
  zel::LoadAltKeyTable(state());
  zel::ApplyAltKeyFile(state());
  EXPECT_EQ(state().alt_key_row_count, 47);
  EXPECT_EQ(AssignedCount(), 0);
  EXPECT_EQ(state().AltKeyTable[1].AltKeyName, '`');
  EXPECT_EQ(state().AltKeyTable[1].AltKeyCode, 41);
  EXPECT_EQ(state().AltKeyTable[47].AltKeyName, '/');
  EXPECT_EQ(state().AltKeyTable[47].AltKeyCode, 53);
}

TEST_F(AltKeyFile, AnUnknownKeyNameIsReportedAndWaitsForEnterThenTheRestApplies) {
  // "==x": the name before the first "=" is empty; function keys are not in the table.
  Apply({"==x", "c=\x87", "F1=x"}, "{ENTER}{ENTER}");
  EXPECT_EQ(Assigned('='), 0);
  EXPECT_EQ(Assigned('C'), 0x87);
  EXPECT_EQ(AssignedCount(), 1);
  EXPECT_EQ(Row(1), "Could not assign ALT key =");
  EXPECT_EQ(Row(2), "Press Enter:");
  EXPECT_EQ(Row(4), "Could not assign ALT key =F1");
  EXPECT_EQ(Row(5), "Press Enter:");
}

TEST_F(AltKeyFile, TheReportWaitsForTheStudent) {
  WriteDosLines(dir() / "ZELKEYS.DAT", {"F1=x"});
  Boot();  // no key to end the wait
  zel::LoadAltKeyTable(state());
  EXPECT_THROW(zel::ApplyAltKeyFile(state()), pc::InputExhausted);
}

class SettingsFile : public RunnerFixture {
 protected:
  // Reads a settings file of `text` (none when nullptr) over settings not at their defaults.
  void Read(const char* text) {
    if (text) WriteFile(dir() / "vemoli2.INI", text);
    Boot();
    state().PathPrefix = "STALE\\";
    state().chooser_foreground = 3;
    state().chooser_background = 3;
    zel::ReadSettingsFile(state());
  }
};

TEST_F(SettingsFile, ThePrefixAndTheChooserColoursAreTakenFromLinesOneAndFour) {
  struct Case {
    const char* text;
    std::string prefix;
    int foreground, background;
  };
  const Case cases[] = {
      {"C:\\LESSONS\\\r\n1\r\nany text, with commas\r\n14,1\r\n0,0\r\n", "C:\\LESSONS\\", 14, 1},
      // A quoted prefix may hold commas; what follows the closing quote is dropped.
      {"\"C:\\A,B\\\",rest\r\n1\r\n\r\n14,1\r\n0,0\r\n", "C:\\A,B\\", 14, 1},
      {"  \"  X\\\"  \r\n1\r\n\r\n1,2\r\n0,0\r\n", "  X\\", 1, 2},
      // Unquoted, the prefix ends at the first comma, leading and trailing blanks go.
      {"   C:\\A , B\\\r\n1\r\n\r\n14,1\r\n0,0\r\n", "C:\\A", 14, 1},
      {"LESSONS\r\n1\r\n\r\n14,1\r\n0,0\r\n", "LESSONS", 14, 1},
      {"\r\n1\r\n\r\n 15 , 4 \r\n0,0\r\n", "", 15, 4},
      // Numbers as the PC stores them in integers: rounded, halves to the even one.
      {"P\\\n2.5\n\n14.5,1.5\n1E1,-3\n", "P\\", 14, 2},
      {"P\\\n2\n\n1.5E1,.6\n0,0", "P\\", 15, 1},
      {"P\\\n2\n\n+7,-0\n0,0\n", "P\\", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Read(c.text);
    EXPECT_EQ(state().PathPrefix, c.prefix);
    EXPECT_EQ(state().chooser_foreground, c.foreground);
    EXPECT_EQ(state().chooser_background, c.background);
  }
}

TEST_F(SettingsFile, AnyReadThatFailsGivesEverySettingItsDefault) {
  const char* cases[] = {
      nullptr,                                       // no file
      "",                                            // empty
      "C:\\LESSONS\\\r\n1\r\nany text\r\n",          // only three lines
      "C:\\LESSONS\\\r\n1\r\nany text\r\n14,1\r\n",  // line 5 missing
      "C:\\LESSONS\\\r\nx\r\n\r\n14,1\r\n0,0\r\n",   // line 2 not a number
      "C:\\LESSONS\\\r\n\r\n\r\n14,1\r\n0,0\r\n",    // line 2 empty
      "C:\\LESSONS\\\r\n1\r\n\r\n14\r\n0,0\r\n",     // one colour only
      "C:\\LESSONS\\\r\n1\r\n\r\n14,\r\n0,0\r\n",    // the second colour empty
      "C:\\LESSONS\\\r\n1\r\n\r\nyellow,1\r\n0,0\r\n",
      "C:\\LESSONS\\\r\n1\r\n\r\n14x,1\r\n0,0\r\n",
      "C:\\LESSONS\\\r\n1\r\n\r\n14,1\r\n0\r\n",     // line 5 with one number
      "C:\\LESSONS\\\r\n1\r\n\r\n99999,1\r\n0,0\r\n",  // too big for 16 bits
      "C:\\LESSONS\\\r\n1\r\n\r\n1e,1\r\n0,0\r\n",
      "C:\\LESSONS\\\r\n1\r\n\r\n.,1\r\n0,0\r\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text ? text : "(no file)");
    Read(text);
    EXPECT_EQ(state().PathPrefix, "");
    EXPECT_EQ(state().chooser_foreground, 7);
    EXPECT_EQ(state().chooser_background, 0);
    EXPECT_EQ(Screen().find_first_not_of(" \n"), std::string::npos) << Screen();
  }
}

class SettingsAtStartUp : public RunnerFixture {};

TEST_F(SettingsAtStartUp, ThePrefixGoesBeforeTheLessonNameExactlyAsWritten) {
  struct Case {
    const char* prefix_line;
    std::string tail, opened;
  };
  const Case cases[] = {
      {"LESSONS", "a", "LESSONSA.ZEL"},  // no backslash added
      {"SUB\\", "algebra", "SUB\\ALGEBRA.ZEL"},
      {"\"SUB\\\"", "sub\\algebra", "SUB\\ALGEBRA.ZEL"},  // a name with "\" is not prefixed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix_line);
    std::filesystem::create_directories(dir() / "SUB");
    WriteDosLines(dir() / "LESSONSA.ZEL", {"x"});
    WriteDosLines(dir() / "SUB" / "ALGEBRA.ZEL", {"x"});
    WriteDosLines(dir() / "vemoli2.INI", {c.prefix_line, "1", "", "7,0", "0,0"});
    Boot();
    state().CommandTail = c.tail;
    EXPECT_THROW(zel::RunStartup(state()), zel::ProgramExit);
    EXPECT_EQ(state().LessonFileName, c.opened);
    EXPECT_EQ(state().LineCount, 1);
    EXPECT_TRUE(trace_.empty());  // no "not found" note
  }
}

}  // namespace
}  // namespace zeltest
