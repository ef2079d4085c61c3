// zeltool bank run as a process: build, list and show, the round trip from a source to
// a bank and back, and the sources and banks it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zel_run.h"

namespace {

struct Tool {
  int status = -1;
  std::string out;
};

// The words are taken by value because the program and its "bank" command are put in front of
// them. The run takes place in the test's folder, so cases can use bare file names.
Tool RunBank(const zeltest::TempDir& dir, std::vector<std::string> words) {
  words.insert(words.begin(), {ZELTOOL_BINARY, "bank"});
  Tool t;
  t.status = zeltest::RunCommand(words, &t.out, dir.path());
  return t;
}

// The end also follows the last line, as it does in the tool's output.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

TEST(BankTool, ShowGivesTheSourceLinesBack) {
  zeltest::TempDir dir;
  // Stored codes are raised by 5 and 254 is the separator. The bytes F8 and FA become 253 and 255,
  // the values on either side of it. With its separator the line of 74 fills a 75-byte record
  // exactly, and the line of 75 spills into the next.
  const std::vector<std::vector<std::string>> questions = {
      {"What is 2+2?", "@READ (*Answer: *)", "@RIGHT (*4*)", "Right.", "@WRONG", "No."},
      // A line that fills a text record with its separator, an empty line, control
      // characters below the shift offset, and characters of the upper half.
      {std::string(74, 'x'), "", "\x01\x04 low codes", "\x82t\xe9 \xfa\xf8", "@READ",
       "@RIGHT (*y*)"},
      {std::string(75, 'z'), std::string(150, 'w'), "@READ", "@RIGHT (*z*)"},
      {"Blanks at the end   ", "@READ", "@RIGHT (*a*)"},
  };
  std::vector<std::string> source;
  for (std::size_t q = 0; q < questions.size(); ++q) {
    // "@@" stands between questions, so none is written before the first.
    if (q) source.push_back("@@");
    source.insert(source.end(), questions[q].begin(), questions[q].end());
  }
  zeltest::WriteDosLines(dir / "SOURCE.TXT", source);
  ASSERT_EQ(RunBank(dir, {"build", "--charset=cp437", "SOURCE.TXT", "BANK"}).status, 0);
  for (std::size_t q = 0; q < questions.size(); ++q) {
    std::vector<std::string> expected = questions[q];
    // Blanks at the end of a line do not survive storage. For an empty line find_last_not_of gives
    // npos, and npos + 1 wraps to 0, so the erase is still valid.
    for (std::string& line : expected) line.erase(line.find_last_not_of(' ') + 1);
    const Tool shown = RunBank(dir, {"show", "BANK", std::to_string(q + 1)});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, Joined(expected, "\n")) << "question " << q + 1;
  }
  const Tool listed = RunBank(dir, {"list", "BANK"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "1 What is 2+2?\n2 " + std::string(74, 'x') + "\n3 " + std::string(75, 'z') +
                            "\n4 Blanks at the end\n");
}

TEST(BankTool, WritesTheHeaderAndTheRecordNumbers) {
  zeltest::TempDir dir;
  // The closing "@@" starts no third question: the count below stays 2.
  zeltest::WriteDosLines(dir / "S.TXT", {"@READ", "@RIGHT (*a*)", "@@", std::string(100, 'q'), "@@"});
  ASSERT_EQ(RunBank(dir, {"build", "S.TXT", "B"}).status, 0);
  const std::string qd3 = zeltest::ReadFile(dir / "B.QD3");
  const std::string qdr = zeltest::ReadFile(dir / "B.QDR");
  // One 128-byte header record, then one record for each question.
  ASSERT_EQ(qd3.size(), 3u * 128);
  // The length is given because the literal holds zero bytes, which would otherwise end the string
  // early.
  EXPECT_EQ(qd3.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(qd3[121], '3');
  // Each question's record holds its first and last text record, counted from 1, low byte first.
  // Question 2 needs 100 characters and a separator, 101 bytes, and so takes records 2 and 3.
  EXPECT_EQ(qd3.substr(128 + 4, 8), std::string("\x01\x00\x00\x00\x01\x00\x00\x00", 8));
  EXPECT_EQ(qd3.substr(256 + 4, 8), std::string("\x02\x00\x00\x00\x03\x00\x00\x00", 8));
  ASSERT_EQ(qdr.size(), 3u * 75);
  // "@READ" raised by 5, then the separator.
  EXPECT_EQ(qdr.substr(0, 6), std::string("EWJFI\xfe"));
  EXPECT_EQ(qdr.substr(75 + 100, 1), "\xfe");
  // The separator is byte 175 of 225, which leaves 49 bytes of padding. The padding is plain
  // blanks, not raised by 5.
  EXPECT_EQ(qdr.substr(75 + 101), std::string(49, ' '));
}

struct Refusal {
  const char* name;
  std::string source;
  std::vector<std::string> words;
  // 1 is for content or banks that cannot be used, 2 for bad usage and 4 for a source file that is
  // not there.
  int status;
};

TEST(BankTool, RefusesWhatItCannotStoreAndBadUsage) {
  const std::vector<Refusal> cases = {
      {"empty source", "", {"build", "S.TXT", "B"}, 1},
      {"empty question", "@READ\r\n@@\r\n@@\r\n@READ\r\n", {"build", "S.TXT", "B"}, 1},
      {"code 249 would become the separator", "a\xf9\r\n", {"build", "--charset=cp437", "S.TXT", "B"}, 1},
      {"code 255 cannot be raised", "a\xff\r\n", {"build", "--charset=cp437", "S.TXT", "B"}, 1},
      {"missing source", "", {"build", "NONE.TXT", "B"}, 4},
      {"one file name", "@READ\r\n", {"build", "S.TXT"}, 2},
      {"unknown option", "@READ\r\n", {"build", "--key=3", "S.TXT", "B"}, 2},
      {"unknown command", "", {"make", "S.TXT", "B"}, 2},
      {"no bank to list", "", {"list", "NONE"}, 1},
      {"no bank to show", "", {"show", "NONE", "1"}, 1},
  };
  for (const Refusal& c : cases) {
    // A new folder for each case, so that a bank left by one case cannot upset the check for B.QD3
    // in the next.
    zeltest::TempDir dir;
    zeltest::WriteFile(dir / "S.TXT", c.source);
    EXPECT_EQ(RunBank(dir, c.words).status, c.status) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "B.QD3")) << c.name;
  }
}

