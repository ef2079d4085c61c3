// Lessons in the other DOS code pages: their bytes keep their codes, the screen shows
// the glyphs of their code page, and dumps and terminals get the right characters.
#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "console/font.h"
#include "support/png_image.h"
#include "support/zel_run.h"

namespace pc {
namespace {

// Puts the code page back for the tests that follow in the same process.
struct CodePageScope {
  explicit CodePageScope(int code_page) { EXPECT_TRUE(SetCodePage(code_page)); }
  ~CodePageScope() { SetCodePage(437); }
};

TEST(CodePages, CharactersOfEachCodePage) {
  struct Case {
    int code_page;
    std::uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {
      {437, 0x82, U'é'}, {437, 0xB5, U'╡'}, {850, 0x82, U'é'}, {850, 0xB5, U'Á'},
      {850, 0xD0, U'ð'}, {852, 0xA5, U'ą'}, {857, 0x98, U'İ'}, {860, 0x8C, U'Ô'},
      {863, 0x84, U'Â'}, {865, 0x9B, U'ø'}, {866, 0x80, U'А'}, {866, 0xEF, U'я'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code_page) + " code " + std::to_string(c.code));
    CodePageScope scope(c.code_page);
    EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode);
    EXPECT_EQ(UnicodeToCp437(c.unicode), c.code);
    // The PC's picture characters and ASCII are the same in every code page.
    EXPECT_EQ(Cp437ToUnicode(3), U'♥');
    EXPECT_EQ(Cp437ToUnicode('a'), U'a');
  }
}

TEST(CodePages, UnknownCodePagesAreRefused) {
  for (int code_page : {0, 437 + 1, 1252, 65001, -850}) EXPECT_FALSE(SetCodePage(code_page)) << code_page;
  EXPECT_EQ(CodePage(), 437);
}

TEST(CodePages, Utf8TextIsConvertedToTheCodePage) {
  CodePageScope scope(850);
  EXPECT_EQ(Utf8ToCp437("Ábc ð é ♥"), "\xB5" "bc \xD0 \x82 \x03");
  // A character the code page lacks becomes "?".
  EXPECT_EQ(Utf8ToCp437("α"), "?");
  EXPECT_EQ(Cp437ToUtf8("\xB5\xD0"), "Áð");
}

TEST(CodePages, EachCodePageHasItsOwnGlyphs) {
  for (int height : {8, 14, 16}) {
    SCOPED_TRACE("height " + std::to_string(height));
    auto glyph = [height](int code_page, std::uint8_t code) {
      auto rows = FontFor(code_page, height).Glyph(code);
      return std::vector<std::uint8_t>(rows.begin(), rows.end());
    };
    // Cyrillic A and M look like the Latin letters; the console fonts draw them so.
    EXPECT_EQ(glyph(866, 0x80), glyph(437, 'A'));
    EXPECT_EQ(glyph(866, 0x8C), glyph(437, 'M'));
    EXPECT_NE(glyph(866, 0x9F), glyph(437, 0x9F));  // Я, not ƒ
    // Á in code page 850 is not the frame piece of 437; é is the same in both.
    EXPECT_NE(glyph(850, 0xB5), glyph(437, 0xB5));
    EXPECT_EQ(glyph(850, 0x82), glyph(437, 0x82));
    // The same character has the same glyph whichever code page holds it: Á.
    EXPECT_EQ(glyph(850, 0xB5), glyph(852, 0xB5));
    // Every code page draws its picture characters as 437 does.
    for (int code_page : KnownCodePages()) EXPECT_EQ(glyph(code_page, 3), glyph(437, 3));
  }
  EXPECT_EQ(&FontFor(1252, 16), &FontFor(437, 16));
}

// Whether the text-mode picture shows `code`'s glyph of the code page at row 1, column
// `col` (light grey on black, 8 x 16 pixels a cell).
bool CellShows(const zeltest::PngPixels& png, int col, const Font& font, std::uint8_t code) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(png.width) +
                              static_cast<std::size_t>((col - 1) * 8 + x)) * 3;
      const bool lit = png.rgb[at] != 0;
      if (lit != font.PixelSet(code, y, x)) return false;
    }
  }
  return true;
}

