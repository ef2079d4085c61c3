// zeltool image: pictures to image files of each mode and back, the nearest palette
// colour, and the files and arguments it refuses.
#include <gtest/gtest.h>

#include "runner/core/failure.h"
#include "runner/core/script_text.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/graphics/images.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

// Drives the converter as a child process and the runner inside the test, both in the fixture's
// directory. A file that `Tool` writes can thus be loaded straight away by `Run`, which shows that
// the two agree on the format.
class ImageTool : public RunnerFixture {
 protected:
  void SetUp() override { Boot(); }
  int Tool(const std::vector<std::string>& words) {
    std::vector<std::string> argv{ZELTOOL_BINARY, "image"};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunCommand(argv, nullptr, dir().path());
  }
  // A PPM picture: the left half yellow, the right half blue.
  void WritePicture(const std::string& name, int width, int height) {
    // Each half takes whole columns by integer division, so a width of 21 gives 10 yellow columns
    // and 11 blue ones.
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y) {
      // The explicit length of 3 is needed for the blue pixel: its first bytes are zero, and a
      // string built from the bare literal would end before them.
      for (int x = 0; x < width; ++x) data += x < width / 2 ? std::string("\xff\xff\x55", 3) : std::string("\x00\x00\xaa", 3);
    }
    WriteFile(dir() / name, data);
  }
  void Run(const std::string& line) {
    state().CurrentLine = line;
    // The dispatcher is called directly, so the line is upcased and its command word set here
    // first.
    zel::UpcaseOutsideLiteral(state().CurrentLine);
    state().CommandWord = zel::CommandWordOf(state().CurrentLine);
    zel::DispatchGraphicsCommand(state());
  }
};

TEST_F(ImageTool, PictureBecomesAnImageThatLessonsPlace) {
  struct Case {
    int mode;
    int left;   // the colour of the yellow half
    int right;  // of the blue half
  } cases[] = {{9, 14, 1}, {12, 14, 1}, {13, 14, 1}, {7, 14, 1}, {2, 1, 0}};
  for (const Case& c : cases) {
    // A width of 21 is no multiple of 8, so the rows end inside a byte wherever pixels are packed
    // as bits.
    WritePicture("P.PPM", 21, 9);
    ASSERT_EQ(Tool({"to-img", "--mode=" + std::to_string(c.mode), "P.PPM", "P.IMG"}), 0) << c.mode;
    Run(".SCR " + std::to_string(c.mode));
    Run(".GET P");
    EXPECT_EQ(Row(1), "") << c.mode;
    EXPECT_EQ(state().graphics.ImageWidth, 21);
    EXPECT_EQ(state().graphics.ImageHeight, 9);
    Run(".PUT 30,40");
    const pc::Bitmap& pixels = console().bitmap();
    // Placed at 30,40, the picture covers columns 30 to 50 and rows 40 to 48. Yellow fills columns
    // 30 to 39, 50,48 is the last blue pixel, and column 51 must stay untouched.
    EXPECT_EQ(pixels.At(30, 40), c.left) << c.mode;
    EXPECT_EQ(pixels.At(50, 48), c.right) << c.mode;
    EXPECT_EQ(pixels.At(51, 48), 0) << c.mode;
    // Back to a picture and again to an image file: the same words.
    ASSERT_EQ(Tool({"to-png", "--mode=" + std::to_string(c.mode), "P.IMG", "P.PNG"}), 0) << c.mode;
    ASSERT_EQ(Tool({"to-img", "--mode=" + std::to_string(c.mode), "P.PNG", "Q.IMG"}), 0) << c.mode;
    EXPECT_EQ(ReadFile(dir() / "P.IMG"), ReadFile(dir() / "Q.IMG")) << c.mode;
  }
}

TEST_F(ImageTool, BadInputsAreRefused) {
  WritePicture("BIG.PPM", 640, 300);
  WriteFile(dir() / "NOT.PPM", "hello");
  // The header promises 10 * 10 * 3 = 300 bytes, and 3 follow.
  WriteFile(dir() / "SHORT.PPM", "P6\n10 10\n255\nabc");
  WriteFile(dir() / "HUGE.PPM", "P6\n100000 10\n255\n");
  WriteFile(dir() / "FAKE.PNG", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
  // The header of an image file gives the word count, the height and the width; this one announces
  // 10 words and holds 3.
  WriteFile(dir() / "SHORT.IMG", "10 8 8\r\n8,8,1\r\n");
  WriteFile(dir() / "WORDS.IMG", "3 8 8\r\n8,8,abc\r\n");
  WriteFile(dir() / "COUNT.IMG", "-4 8 8\r\n");
  WriteFile(dir() / "SIZE.IMG", "3 8 8\r\n64,8,0\r\n");
  struct Case {
    std::vector<std::string> words;
    // Status 1 means that a file could not be converted, 2 that the arguments were wrong. The rows
    // expecting 2 name a bad picture as well, so they also show that the arguments are judged
    // before the file.
    int status;
  } cases[] = {
      {{"to-img", "--mode=9", "BIG.PPM", "X.IMG"}, 1},  // more words than a file holds
      {{"to-img", "--mode=9", "NOT.PPM", "X.IMG"}, 1},
      {{"to-img", "--mode=9", "SHORT.PPM", "X.IMG"}, 1},
      {{"to-img", "--mode=9", "HUGE.PPM", "X.IMG"}, 1},
      {{"to-img", "--mode=9", "FAKE.PNG", "X.IMG"}, 1},
      {{"to-img", "--mode=9", "MISSING.PPM", "X.IMG"}, 1},
      {{"to-png", "--mode=9", "SHORT.IMG", "X.PNG"}, 1},
      {{"to-png", "--mode=9", "WORDS.IMG", "X.PNG"}, 1},
      {{"to-png", "--mode=9", "COUNT.IMG", "X.PNG"}, 1},
      {{"to-png", "--mode=9", "SIZE.IMG", "X.PNG"}, 1},
      {{"to-img", "--mode=5", "NOT.PPM", "X.IMG"}, 2},
      {{"to-img", "--mode=0", "NOT.PPM", "X.IMG"}, 2},
      {{"to-img", "--mode=x", "NOT.PPM", "X.IMG"}, 2},
      {{"to-img", "NOT.PPM", "X.IMG"}, 2},
      {{"to-jpg", "--mode=9", "NOT.PPM", "X.IMG"}, 2},
      {{"to-img", "--mode=9", "--fast", "NOT.PPM", "X.IMG"}, 2},
  };
  for (const Case& c : cases) {
    // The third word labels a failure, so a row needs at least three words.
    EXPECT_EQ(Tool(c.words), c.status) << c.words[2];
  }
  EXPECT_FALSE(std::filesystem::exists(dir() / "X.PNG"));
}

}  // namespace
}  // namespace zeltest