TEST(BankTool, ShowRefusesQuestionsOutsideTheBankAndDamagedRecords) {
  zeltest::TempDir dir;
  zeltest::WriteDosLines(dir / "S.TXT", {"@READ", "@@", "@READ"});
  ASSERT_EQ(RunBank(dir, {"build", "S.TXT", "B"}).status, 0);
  EXPECT_EQ(RunBank(dir, {"show", "B", "3"}).status, 1);
  // Questions count from 1. A number outside the bank gives 1, while a word that is no number is
  // bad usage and gives 2.
  EXPECT_EQ(RunBank(dir, {"show", "B", "0"}).status, 1);
  EXPECT_EQ(RunBank(dir, {"show", "B", "x"}).status, 2);
  // Question 2's text records beyond the end of the text file.
  std::string qd3 = zeltest::ReadFile(dir / "B.QD3");
  // Question 2's record starts at byte 256. These are the low bytes of its first and last text
  // record, and the text file has only two records.
  qd3[256 + 4] = 40;
  qd3[256 + 8] = 41;
  zeltest::WriteFile(dir / "B.QD3", qd3);
  EXPECT_EQ(RunBank(dir, {"show", "B", "2"}).status, 1);
  // Showing a question depends on its own record only, but the list needs the first line of each
  // question and so fails as a whole.
  EXPECT_EQ(RunBank(dir, {"show", "B", "1"}).status, 0);
  EXPECT_EQ(RunBank(dir, {"list", "B"}).status, 1);
  // A header cut short.
  zeltest::WriteFile(dir / "B.QD3", qd3.substr(0, 100));
  // The question count in the first four bytes is still there, yet a header shorter than 128 bytes
  // is refused.
  EXPECT_EQ(RunBank(dir, {"list", "B"}).status, 1);
}

}  // namespace