TEST(CodePages, LessonsShowTheirCodePage) {
  struct Case {
    int code_page;
    std::string lesson_line;  // as the lesson file holds it
    std::string screen_line;  // the first row of the screen dump
    std::string codes;        // the codes of the first cells
  };
  const Case cases[] = {
      {850, "Caf\x82 \xB5rbol \xD0 na\x8Bve", "Café Árbol ð naïve", "Caf\x82 \xB5"},
      {866, "\x8F\xE0\xA8\xA2\xA5\xE2, \x8C\xA8\xE0", "Привет, Мир", "\x8F\xE0\xA8\xA2\xA5\xE2"},
      // A lesson saved as UTF-8 is converted to the code page when it is loaded.
      {850, "Caf\xC3\xA9 \xC3\x81rbol", "Café Árbol", "Caf\x82 \xB5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen_line);
    zeltest::TempDir dir;
    zeltest::WriteDosLines(dir / "LESSON.ZEL", {c.lesson_line, ".PAU"});
    zeltest::ZelInvocation inv{.dir = dir.path(), .words = {"LESSON"}, .keys = "",
                               .options = {"--codepage=" + std::to_string(c.code_page)}, .png = true};
    zeltest::ZelRun run = zeltest::RunZel(inv);
    EXPECT_EQ(run.status, 3) << run.stderr_text;
    EXPECT_EQ(run.Row(1), c.screen_line);
    zeltest::PngPixels png;
    std::string error;
    ASSERT_TRUE(zeltest::ReadPng(run.png, png, error)) << error;
    const Font& font = FontFor(c.code_page, 16);
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_TRUE(CellShows(png, static_cast<int>(i) + 1, font, static_cast<std::uint8_t>(c.codes[i]))) << i;
    }
  }
}

TEST(CodePages, EncodedBytesAndUpperCasingStayAsTheyAre) {
  // The answer "ð" in code page 850 is recorded byte for byte, and upper-casing
  // changes only a to z: "ð" stays, so the right answer "Ð" does not match it.
  zeltest::TempDir dir;
  zeltest::WriteDosLines(dir / "LESSON.ZEL", {"@BEG", "Letter?", "@READ", "@RIGHT (*\xD1*)",
                                              "Right", "@WRONG", "Wrong", "@END", ".REC (*(.)*)", ".PAU"});
  zeltest::ZelInvocation inv{.dir = dir.path(), .words = {"LESSON"}, .keys = "ð{ENTER}",
                             .options = {"--codepage=850"}};
  zeltest::ZelRun run = zeltest::RunZel(inv);
  EXPECT_NE(run.screen.find("Wrong"), std::string::npos) << run.screen;
  EXPECT_EQ(zeltest::ReadFile(dir / "ZEL-OUT.FIL"), "\xD0\r\n");
}

TEST(CodePages, TheSettingsFileCanNameTheCodePage) {
  zeltest::TempDir dir;
  zeltest::WriteDosLines(dir / "vemoli2.INI", {"", "0", "x", "7,0", "0,0", "CODEPAGE=866"});
  zeltest::WriteDosLines(dir / "LESSON.ZEL", {"\x8F\xE0\xA8\xA2\xA5\xE2", ".PAU"});
  zeltest::ZelRun run = zeltest::RunZel({.dir = dir.path(), .words = {"LESSON"}, .keys = ""});
  EXPECT_EQ(run.Row(1), "Привет");
  // The command line wins over the setting.
  run = zeltest::RunZel({.dir = dir.path(), .words = {"LESSON"}, .keys = "", .options = {"--codepage=437"}});
  EXPECT_EQ(run.Row(1), "Åα¿óÑΓ");
  // A code page that is not known is named on the error output; the lesson runs on.
  zeltest::WriteDosLines(dir / "vemoli2.INI", {"", "0", "x", "7,0", "0,0", "codepage = 1252"});
  run = zeltest::RunZel({.dir = dir.path(), .words = {"LESSON"}, .keys = ""});
  EXPECT_EQ(run.Row(1), "Åα¿óÑΓ");
  EXPECT_NE(run.stderr_text.find("zel: vemoli2.INI: unknown code page \"1252\""), std::string::npos)
      << run.stderr_text;
}

TEST(CodePages, EncodedLessonsKeepTheBytesOfTheirCodePage) {
  zeltest::TempDir dir;
  zeltest::WriteFile(dir / "SOURCE.TXT", "Привет\n.PAU\n");
  std::string out;
  ASSERT_EQ(zeltest::RunCommand({ZELTOOL_BINARY, "--codepage=866", "encode", "--key=7", "SOURCE.TXT", "LESSON.ZEL"},
                                &out, dir.path()),
            0)
      << out;
  ASSERT_EQ(zeltest::RunCommand({ZELTOOL_BINARY, "decode", "LESSON.ZEL", "PLAIN.TXT"}, &out, dir.path()), 0) << out;
  EXPECT_EQ(zeltest::ReadFile(dir / "PLAIN.TXT"), "\x8F\xE0\xA8\xA2\xA5\xE2\r\n.PAU\r\n");
  zeltest::ZelRun run = zeltest::RunZel({.dir = dir.path(), .words = {"LESSON"}, .keys = "", .options = {"--codepage=866"}});
  EXPECT_EQ(run.Row(1), "Привет");
}

TEST(CodePages, BadCodePageOptionIsRefused) {
  zeltest::TempDir dir;
  zeltest::ZelRun run = zeltest::RunZel({.dir = dir.path(), .words = {"LESSON"}, .keys = "", .options = {"--codepage=1252"}});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderr_text.find("bad --codepage \"1252\""), std::string::npos) << run.stderr_text;
}

}  // namespace
}  // namespace pc
