// The question bank: splitting stored text into lines, choosing the picks of a "@QBA"
// line, and the banks of the lesson cases, which must be what zeltool makes of their
// sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "runner/state/runner_state.h"
#include "runner/questions/question_bank.h"
#include "support/runner_fixture.h"
#include "support/zel_run.h"

namespace {

namespace fs = std::filesystem;

// The same byte is passed to SplitBankText as the separator, so the two places must change
// together.
const std::string kSep(1, static_cast<char>(254));

// Stored form of plain text, raised by the shift offset, written here on its own.
std::string Stored(const std::string& plain) {
  std::string out;
  for (char c : plain) {
    // Without the unsigned cast, bytes above 127 would be negative where char is signed, and they
    // would be left unshifted.
    const int code = static_cast<unsigned char>(c);
    // "A" (65) becomes 70, while code 4 stays 4. The plain text must not hold code 249, whose
    // stored form would be 254, the separator itself.
    out += static_cast<char>(code >= 5 ? code + 5 : code);
  }
  return out;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> records;
  // Most lines that may be kept: with 2, the third line "C" of the last case is dropped.
  int capacity;
  std::vector<std::string> lines;
};

TEST(SplitBankText, FollowsTheSeparatorsNotTheRecords) {
  // Blanks written straight into a record are not raised, so undoing the offset turns each 32 into
  // 27, the "\x1b" of the expected line. That literal is split before "C" because C is a hex digit
  // and would join the escape. Where a zero byte is expected (5 becomes 0), the length is given,
  // since the literal would otherwise end there.
  const std::vector<SplitCase> cases = {
      {"none", {}, 500, {}},
      {"one line ended", {Stored("AB") + kSep + "   "}, 500, {"AB"}},
      {"separator is the last byte", {Stored("AB") + kSep}, 500, {"AB"}},
      {"separator at a record's end starts the next line with the next record",
       {Stored("AB") + kSep, Stored("CD") + kSep + "  "}, 500, {"AB", "CD"}},
      {"a record boundary is no line end", {Stored("AB"), Stored("CD") + kSep}, 500, {"ABCD"}},
      {"last line without separator", {Stored("AB") + kSep + Stored("CD")}, 500, {"AB", "CD"}},
      {"empty lines kept", {Stored("AB") + kSep + kSep + kSep + "  "}, 500, {"AB", "", ""}},
      {"blanks after the last separator of an earlier record start a line",
       {Stored("AB") + kSep + "  ", Stored("C") + kSep}, 500, {"AB", "\x1b\x1b" "C"}},
      {"codes below the offset stay", {std::string("\x01\x04\x05\x06") + kSep}, 500,
       {std::string("\x01\x04\x00\x01", 4)}},
      {"beyond the capacity not stored", {Stored("A") + kSep + Stored("B") + kSep + Stored("C")}, 2,
       {"A", "B"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(zel::SplitBankText(c.records, static_cast<char>(254), c.capacity), c.lines) << c.name;
  }
}

// A ".QD3" of the header alone: enough to choose picks, which reads nothing else.
void WriteHeader(const fs::path& path, int count, char version = '3') {
  std::string header(128, '\0');
  // The count is stored low byte first: 30000 is 0x7530, so byte 0 gets 0x30 and byte 1 gets 0x75.
  // It must fit in 16 bits.
  header[0] = static_cast<char>(count & 0xFF);
  header[1] = static_cast<char>((count >> 8) & 0xFF);
  header[121] = version;
  zeltest::WriteFile(path, header);
}

class BankPicks : public zeltest::RunnerFixture {
 protected:
  // Gives the picks OpenQuestionBank leaves for one line. The test must have called Boot first.
  // The bank file is written anew each time, so calls in one test may use different sizes.
  std::vector<int> Picks(const std::string& line, int bank_size, unsigned seed = 7) {
    WriteHeader(dir() / "BANK.QD3", bank_size);
    // Seeding before each call keeps its draws independent of how many an earlier call took.
    state().random.seed(seed);
    state().CurrentLine = line;
    zel::OpenQuestionBank(state());
    const auto& list = state().bank.PickList;
    // The list can be longer than the number of valid picks, so only the first PickCount entries
    // are taken; the minimum keeps the range inside the list.
    return {list.begin(), list.begin() + std::min<std::size_t>(list.size(), state().bank.PickCount)};
  }
  // Both ends are included: Range(10, 20) has 11 values.
  static std::vector<int> Range(int lo, int hi) {
    std::vector<int> r(static_cast<std::size_t>(hi - lo + 1));
    std::iota(r.begin(), r.end(), lo);
    return r;
  }
  static std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(BankPicks, ListedPicksInOrderWithRepeats) {
  Boot();
  EXPECT_EQ(Picks("@QBA =BANK PICK(3,1,2)", 3), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(Picks("@QBA =BANK PICK(2,2)", 3), (std::vector<int>{2, 2}));
  EXPECT_EQ(Picks("@QBA =BANK PICK(1.5,2.5)", 3), (std::vector<int>{2, 2}));  // halves to even
  EXPECT_EQ(Picks("@QBA =BANK PICK(ALL)", 4), Range(1, 4));
  EXPECT_EQ(state().BankSequenceActive, 1);
  // Without PICK the bank opens and the sequence is active, but there is nothing picked.
  EXPECT_EQ(Picks("@QBA =BANK", 4), std::vector<int>{});
  EXPECT_EQ(state().BankSequenceActive, 1);
}

TEST_F(BankPicks, AListLongerThan64Grows) {
  Boot();
  std::string list;
  // The numbers run 1, 2, 3, 1 and so on, which keeps them inside a bank of three. Entry 69 is 69
  // % 3 + 1 = 1.
  for (int i = 0; i < 70; ++i) list += (i ? "," : "") + std::to_string(i % 3 + 1);
  const std::vector<int> picks = Picks("@QBA =BANK PICK(" + list + ")", 3);
  ASSERT_EQ(picks.size(), 70u);
  EXPECT_EQ(picks[69], 1);
}

TEST_F(BankPicks, RandomChoicesAskEachQuestionOnce) {
  Boot();
  // With RAND a single number is how many to draw from the whole bank, not a question number.
  EXPECT_EQ(Sorted(Picks("@QBA =BANK PICK(100) RAND", 100)), Range(1, 100));
  EXPECT_EQ(Sorted(Picks("@QBA =BANK PICK(ALL) RAND", 100)), Range(1, 100));
  // Two numbers are the bounds of the draw, in either order, so 20,10 covers the 11 questions from
  // 10 to 20.
  EXPECT_EQ(Sorted(Picks("@QBA =BANK PICK(20,10) RAND", 20)), Range(10, 20));
  EXPECT_EQ(Sorted(Picks("@QBA =BANK PICK(ALL) RAND", 1)), Range(1, 1));
  // Three numbers are the count and then the bounds: three questions out of 10 to 20.
  const std::vector<int> three = Picks("@QBA =BANK PICK(3,20,10) RAND", 20);
  ASSERT_EQ(three.size(), 3u);
  for (int q : three) EXPECT_TRUE(q >= 10 && q <= 20) << q;
  // A set drops duplicates, so a size of 3 shows that no question was drawn twice.
  EXPECT_EQ(std::set<int>(three.begin(), three.end()).size(), 3u);
  // A bank name holding RAND draws too.
  WriteHeader(dir() / "GRAND.QD3", 5);
  state().CurrentLine = "@QBA =GRAND PICK(1,5)";
  zel::OpenQuestionBank(state());
  // Read as a plain list, PICK(1,5) would give two picks; five show that it was taken as a range.
  EXPECT_EQ(state().bank.PickCount, 5);
}

TEST_F(BankPicks, TheSeedMakesTheChoiceRepeatable) {
  Boot();
  const std::vector<int> first = Picks("@QBA =BANK PICK(ALL) RAND", 50, 11);
  EXPECT_EQ(Picks("@QBA =BANK PICK(ALL) RAND", 50, 11), first);
  // Both results hold the numbers 1 to 50, so it is their order that must differ.
  EXPECT_NE(Picks("@QBA =BANK PICK(ALL) RAND", 50, 12), first);
}

TEST_F(BankPicks, ALargeCountDrawsEveryQuestionOnce) {
  Boot();
  EXPECT_EQ(Sorted(Picks("@QBA =BANK PICK(ALL) RAND", 30000)), Range(1, 30000));
}

struct FailCase {
  const char* line;
  int bank_size;
  char version;
  const char* message_row;  // the row before the error line, or ""
};

TEST_F(BankPicks, FailuresShowTheErrorLineWaitForEnterAndSetTheStatus) {
  // The two "TOO MANY PICKS" lines ask for more than their range holds: five out of questions 1 to
  // 3, and four out of 2 and 3, whose bounds are given in reverse.
  const std::vector<FailCase> cases = {
      {"@QBA BANK PICK(1)", 3, '3', ""},
      {"@QBA =NONE PICK(1)", 3, '3', ""},
      {"@QBA =BANK PICK(1)", 3, '2', ""},
      {"@QBA =BANK PICK(1)", 0, '3', ""},
      {"@QBA =BANK PICK(1", 3, '3', ""},
      {"@QBA =BANK) PICK(1)", 3, '3', ""},
      {"@QBA =BANK PICK(0)", 3, '3', ""},
      {"@QBA =BANK PICK(X)", 3, '3', ""},
      {"@QBA =BANK PICK(2,-1)", 3, '3', ""},
      {"@QBA =BANK PICK(1,4)", 3, '3', "REQUEST BEYOND MAXIMUM"},
      {"@QBA =BANK PICK(99999)", 3, '3', "REQUEST BEYOND MAXIMUM"},
      {"@QBA =BANK PICK(5,1,3) RAND", 5, '3', "REQUESTED TOO MANY PICKS"},
      {"@QBA =BANK PICK(4,3,2) RAND", 5, '3', "REQUESTED TOO MANY PICKS"},
  };
  for (const FailCase& c : cases) {
    // The error line waits for Enter, so each case needs a key of its own.
    Boot("{ENTER}");
    WriteHeader(dir() / "BANK.QD3", c.bank_size, c.version);
    state().CurrentLine = c.line;
    zel::OpenQuestionBank(state());
    EXPECT_EQ(state().BankSequenceActive, 0) << c.line;
    EXPECT_EQ(state().StatusFlag, zel::kStatusFailed) << c.line;
    // A message of its own takes row 1 and pushes the error line down to row 2.
    const int error_row = *c.message_row ? 2 : 1;
    EXPECT_EQ(Row(error_row), "ERROR in accessing QBANK, possibly not an QD ver. 3 database Press Enter:")
        << c.line;
    if (*c.message_row) {
      EXPECT_EQ(Row(1), c.message_row) << c.line;
    }
  }
}

// The banks of the lesson cases stand beside the source zeltool made them from.
TEST(BankCaseFiles, AreWhatZeltoolBuildsFromTheirSources) {
  int checked = 0;
  for (const auto& folder : fs::directory_iterator(ZEL_LESSON_CASES)) {
    if (!folder.is_directory() || !folder.path().filename().string().starts_with("bank_")) continue;
    for (const auto& file : fs::directory_iterator(folder.path())) {
      if (file.path().extension() != ".TXT") continue;
      // The path without its extension, to which ".QD3" and ".QDR" are added below.
      const fs::path bank = file.path().parent_path() / file.path().stem();
      zeltest::TempDir out;
      // A failed build ends the test here, as there would be no output to compare.
      ASSERT_EQ(zeltest::RunCommand({ZELTOOL_BINARY, "bank", "build", file.path().string(),
                                     (out / "B").string()}),
                0)
          << file.path();
      EXPECT_EQ(zeltest::ReadFile(out / "B.QD3"), zeltest::ReadFile(bank.string() + ".QD3")) << bank;
      EXPECT_EQ(zeltest::ReadFile(out / "B.QDR"), zeltest::ReadFile(bank.string() + ".QDR")) << bank;
      ++checked;
    }
  }
  // Without this count the test would pass even if the loops had found no source at all.
  EXPECT_GT(checked, 10);
}

}  // namespace
