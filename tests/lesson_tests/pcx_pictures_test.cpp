// ".PCX" in lessons: zel runs the picture program zelpcx with the exact command line,
// and the picture is on the display that zel's PNG dump shows when the lesson waits.
// The pictures are made by netpbm's ppmtopcx and checked against pcxtoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pnm_images.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

std::uint32_t Stripes(int x, int y) { return static_cast<std::uint32_t>(x / 3 + y / 2 + x * y / 50); }

struct PictureCase {
  const char* name;
  std::vector<std::string> lesson;  // lines before the final pause
  int colors;                       // of the picture
  int picture_width;
  int picture_height;
  std::string trace;  // expected, whole
  int screen_width;   // of the display the picture ends on
  int screen_height;
  int x;  // where the last picture was drawn
  int y;
};

const PictureCase kCases[] = {
    {"mode_1_cga_four_colours",
     {".SCR 1", ".PCX PIC 10,20"},
     4, 100, 60,
     "mode 1\nrun ZELPCX PIC.PCX  0, 10, 20\n",
     320, 200, 10, 20},
    {"mode_2_cga_two_colours_partly_below_the_screen",
     {".SCR 2", ".PCX pic.pcx 300,170"},
     2, 200, 50,
     "mode 2\nrun ZELPCX PIC.PCX  1, 300, 170\n",
     640, 200, 300, 170},
    {"mode_9_ega_larger_than_the_screen",
     {".SCR 9", ".PCX PIC 0,20"},
     16, 700, 400,
     "mode 9\nrun ZELPCX PIC.PCX  5, 0, 20\n",
     640, 350, 0, 20},
    // In mode 12 the type of the last ".PCX" goes to zelpcx, which switches to its mode.
    {"mode_12_passes_the_last_type",
     {".SCR 9", ".PCX PIC 600,300", ".SCR 12", ".PCX PIC -5,20"},
     16, 120, 80,
     "mode 9\nrun ZELPCX PIC.PCX  5, 600, 300\nmode 12\nrun ZELPCX PIC.PCX  5,-5, 20\nmode 9\n",
     640, 350, -5, 20},
};

// `count` colours of a picture, none of them alike.
std::vector<std::uint32_t> Colors(int count) {
  std::vector<std::uint32_t> colors;
  for (int i = 0; i < count; ++i) {
    colors.push_back(static_cast<std::uint32_t>((i * 0x3D + 0x10) % 256) << 16 |
                     static_cast<std::uint32_t>((i * 0x71) % 256) << 8 | static_cast<std::uint32_t>(i * 0x1F % 256));
  }
  return colors;
}

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PcxInLesson : public ::testing::TestWithParam<PictureCase> {};

ZelInvocation PictureRun(const TempDir& dir, const std::vector<std::string>& lines) {
  WriteDosLines(dir / "LESSON.ZEL", lines);
  ZelInvocation inv;
  inv.dir = dir.path();
  inv.words = {"LESSON"};
  inv.keys = "";
  inv.options = {"--png-out=" + (dir / "display.png").string()};
  inv.path_prepend = {fs::path(ZELPCX_BINARY).parent_path()};
  return inv;
}

TEST_P(PcxInLesson, RunsZelpcxAndThePictureIsOnTheDisplay) {
  ASSERT_TRUE(NetpbmAvailable()) << "netpbm is not installed (scripts/install-deps.sh)";
  const PictureCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(MakePcxWithNetpbm(MakePicture(c.picture_width, c.picture_height, Colors(c.colors), Stripes), "",
                                dir / "pic.pcx"));
  const std::optional<RgbPicture> reference = DecodeWithNetpbm(dir / "pic.pcx");
  ASSERT_TRUE(reference);

  std::vector<std::string> lines = c.lesson;
  lines.push_back(".PAU");
  const ZelRun run = RunZel(PictureRun(dir, lines));
  EXPECT_EQ(run.status, 3) << run.stderr_text;  // stopped at the pause, the dumps written
  EXPECT_EQ(run.trace, c.trace);

  const std::optional<RgbPicture> display = ReadPngWithNetpbm(dir / "display.png");
  ASSERT_TRUE(display);
  ASSERT_EQ(display->width, c.screen_width);
  ASSERT_EQ(display->height, c.screen_height);
  // The part of the picture that falls on the screen.
  const int from_x = std::max(0, -c.x);
  const int from_y = std::max(0, -c.y);
  const int width = std::min(c.picture_width, c.screen_width - c.x) - from_x;
  const int height = std::min(c.picture_height, c.screen_height - c.y) - from_y;
  EXPECT_TRUE(Crop(*display, c.x + from_x, c.y + from_y, width, height) ==
              Crop(*reference, from_x, from_y, width, height));
}

