// zeltool gift as a process: a lesson's questions written as GIFT with warnings for what
// GIFT cannot say, GIFT questions read back into a bank source with warnings for what is
// left out, and a round trip that a bank built from it runs in zel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zel_run.h"

namespace {

// What one run of the tool left behind; the -1 stands only until Gift stores the status of the
// process.
struct Tool {
  int status = -1;
  std::string out;  // standard output, then standard error
};

// Puts the binary and its "gift" subcommand in front of the caller's words and runs them in the
// scratch directory, so that the bare file names in the tests mean files there.
Tool Gift(const zeltest::TempDir& dir, std::vector<std::string> words) {
  words.insert(words.begin(), {ZELTOOL_BINARY, "gift"});
  Tool t;
  t.status = zeltest::RunCommand(words, &t.out, dir.path());
  return t;
}

// The lines ended by LF, as the tools read them, and the same lines with CR LF.
std::string Dos(const std::string& text) {
  std::string out;
  // The input must have bare LFs: a line that already ends in CR LF would come out with two CRs.
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

const char kLesson[] =
    "Some text first.\n"
    "@BEG\n"
    "Capital of France?\n"
    "Think: a city {on the Seine}.\n"
    "@READ (*City: *)\n"
    "@TRIES 2\n"
    "@RIGHT (*Paris*)\n"
    "Right.\n"
    "@WRONG (*Lyon*)\n"
    "Not Lyon.\n"
    "@WRONG\n"
    "No.\n"
    "@WRONG FINAL\n"
    "It is Paris.\n"
    "@END\n"
    "@BEG NOCOUNT\n"
    "How much is 6 x 7?\n"
    "@READ\n"
    "@RIGHT NUMERIC (*42*)\n"
    "Yes.\n"
    "@WRONG NUMERIC (*1;10*)\n"
    "Far too small.\n"
    "@END\n"
    "@BEG\n"
    "Type linux.\n"
    "@READ\n"
    "@RIGHT EXACT (*linux*)\n"
    "@RIGHT EXACT NOCASE (*gnu*)\n"
    ".PLAY (*c*)\n"
    "@END\n"
    "@BEG\n"
    "No answer here.\n"
    "@READ\n"
    "@END\n";

TEST(GiftTool, ExportWritesWhatGiftCanSayAndWarnsOfTheRest) {
  zeltest::TempDir dir;
  zeltest::WriteFile(dir / "L.ZEL", Dos(kLesson));
  const Tool t = Gift(dir, {"export", "L.ZEL", "L.gift"});
  EXPECT_EQ(t.status, 0);
  // A plain answer is written in capitals between stars, an exact one without stars. The single
  // number 42 gets a tiny tolerance, while the pair 1;10 becomes the range 1..10. Wrong answers
  // carry a credit of 0%, and "@WRONG" without a text becomes a lone star. The text before the
  // first "@BEG" and the prompt of "@READ" do not appear.
  EXPECT_EQ(zeltest::ReadFile(dir / "L.gift"),
            "::Q1::Capital of France?\\nThink\\: a city \\{on the Seine\\}. "
            "{=*PARIS*#Right. =%0%*LYON*#Not Lyon. =%0%*#No.}\n"
            "\n"
            "::Q2::How much is 6 x 7? {#=42:0.0000005#Yes. =%0%1..10#Far too small.}\n"
            "\n"
            "::Q3::Type linux. {=linux =GNU}\n");
  EXPECT_EQ(t.out,
            "L.ZEL:2:1: warning: GIFT has no tries: the 2 tries are not kept\n"
            "L.ZEL:2:1: warning: GIFT has no response after the last try; it is left out\n"
            "L.ZEL:16:1: warning: GIFT counts every question: NOCOUNT is not kept\n"
            "L.ZEL:24:1: warning: GIFT cannot say that letter case matters: \"linux\" is any case "
            "there\n"
            "L.ZEL:24:1: warning: the command \".PLAY (*c*)\" in a response is left out\n"
            "L.ZEL:31:1: warning: the question paragraph is incomplete and left out (zeltool check "
            "tells why)\n");
}

TEST(GiftTool, ImportTakesShortAnswerAndNumericQuestions) {
  zeltest::TempDir dir;
  zeltest::WriteFile(dir / "Q.gift",
                     "// a comment\n"
                     "$CATEGORY: geography\n"
                     "::Rivers:: [plain] Which river flows through Vienna?\n"
                     "{=Danube#Yes, the Danube. =%0%*Rhine*#The Rhine is further west. =%0%*#No.}\n"
                     "\n"
                     "How many days has a week? {#=7:0#Seven. =%0%1..5#Too few.}\n"
                     "\n"
                     "Pi to two places? {#3.14:0.005}\n"
                     "\n"
                     "Which is a fruit? {=Apple ~Chair}\n"
                     "\n"
                     "The earth is round. {T}\n"
                     "\n"
                     "Escapes\\: a \\{brace\\} {=a\\=b#It is a\\=b. =%50%half}\n"
                     "\n"
                     "Write an essay. {}\n");
  const Tool t = Gift(dir, {"import", "Q.gift", "SOURCE.TXT"});
  EXPECT_EQ(t.status, 0);
  // Stars around an answer give a plain "@WRONG", and no stars give EXACT NOCASE. A tolerance
  // becomes a pair of limits, 3.14:0.005 giving 3.14 - 0.005 = 3.135 and 3.14 + 0.005 = 3.145,
  // while 7 with tolerance 0 stays a single number. "@@" stands only between questions that were
  // kept, so the ones left out leave no empty places.
  EXPECT_EQ(zeltest::ReadFile(dir / "SOURCE.TXT"),
            Dos("Which river flows through Vienna?\n"
                "@READ\n"
                "@RIGHT EXACT NOCASE (*Danube*)\n"
                "Yes, the Danube.\n"
                "@WRONG (*Rhine*)\n"
                "The Rhine is further west.\n"
                "@WRONG\n"
                "No.\n"
                "@@\n"
                "How many days has a week?\n"
                "@READ\n"
                "@RIGHT NUMERIC (*7*)\n"
                "Seven.\n"
                "@WRONG NUMERIC (*1;5*)\n"
                "Too few.\n"
                "@@\n"
                "Pi to two places?\n"
                "@READ\n"
                "@RIGHT NUMERIC (*3.135;3.145*)\n"
                "@@\n"
                "Escapes: a {brace}\n"
                "@READ\n"
                "@RIGHT EXACT NOCASE (*a=b*)\n"
                "It is a=b.\n"));
  // The answer worth 50% has no feedback, and apart from this warning it leaves no trace: the
  // source above has no "@WRONG" for it.
  EXPECT_EQ(t.out,
            "Q.gift:10:1: warning: a multiple-choice question has no short-answer form; it is left out\n"
            "Q.gift:12:1: warning: only short-answer and numeric questions can be taken; it is left "
            "out\n"
            "Q.gift:14:1: warning: partial credit is taken as a wrong answer\n"
            "Q.gift:16:1: warning: only short-answer and numeric questions can be taken; it is left "
            "out\n");
}

TEST(GiftTool, ARoundTripKeepsWhatBothCanSayAndTheBankRuns) {
  zeltest::TempDir dir;
  // Without the answer whose letter case matters, which GIFT cannot say.
  std::string both = kLesson;
  const std::string exact = "@RIGHT EXACT (*linux*)\n";
  // If the lesson no longer held this exact line, find would give npos and erase would throw, so
  // the two texts cannot drift apart unnoticed.
  both.erase(both.find(exact), exact.size());
  zeltest::WriteFile(dir / "L.ZEL", Dos(both));
  ASSERT_EQ(Gift(dir, {"export", "L.ZEL", "ONE.gift"}).status, 0);
  ASSERT_EQ(Gift(dir, {"import", "ONE.gift", "BANK.TXT"}).status, 0);
  // The bank source as a lesson: each question between "@BEG" and "@END".
  std::string lesson = "@BEG\r\n";
  const std::string source = zeltest::ReadFile(dir / "BANK.TXT");
  // Takes one line at a time up to its CR LF; text after the last CR LF would be dropped. A "@@"
  // closes one question and opens the next, and the last one is closed by the "@END" added when
  // the file is written.
  for (std::size_t start = 0, end; (end = source.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = source.substr(start, end - start);
    lesson += line == "@@" ? "@END\r\n@BEG\r\n" : line + "\r\n";
  }
  zeltest::WriteFile(dir / "AGAIN.ZEL", lesson + "@END\r\n");
  ASSERT_EQ(Gift(dir, {"export", "AGAIN.ZEL", "TWO.gift"}).status, 0);
  // The first export has already lost what GIFT cannot say, such as the tries, so the comparison
  // is between the two GIFT files and not with the lesson itself.
  EXPECT_EQ(zeltest::ReadFile(dir / "TWO.gift"), zeltest::ReadFile(dir / "ONE.gift"));

  std::string out;
  ASSERT_EQ(zeltest::RunCommand({ZELTOOL_BINARY, "bank", "build", "BANK.TXT", "BANK"}, &out, dir.path()), 0)
      << out;
  zeltest::WriteFile(dir / "RUN.ZEL", Dos("@QBANK =BANK PICK(1,2)\n@GRADE\n.PAUSE\n"));
  // The reply "in paris" counts as correct, which shows that the answer came through both
  // conversions still matching inside a longer reply and in any letter case.
  const zeltest::ZelRun run = zeltest::RunZel(
      {.dir = dir.path(), .words = {"RUN"}, .keys = "in paris{ENTER}42{ENTER}"});
  EXPECT_NE(run.screen.find("You answered  2  correctly."), std::string::npos) << run.screen;
}

TEST(GiftTool, UsageAndUnreadableFiles) {
  zeltest::TempDir dir;
  EXPECT_EQ(Gift(dir, {}).status, 2);
  EXPECT_EQ(Gift(dir, {"export"}).status, 2);
  EXPECT_EQ(Gift(dir, {"import", "Q.gift"}).status, 2);
  // Export takes an input name alone, so this gets past the usage check and fails with 1 on the
  // missing file. Import with one name is a usage error, status 2.
  EXPECT_EQ(Gift(dir, {"export", "NONE.ZEL"}).status, 1);
  EXPECT_EQ(Gift(dir, {"import", "NONE.gift", "OUT.TXT"}).status, 1);
  zeltest::WriteFile(dir / "MC.gift", "Pick one. {=a ~b}\n");
  // The only question is multiple choice, so nothing is left to import. That is a failure and no
  // output file is made, whereas leaving out some questions among others still ends with 0.
  EXPECT_EQ(Gift(dir, {"import", "MC.gift", "OUT.TXT"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "OUT.TXT"));
}

}  // namespace
