// zeltool check run as a process: one bad lesson per rule, each finding at its line and
// column; the demo course checks clean.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/zel_run.h"

namespace {

// What one run left behind. The status starts at -1, so a result that was never filled in cannot
// pass for success.
struct Tool {
  int status = -1;
  std::string out;
};

// Puts the program and its subcommand before the given words and runs it in the test's directory.
// Lessons can thus be named relatively, and the findings repeat the name just as it was given.
Tool Check(const zeltest::TempDir& dir, std::vector<std::string> words) {
  words.insert(words.begin(), {ZELTOOL_BINARY, "check"});
  Tool t;
  t.status = zeltest::RunCommand(words, &t.out, dir.path());
  return t;
}

// Writes the text with CR LF line ends. Only lines closed by \n are written, so text after the
// last \n would be lost, and every lesson here has to end with one.
void Write(const std::filesystem::path& path, const std::string& lines) {
  std::ofstream out(path, std::ios::binary);
  std::size_t start = 0;
  for (std::size_t nl; (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1) {
    out << lines.substr(start, nl - start) << "\r\n";
  }
}

// One rule with the smallest lesson that breaks it. A lesson may hold correct lines next to the
// wrong ones, which shows that the check leaves those alone.
struct BadLesson {
  const char* rule;
  const char* lesson;    // lines ended by \n; written with CR LF
  // Each finding is line, column, kind and message, ended by \n, in the order of the lesson's
  // lines.
  const char* findings;  // what check prints after "L.ZEL:"
};

// Lines and columns count from 1. A bad label is reported where the label starts: in "@IF
// RIGHT:NOPE" the colon is character 10, so the finding is at 1:11, and in "@CASE (*12:ONE,TWO*)"
// the second label starts at 16. A fault of a whole command is reported at column 1, and one of a
// whole question paragraph at its @BEG line. "Error" marks what fails or stops the lesson with a
// message, for the most part, and "warning" what is skipped or shown as written.
const BadLesson kBadLessons[] = {
    {"unknown @ command", "Hello\n@FOO bar\n",
     "2:1: error: unknown command \"@FOO\": the runner reports ILLEGAL COMMAND\n"},
    {"@IF needs its blank", "@IFX RIGHT:A\n@LAB:A\n",
     "1:1: error: unknown command \"@IFX\": the runner reports ILLEGAL COMMAND\n"},
    {"@ESC", "@ESCAPE:X\n@LAB:X\n",
     "1:1: error: @ESC is no longer carried out; use @OPTIONS ESCAPE:label\n"},
    {"unknown dot command", ".XYZ 1\n.REM fine\n",
     "1:1: warning: unknown command \".XYZ\": the line does nothing\n"},
    {"goto to nowhere", "@GOTO:NOWHERE\n@LAB:SOMEWHERE\n",
     "1:7: error: the goto label \"NOWHERE\" does not exist\n"},
    {"goto searches only forward", "@LAB:UP\nx\n@GOT:up\n",
     "3:6: error: the goto label \"UP\" lies above the line; a jump searches only forward (use "
     "@GOBACK)\n"},
    {"a blank after the label line's colon", "@GOTO:END1\n@LAB: END1\n",
     "1:7: error: the goto label \"END1\" does not exist\n"},
    {"goto without colon", "@GOTO END1\n@LAB:END1\n",
     "1:1: warning: a goto without \":\" does nothing\n"},
    {"@IF label", "@IF RIGHT:NOPE\n@LAB:YES\n", "1:11: error: the @IF label \"NOPE\" does not exist\n"},
    {"@IF GRADE without a comparison", "@IF GRADE:A\n@LAB:A\n",
     "1:1: error: the runner reports \"ERROR IN @IF GRADE STATEMENT\"\n"},
    {"@GOBACK label", "@LAB:TOP\n@GOBACK:TOP\n@GOBACK:GONE\n",
     "3:9: error: the @GOBACK label \"GONE\" does not exist\n"},
    {"Esc label", "@OPTIONS ESCAPE:GONE\n", "1:17: error: the Esc label \"GONE\" does not exist\n"},
    {"GO: label of the stop command", "@STOP GO:AGAIN\n",
     "1:10: error: the GO: label \"AGAIN\" does not exist\n"},
    {"boxes and frames", ".BOX (*5*)\nno comma\n.END\n.BORDER (*2,5,6,20*)\n.BORDER (*2,5*)\n",
     "1:1: error: the runner reports \"ERROR IN .BOX\"\n"
     "5:1: error: the runner reports \"ERROR IN .BORDER\"\n"},
    {"menu label", "@LAB:ONE\n@CASE (*12:ONE,TWO*)\n1 one\n2 two\n@END\n.BADWORD\n",
     "2:16: error: the menu label \"TWO\" does not exist\n"
     "6:1: warning: unknown command \".BAD\": the line does nothing\n"},
    {"menu without keys", "@CASE (*ONE*)\n1 one\n@END\n",
     "1:1: error: the runner reports \"ERROR IN @CASE\"\n"},
    {"function keys", ".FUN 1=GO:HELP\n.FUN 2=GO:GONE\n.FUNCTION 3=GO:HELP\n@LAB:HELP\n",
     "2:11: error: the function key's label \"GONE\" does not exist\n"
     "3:1: error: the runner reports \"Function .FUNCTION 3=GO:HELP not properly defined Press "
     "Enter:\"\n"},
    {"display modes", "@MONITOR (*12:VGA,0:TEXT*)\n@MONITOR (*nothing*)\n@LAB:TEXT\n",
     "1:15: error: the @MONITOR label \"VGA\" does not exist\n"
     "2:1: error: the runner reports \"ERROR IN @MONITOR COMMAND OR MODE NOT AVAILABLE\"\n"},
    {"question without @END", "@BEG\nWhat?\n@READ\n@RIGHT (*a*)\n",
     "1:1: error: a question paragraph without its @END line\n"},
    {"question without @READ", "@BEG\nWhat?\n@RIGHT (*a*)\n@END\n",
     "1:1: error: the question paragraph has no @READ line\n"},
    {"question without @RIGHT", "@BEG\nWhat?\n@READ\n@WRONG (*b*)\nNo.\n@END\n",
     "1:1: error: the runner reports \"MISSING @Right\"\n"},
    {"@RIGHT without an answer", "@BEG\nWhat?\n@READ\n@RIGHT\nYes.\n@END\n",
     "1:1: error: the runner reports \"MISSING Answer in @RIGHT\"\n"},
    {"@WRONG without a response", "@BEG\nWhat?\n@READ\n@RIGHT (*a*)\n@WRONG (*b*)\n@END\n",
     "1:1: warning: the runner reports \"ERROR IN @WRONG / @WRONG (*b*)\"\n"},
    {"lines not carried out in a paragraph",
     "@BEG\nWhat?\n@GOTO:X\n@READ\n@RIGHT (*a*)\n.ZAP\n@END\n@LAB:X\n",
     "3:1: warning: \"@GOT\" is not carried out inside a question paragraph\n"
     "6:1: warning: unknown command \".ZAP\": the line does nothing\n"},
    {"numeric answers that never match",
     "@BEG\nHow many?\n@READ\n@RIGHT NUMERIC (*abc*)\nok\n@RIGHT NUMERIC (*5;3*)\nok\n"
     "@WRONG DECIMAL (*1;x*)\nno\n@END\n",
     "4:1: error: the numeric answer \"abc\" is no number: only 0 matches it\n"
     "6:1: error: the range \"5;3\" is empty: its low end lies above its high end\n"
     "8:1: error: the range \"1;x\" needs a number on each side of \";\"\n"},
    {"music string", ".PLAY (*t120 o3 c d e*)\n.PLAY (*o9zz*)\n",
     "2:1: error: the music string \"o9zz\" cannot be played\n"},
    {"drawing string", ".SCR 1\n.DRAW (*U10 R10*)\n.DRAW (*Q10*)\n",
     "3:1: error: the runner reports \"DRAW statement in error\"\n"},
    {"graphics on the text screen", ".LINE (0,0)-(10,10)\n.SCR 2\n.LINE (0,0)-(10,10)\n",
     "1:1: warning: \".LIN\" on the text screen does nothing; select a graphics mode with .SCR "
     "first\n"},
    {"a mode the adapter lacks", ".SCR 5\n", "1:1: error: the line fails when run: illegal function call\n"},
    {"colours", ".COL 40\n.COL 1,99\n.COL 14,1\n",
     "1:1: warning: the foreground colour 40 lies outside 0 to 31; the line does nothing\n"
     "2:1: error: the line fails when run: illegal function call\n"},
    {"positions", ".LOCATE 5,10 (*here*)\n.LOCATE 30,10 (*off*)\n.LOCATE 0,5 (*zero*)\n",
     "2:1: warning: the row or column lies off the screen (rows 1 to 25, columns 1 to 79); the line "
     "does nothing\n"
     "3:1: error: the line fails when run: illegal function call\n"},
    {"inline codes", "A (.CHR 65) and (.CHR 300) code.\n@BEG\nYou said (.)\n@READ\n@RIGHT (*a*)\n@END\n",
     "1:17: warning: this inline code cannot be replaced; the line is shown as written from here\n"
     "3:10: warning: inline codes are shown as written inside a question paragraph\n"},
    {"long line",
     "short\n"
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234\n",
     "2:80: warning: the line is 85 characters long; only the first 79 are kept\n"},
    {"files that are not there",
     ".USE PROG=NOUSE\n.VIEW (*NOTE.TXT*)\n.SCR 1\n.GET NOFILE\n.LOAD A,B\n.PCX NOPIC 0,0\n"
     "@QBANK =NOBANK PICK(1)\n@CHAIN (*nolesson*)\n",
     "1:1: error: the runner reports \"USE FILE NOUSE.ZEL NOT FOUND\"\n"
     "2:1: error: the runner reports \"ERROR GETTING FILE NAMED:NOTE.TXT Press Enter:\"\n"
     "4:1: error: the runner reports \"ERROR IN GETTING IMAGE :NOFILE.IMG\"\n"
     "5:1: error: the runner reports \"ERROR GETTING IMAGE A.img\"\n"
     "6:1: error: the picture \"NOPIC.PCX\" does not exist\n"
     "7:1: error: the runner reports \"ERROR in accessing QBANK, possibly not an QD ver. 3 database Press Enter:\"\n"
     "8:1: error: the runner reports \"File:nolesson.ZEL not found. Press Enter:\"\n"},
};

TEST(LessonCheck, EachBadLessonIsReportedAtItsLine) {
  for (const BadLesson& bad : kBadLessons) {
    SCOPED_TRACE(bad.rule);
    // A new directory for each case keeps the files of one rule from satisfying another, such as
    // the rows that expect files to be absent.
    zeltest::TempDir dir;
    Write(dir.path() / "L.ZEL", bad.lesson);
    const Tool t = Check(dir, {"L.ZEL"});
    std::string expected;
    // Puts the file name before every finding, so that the table need not repeat it. The loop
    // moves on past a \n, which is why each findings text in the table must end with one.
    for (std::string_view rest = bad.findings; !rest.empty();) {
      const std::size_t nl = rest.find('\n');
      expected += "L.ZEL:" + std::string(rest.substr(0, nl + 1));
      rest.remove_prefix(nl + 1);
    }
    EXPECT_EQ(t.out, expected);
    // One error is enough for status 1. Warnings alone leave it at 0, as for ".XYZ 1", which is
    // reported but does not fail the check.
    EXPECT_EQ(t.status, expected.find(": error: ") != std::string::npos ? 1 : 0);
  }
}

TEST(LessonCheck, TooManyLinesAreReportedWhereTheLoaderStops) {
  zeltest::TempDir dir;
  std::string lesson;
  // Two lines more than the limit of 1500 show that the excess is reported once, at the first line
  // left out, and not for each line.
  for (int i = 0; i < 1502; ++i) lesson += "text\n";
  Write(dir.path() / "LONG.ZEL", lesson);
  const Tool t = Check(dir, {"LONG.ZEL"});
  EXPECT_EQ(t.out,
            "LONG.ZEL:1501:1: error: the lesson has more than 1500 lines; this one and those "
            "after it are not loaded\n");
  EXPECT_EQ(t.status, 1);
}

TEST(LessonCheck, NamedFilesAreFoundTheDosWayFromTheLessonsFolder) {
  // The lesson lies one level below the directory the tool runs in, so its files are found only if
  // names are resolved from the lesson's own folder.
  zeltest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "course" / "pics");
  // The files have small letters while the lesson names them in capitals, and PART2 and HOUSE also
  // lack their extension.
  Write(dir.path() / "course" / "notes.txt", "a note\n");
  // The content is no picture, yet no finding is expected: the check asks whether the file exists,
  // not whether it can be shown.
  Write(dir.path() / "course" / "pics" / "house.pcx", "not looked into\n");
  Write(dir.path() / "course" / "part2.zel", "more\n");
  Write(dir.path() / "course" / "L.ZEL",
        ".VIEW (*NOTES.TXT*)\n@CHAIN (*PART2*)\n.SCR 1\n.PCX P:HOUSE 0,0\n.PCX PICS\\HOUSE\n");
  const std::string pics = (dir.path() / "course" / "pics").string();
  EXPECT_EQ(Check(dir, {"--drive=P:" + pics, "course/L.ZEL"}).out, "");
  const Tool without = Check(dir, {"course/L.ZEL"});
  EXPECT_EQ(without.out, "course/L.ZEL:4:1: error: the picture \"P:HOUSE.PCX\" does not exist\n");
}

TEST(LessonCheck, AnEncodedLessonIsCheckedAfterDecodingWithItsHeaderCounted) {
  zeltest::TempDir dir;
  Write(dir.path() / "PLAIN.ZEL", "Hello\n@GOTO:MISSING\n");
  // This calls the tool directly because `Check` would insert the "check" subcommand. A failed
  // encoding ends the test, as there would be no lesson to check.
  ASSERT_EQ(zeltest::RunCommand({ZELTOOL_BINARY, "encode", "PLAIN.ZEL", "LOCKED.ZEL"}, nullptr,
                                dir.path()),
            0);
  EXPECT_EQ(Check(dir, {"LOCKED.ZEL"}).out,
            "LOCKED.ZEL:3:7: error: the goto label \"MISSING\" does not exist\n");
}

TEST(LessonCheck, TheDemoCourseChecksClean) {
  zeltest::TempDir dir;
  // The path is absolute and the working directory empty, so whatever files the demo names must be
  // found from its own folder.
  const Tool t = Check(dir, {std::string(ZEL_SOURCE_DIR) + "/examples/demo/DEMO.ZEL"});
  // The output is compared as well as the status, because a warning would still give status 0.
  EXPECT_EQ(t.out, "");
  EXPECT_EQ(t.status, 0);
}

TEST(LessonCheck, UsageErrors) {
  zeltest::TempDir dir;
  // Status 2 stands for wrong arguments: no lesson named at all, or an unknown option.
  EXPECT_EQ(Check(dir, {}).status, 2);
  EXPECT_EQ(Check(dir, {"--bogus", "L.ZEL"}).status, 2);
  const Tool missing = Check(dir, {"NONE.ZEL"});
  // A lesson that cannot be opened is no usage error. It is reported like any other finding, at
  // 1:1, and gives status 1.
  EXPECT_EQ(missing.out, "NONE.ZEL:1:1: error: the lesson cannot be opened\n");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
