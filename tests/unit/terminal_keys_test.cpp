/*
 * Checks how the bytes a terminal sends become PC keys. Feed takes bytes with the time they
 * arrived and returns the keys that are complete; an unfinished sequence is held until more bytes
 * come or Expire is called at or after its deadline. Mouse reports and the terminal's answers are
 * not returned as keys but collected for TakeReports. The table tests feed whole sequences at
 * once, and the later ones split them over reads and move the time by hand, so nothing here really
 * waits.
 */
#include "console/frontends/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"

namespace pc {
namespace {

using Keys = std::vector<std::string>;

std::string Ext(std::uint8_t code) { return ExtendedKey(code); }
std::string Ch(char c) { return std::string(1, c); }
// Relies on the codes of F1 to F10 being consecutive: F(10) is kF1 + 9.
std::string F(int n) { return ExtendedKey(static_cast<std::uint8_t>(keys::kF1 + n - 1)); }

// Everything the decoder gives for the bytes arriving in one read, the timeout
// included, as when the terminal then stays silent.
Keys DecodeAll(std::string_view bytes) {
  TerminalKeyDecoder d;
  Keys keys = d.Feed(bytes, 0.0);
  // One second is far past the sequence timeout, so whatever Feed held back is settled here,
  // either as keys or by being dropped.
  Keys late = d.Expire(1.0);
  keys.insert(keys.end(), late.begin(), late.end());
  return keys;
}

struct Case {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A std::string rather than a char pointer, because one case is a single NUL byte.
  std::string bytes;
  Keys keys;
};

class TerminalKeyTable : public testing::TestWithParam<Case> {};

TEST_P(TerminalKeyTable, GivesThePcKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(DecodeAll(c.bytes), c.keys) << c.name;
}

// ESC begins both a sequence and ALT with a key, so "\x1b[" and "\x1bO" are ALT keys only if
// nothing follows before the timeout. Once a sequence has gone further, as in "\x1b[1;", the
// timeout drops it instead. Literals such as "\x1b" "a" are split because a hex escape takes in
// every hex digit after it, and "\x1ba" would be one escape that does not fit a char.
const Case kCases[] = {
    // Function keys in the forms terminals send them.
    {"ss3_f1_to_f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
    {"csi_f1_to_f5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
    {"csi_f6_to_f10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {F(6), F(7), F(8), F(9), F(10)}},
    {"linux_console_f1_to_f5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {F(1), F(2), F(3), F(4), F(5)}},
    {"csi_f1_with_modifier", "\x1b[1;2P", {F(1)}},
    // Cursor and editing keys.
    {"csi_arrows", "\x1b[A\x1b[B\x1b[C\x1b[D",
     {Ext(keys::kUp), Ext(keys::kDown), Ext(keys::kRight), Ext(keys::kLeft)}},
    {"ss3_arrows", "\x1bOA\x1bOB\x1bOC\x1bOD",
     {Ext(keys::kUp), Ext(keys::kDown), Ext(keys::kRight), Ext(keys::kLeft)}},
    {"ctrl_arrow_ignores_the_modifier", "\x1b[1;5A", {Ext(keys::kUp)}},
    {"home_end_every_form", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF",
     {Ext(keys::kHome), Ext(keys::kEnd), Ext(keys::kHome), Ext(keys::kEnd), Ext(keys::kHome),
      Ext(keys::kEnd), Ext(keys::kHome), Ext(keys::kEnd)}},
    {"ins_del_pgup_pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {Ext(keys::kIns), Ext(keys::kDel), Ext(keys::kPgUp), Ext(keys::kPgDn)}},
    // ALT with a key of the main block.
    {"alt_letters_either_case", "\x1b" "a\x1b" "Z", {Ext(30), Ext(44)}},
    {"alt_digit_and_punctuation", "\x1b" "1\x1b" "0\x1b" "-\x1b" "=\x1b" "`\x1b" "/",
     {Ext(120), Ext(129), Ext(130), Ext(131), Ext(41), Ext(53)}},
    {"alt_bracket_on_its_own", "\x1b[", {Ext(26)}},
    {"alt_o_on_its_own", "\x1bO", {Ext(24)}},
    {"esc_before_a_key_outside_the_main_block", "\x1b!", {Ch(27), Ch('!')}},
    {"esc_before_enter", "\x1b\r", {Ch(27), Ch(13)}},
    {"esc_esc_is_two_esc_keys", "\x1b\x1b", {Ch(27), Ch(27)}},
    {"esc_then_a_sequence", "\x1b\x1b[A", {Ch(27), Ext(keys::kUp)}},
    // Control keys.
    {"backspace_both_codes", "\x7f\x08", {Ch(8), Ch(8)}},
    {"enter_both_codes", "\r\n", {Ch(13), Ch(13)}},
    {"tab", "\t", {Ch(9)}},
    {"ctrl_letters_as_they_come", "\x01\x1a", {Ch(1), Ch(26)}},
    {"nul_is_ctrl_2", std::string(1, '\0'), {Ext(3)}},
    {"plain_text", "Ab 1~", {Ch('A'), Ch('b'), Ch(' '), Ch('1'), Ch('~')}},
    // UTF-8 characters become their code page 437 code.
    {"utf8_in_the_code_page", "\xc3\xa9\xc3\x9f\xe2\x96\x91",  // é ß ░
     {Ch('\x82'), Ch('\xe1'), Ch('\xb0')}},
    {"utf8_outside_the_code_page_is_dropped", "a\xe2\x82\xacz", {Ch('a'), Ch('z')}},  // €
    {"invalid_utf8_is_dropped", "a\xff\x80\xc3z", {Ch('a'), Ch('z')}},
    {"cut_off_utf8_at_the_end_is_dropped", "a\xe2\x96", {Ch('a')}},
    // Unknown sequences are swallowed whole, never typed as keys.
    {"unknown_tilde_number", "\x1b[99~x", {Ch('x')}},
    {"unknown_csi_final", "\x1b[5Xy", {Ch('y')}},
    {"private_csi_report", "\x1b[?1;2cq", {Ch('q')}},
    {"unknown_ss3", "\x1bOjq", {Ch('q')}},
    {"unknown_linux_console", "\x1b[[Zq", {Ch('q')}},
    {"broken_csi_keeps_the_next_key", "\x1b[1\r", {Ch(13)}},
    {"overlong_csi_is_dropped", "\x1b[" + std::string(40, '1'), {}},
    {"cut_off_csi_at_the_end_is_dropped", "\x1b[1;", {}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, TerminalKeyTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(TerminalKeyDecoder, SequenceSplitOverReadsStillGivesOneKey) {
  TerminalKeyDecoder d;
  // The "x" is given at once; only the ESC is held, and it sets the deadline.
  EXPECT_EQ(d.Feed("x\x1b", 0.0), Keys{"x"});
  ASSERT_TRUE(d.deadline_s());
  EXPECT_EQ(d.Feed("[A", 0.01), Keys{Ext(keys::kUp)});
  EXPECT_FALSE(d.deadline_s());

  // Byte by byte, each arriving within the timeout of the one before.
  std::string f10 = "\x1b[21~";
  Keys got;
  for (std::size_t i = 0; i < f10.size(); ++i) {
    // The five bytes arrive from 0.02 to 0.10. That is longer in all than the timeout, but each
    // gap is only 0.02, so the sequence holds together.
    Keys k = d.Feed(f10.substr(i, 1), 0.02 * static_cast<double>(i + 1));
    got.insert(got.end(), k.begin(), k.end());
  }
  EXPECT_EQ(got, Keys{F(10)});

  // A UTF-8 character split over two reads.
  EXPECT_EQ(d.Feed("\xc3", 1.0), Keys{});
  // C3 A9 is é, which is 0x82 in code page 437.
  EXPECT_EQ(d.Feed("\xa9", 1.01), Keys{Ch('\x82')});
}

TEST(TerminalKeyDecoder, LoneEscBecomesEscOnlyWhenTheTimeoutRunsOut) {
  TerminalKeyDecoder d;
  EXPECT_EQ(d.Feed("\x1b", 10.0), Keys{});
  ASSERT_TRUE(d.deadline_s());
  EXPECT_DOUBLE_EQ(*d.deadline_s(), 10.0 + TerminalKeyDecoder::kSequenceTimeout_s);
  EXPECT_EQ(d.Expire(10.02), Keys{});  // too early: the rest may still come
  // Gives an upper bound for the timeout: 0.05 seconds after the ESC it must have run out.
  EXPECT_EQ(d.Expire(10.05), Keys{Ch(27)});
  EXPECT_FALSE(d.deadline_s());
  EXPECT_EQ(d.Expire(20.0), Keys{});  // given once
  // After it, "[A" is typed text, not the rest of a sequence.
  EXPECT_EQ(d.Feed("[A", 20.0), (Keys{Ch('['), Ch('A')}));
}

TEST(TerminalKeyDecoder, EachByteOfASequenceRestartsTheTimeout) {
  TerminalKeyDecoder d;
  d.Feed("\x1b", 0.0);
  d.Feed("[", 0.04);
  // Counted from the ESC at 0.0 the timeout would be over by now; counted from the "[" at 0.04 it
  // is not.
  EXPECT_EQ(d.Expire(0.06), Keys{});
  EXPECT_EQ(d.Feed("B", 0.07), Keys{Ext(keys::kDown)});
}

TEST(TerminalKeyDecoder, MouseReportsAndAnswersOfTheTerminalAreSetAsideFromTheKeys) {
  using Kind = TerminalReport::Kind;
  // Hides the Case of the key table above within this test.
  struct Case {
    const char* bytes;
    Keys keys;
    std::vector<TerminalReport> reports;
  };
  // The terminal sends button, column, row, while a report is listed as kind, button, row, column:
  // "<0;10;5M" is row 5, column 10. A final "M" is a press and "m" a release. In the button
  // number, 32 marks motion and 4 the Shift key, and both are taken out, so 32 and 4 each give
  // button 0.
  const Case cases[] = {
      {"\x1b[<0;10;5M", {}, {{Kind::MousePress, 0, 5, 10}}},
      {"\x1b[<0;10;5m", {}, {{Kind::MouseRelease, 0, 5, 10}}},
      {"\x1b[<2;80;25M\x1b[<2;80;25m", {}, {{Kind::MousePress, 2, 25, 80}, {Kind::MouseRelease, 2, 25, 80}}},
      {"\x1b[<32;3;4M", {}, {{Kind::MouseMotion, 0, 4, 3}}},   // moved with the left button down
      {"\x1b[<4;3;4M", {}, {{Kind::MousePress, 0, 4, 3}}},     // Shift held: still the left button
      {"a\x1b[<0;300;2Mb", {"a", "b"}, {{Kind::MousePress, 0, 2, 300}}},
      {"\x1b[<64;3;4M", {}, {}},                                // the wheel: no button
      {"\x1b[<0;3M", {}, {}},                                   // too few numbers
      {"\x1b[<0;;4M", {}, {}},
      {"\x1b[?62;4;22c", {}, {{Kind::DeviceAttributes, 0, 0, 0, {62, 4, 22}}}},
      {"\x1b[?1;2c", {}, {{Kind::DeviceAttributes, 0, 0, 0, {1, 2}}}},
      {"\x1b[?1006;2$y", {}, {{Kind::ModeReport, 0, 0, 0, {1006, 2}}}},
      {"\x1b[?1006$y", {}, {}},
      {"\x1b[6;13;6t", {}, {{Kind::WindowReport, 0, 0, 0, {6, 13, 6}}}},  // a cell of 6 x 13 pixels
      {"\x1b[6;13t", {}, {}},
  };
  for (const Case& c : cases) {
    TerminalKeyDecoder decoder;
    Keys keys = decoder.Feed(c.bytes, 0);
    for (std::string& key : decoder.Expire(1)) keys.push_back(key);
    // Adding 1 leaves out the first byte, which is the ESC in all cases but the one that begins
    // with "a", so a failure message seldom sends a live sequence to the terminal.
    EXPECT_EQ(keys, c.keys) << c.bytes + 1;
    const std::vector<TerminalReport> reports = decoder.TakeReports();
    // Must stop the test on a mismatch, since the loop below indexes both lists by the size of the
    // first.
    ASSERT_EQ(reports.size(), c.reports.size()) << c.bytes + 1;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].kind, c.reports[i].kind) << c.bytes + 1;
      EXPECT_EQ(reports[i].button, c.reports[i].button) << c.bytes + 1;
      EXPECT_EQ(reports[i].row, c.reports[i].row) << c.bytes + 1;
      EXPECT_EQ(reports[i].col, c.reports[i].col) << c.bytes + 1;
      EXPECT_EQ(reports[i].numbers, c.reports[i].numbers) << c.bytes + 1;
    }
    // Taking the reports also empties the list, so a second call gives none.
    EXPECT_TRUE(decoder.TakeReports().empty());
  }
}

TEST(TerminalKeyDecoder, AMouseReportSplitOverReadsIsOneReport) {
  TerminalKeyDecoder decoder;
  // The cut falls inside a number: "1" and "2" from two reads must join to column 12. Until the
  // final "M" there is neither a key nor a partial report.
  EXPECT_TRUE(decoder.Feed("\x1b[<0;1", 0).empty());
  EXPECT_TRUE(decoder.Feed("2;7", 0.01).empty());
  EXPECT_TRUE(decoder.TakeReports().empty());
  EXPECT_TRUE(decoder.Feed("M", 0.02).empty());
  const std::vector<TerminalReport> reports = decoder.TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].row, 7);
  EXPECT_EQ(reports[0].col, 12);
}

}  // namespace
}  // namespace pc