INSTANTIATE_TEST_SUITE_P(Modes, PcxInLesson, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// zelpcx finds the picture with zel's drive map, in a folder that is not the current
// one, while the traced command line stays the lesson's.
TEST(PcxInLesson, ADriveMappedByZelReachesThePictureProgram) {
  ASSERT_TRUE(NetpbmAvailable()) << "netpbm is not installed (scripts/install-deps.sh)";
  TempDir dir;
  fs::create_directory(dir / "DISK");
  ASSERT_TRUE(MakePcxWithNetpbm(MakePicture(64, 40, Colors(16), Stripes),
                                "", dir / "DISK" / "house.pcx"));
  const std::optional<RgbPicture> reference = DecodeWithNetpbm(dir / "DISK" / "house.pcx");
  ASSERT_TRUE(reference);
  ZelInvocation inv = PictureRun(dir, {".SCR 9", ".PCX D:\\HOUSE 8,20", ".PAU"});
  inv.options.push_back("--drive=D:" + (dir / "DISK").string());
  const ZelRun run = RunZel(inv);
  EXPECT_EQ(run.status, 3) << run.stderr_text;
  EXPECT_EQ(run.trace, "mode 9\nrun ZELPCX D:\\HOUSE.PCX  5, 8, 20\n");
  const std::optional<RgbPicture> display = ReadPngWithNetpbm(dir / "display.png");
  ASSERT_TRUE(display);
  EXPECT_TRUE(Crop(*display, 8, 20, 64, 40) == Crop(*reference, 0, 0, 64, 40));
}

TEST(PcxInTextMode, TheLineIsIgnored) {
  TempDir dir;
  WriteFile(dir / "PIC.PCX", std::string(128, '\0'));
  ZelInvocation inv = PictureRun(dir, {"Text before", ".PCX PIC 0,0", "Text after", ".PAU"});
  const ZelRun run = RunZel(inv);
  EXPECT_EQ(run.status, 3) << run.stderr_text;
  EXPECT_EQ(run.trace, "");
  EXPECT_EQ(run.Row(1), "Text before");
  EXPECT_EQ(run.Row(2), "Text after");
}

TEST(PcxInLessonFailures, AMissingPictureShowsNothingAndAMissingProgramIsReportedByTheShell) {
  TempDir dir;
  ZelInvocation inv = PictureRun(dir, {".SCR 9", "Before", ".PCX NOSUCH", "After", ".PAU"});
  ZelRun run = RunZel(inv);
  EXPECT_EQ(run.trace, "mode 9\nrun ZELPCX NOSUCH.PCX  5, 0, 0\n");
  EXPECT_EQ(run.Row(1), "Before");
  EXPECT_EQ(run.Row(2), "After");

  // Without zelpcx on the search path the one beside zel is found; a zel with none
  // beside it leaves the command interpreter to say so on the screen.
  inv.path_prepend.clear();
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  run = RunZel(inv);
  EXPECT_EQ(run.trace, "mode 9\nrun ZELPCX NOSUCH.PCX  5, 0, 0\n");
  EXPECT_EQ(run.screen.find("not found"), std::string::npos) << run.screen;
  TempDir alone;
  fs::copy_file(ZEL_BINARY, alone / "zel");
  inv.program = (alone / "zel").string();
  run = RunZel(inv);
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(run.trace, "mode 9\nrun ZELPCX NOSUCH.PCX  5, 0, 0\n");
  EXPECT_NE(run.screen.find("ZELPCX: not found"), std::string::npos) << run.screen;
}

// zelpcx started on its own reports what it could not show, as zel does.
TEST(ZelpcxOnItsOwn, FailuresReachStandardErrorAndTheExitStatus) {
  TempDir dir;
  // A picture of one pixel: the header, then one coded row of two bytes.
  std::string pcx(128, '\0');
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1, pcx[66] = 2;
  WriteFile(dir / "ONE.PCX", pcx + std::string(2, '\0'));
  WriteFile(dir / "TEXT.PCX", "not a picture");
  fs::create_directory(dir / "FOLDER.PCX");
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> options;
    int status;
    std::string stderr_text;
  };
  const Case cases[] = {
      {{"ONE", "5,", "0,", "0"}, {}, 0, ""},
      {{"NOPE", "5,", "0,", "0"}, {}, 4, "zelpcx: NOPE.PCX: not found\n"},
      {{"FOLDER", "5,", "0,", "0"}, {}, 4, "zelpcx: FOLDER.PCX: cannot read: Is a directory\n"},
      {{"TEXT", "5,", "0,", "0"}, {}, 4, "zelpcx: TEXT.PCX: not a PCX picture\n"},
      {{"ONE", "5"}, {}, 2, "zelpcx: nothing to show: the command tail is NAME TYPE, X, Y (see zelpcx --help)\n"},
      {{"ONE", "42,", "0,", "0"}, {}, 2, "zelpcx: display type 42 cannot be shown here\n"},
      {{"ONE", "5,", "0,", "0"}, {"--attrs-out=ONE.PCX/attrs"}, 7,
       "zelpcx: ONE.PCX/attrs: cannot write: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front() + " " + std::to_string(c.words.size()));
    ZelInvocation inv;
    inv.program = ZELPCX_BINARY;
    inv.dir = dir.path();
    inv.words = c.words;
    inv.options = c.options;
    const ZelRun run = RunZel(inv);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.stderr_text, c.stderr_text);
  }
  // Without a command tail: the usage, on standard output.
  ZelInvocation usage;
  usage.program = ZELPCX_BINARY;
  usage.dir = dir.path();
  const ZelRun run = RunZel(usage);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.stdout_text.starts_with("Usage: zelpcx")) << run.stdout_text;
}

}  // namespace
}  // namespace zeltest
