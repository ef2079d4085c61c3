// The painter against pictures that the PC graphics layer drew (tests/data/painter:
// cases.txt holds the drawing operations, expected.txt the pixels they gave there),
// and its behaviour on bad input, image round trips and clipping.
#include "console/painter/graphics_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZEL_SOURCE_DIR
// With this fallback the data paths are relative, so the test has to run from the root of the
// source tree.
#define ZEL_SOURCE_DIR "."
#endif

namespace pc {
namespace {

// The modes the reference pictures were drawn in.
PaintMode ModeFor(int number) {
  // In each listed mode the colour count is 2 to the power of bits_per_pixel, for example 2 bits
  // and 4 colours in mode 1. Keep the two in step when adding a mode.
  switch (number) {
    case 1:
      return {.width_px = 320, .height_px = 200, .colors = 4, .layout = PixelLayout::Packed,
              .bits_per_pixel = 2, .pixel_aspect = ScreenPixelAspect(320, 200), .default_foreground = 3};
    case 2:
      return {.width_px = 640, .height_px = 200, .colors = 2, .layout = PixelLayout::Packed,
              .bits_per_pixel = 1, .pixel_aspect = ScreenPixelAspect(640, 200), .default_foreground = 1};
    case 7:
      return {.width_px = 320, .height_px = 200, .colors = 16, .layout = PixelLayout::Planar,
              .bits_per_pixel = 4, .pixel_aspect = ScreenPixelAspect(320, 200), .default_foreground = 15};
    case 8:
      return {.width_px = 640, .height_px = 200, .colors = 16, .layout = PixelLayout::Planar,
              .bits_per_pixel = 4, .pixel_aspect = ScreenPixelAspect(640, 200), .default_foreground = 15};
    case 9:
      return {.width_px = 640, .height_px = 350, .colors = 16, .layout = PixelLayout::Planar,
              .bits_per_pixel = 4, .pixel_aspect = ScreenPixelAspect(640, 350), .default_foreground = 15};
    case 12:
      return {.width_px = 640, .height_px = 480, .colors = 16, .layout = PixelLayout::Planar,
              .bits_per_pixel = 4, .pixel_aspect = ScreenPixelAspect(640, 480), .default_foreground = 15};
    case 13:
      return {.width_px = 320, .height_px = 200, .colors = 256, .layout = PixelLayout::Packed,
              .bits_per_pixel = 8, .pixel_aspect = ScreenPixelAspect(320, 200), .default_foreground = 15};
    // A mode number in cases.txt needs an entry above. Any other number yields a PaintMode with no
    // size or layout set here.
    default:
      return {};
  }
}

// A blank picture with a painter on it. The tests draw through painter and then read the result
// straight from bitmap.
struct Screen {
  explicit Screen(int mode_number)
      : mode(ModeFor(mode_number)), bitmap(mode.width_px, mode.height_px, mode.colors), painter(bitmap, mode) {}
  // The order of these members matters: they are initialised in this order, bitmap takes its size
  // from mode, and painter is built on both.
  PaintMode mode;
  Bitmap bitmap;
  GraphicsPainter painter;
};

std::string DataPath(const std::string& name) { return std::string(ZEL_SOURCE_DIR) + "/tests/data/painter/" + name; }

// One picture of the reference set, joined from both data files: name, mode and ops come from
// cases.txt, the rest from expected.txt. Operation indexes count from 0 within the case.
struct ReferenceCase {
  std::string name;
  int mode = 0;
  std::vector<std::string> ops;
  std::map<int, int> errors;  // operation index -> run-time error number
  // Operation index -> the block, header words included, that GetImage must return there.
  std::map<int, std::vector<std::uint16_t>> words;
  // One colour number per pixel, row after row from the top left.
  std::vector<std::uint8_t> pixels;
};

// Reads the operations first, then attaches the expected results by case name. A case without an
// entry in expected.txt keeps an empty pixels vector, which the size check in the test reports.
std::vector<ReferenceCase> LoadCases() {
  std::vector<ReferenceCase> cases;
  std::ifstream in(DataPath("cases.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The search is limited to position 0, so this matches a line that begins with "case " and not
    // one that has it further on.
    if (line.rfind("case ", 0) == 0) {
      std::istringstream words(line.substr(5));
      ReferenceCase c;
      words >> c.name >> c.mode;
      cases.push_back(c);
    } else if (!cases.empty()) {
      cases.back().ops.push_back(line);
    }
  }
  // The map holds pointers into cases, so it is filled after the last push_back; a later one could
  // move the elements and leave the pointers dangling.
  std::map<std::string, ReferenceCase*> by_name;
  for (auto& c : cases) by_name[c.name] = &c;
  std::ifstream expected(DataPath("expected.txt"));
  ReferenceCase* current = nullptr;
  while (std::getline(expected, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "case") {
      std::string name;
      words >> name;
      // For a name that cases.txt does not have, current becomes null and the lines up to the next
      // "case" are skipped.
      current = by_name.count(name) ? by_name[name] : nullptr;
    } else if (current == nullptr) {
      continue;
    } else if (kind == "error") {
      int op = 0, number = 0;
      words >> op >> number;
      current->errors[op] = number;
    } else if (kind == "words") {
      int op = 0;
      words >> op;
      // The values are hexadecimal: 50 is read as 80, the width in bits of ten 8-bit pixels.
      std::string hex;
      while (words >> hex) current->words[op].push_back(static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16)));
    } else if (kind == "pixels") {
      std::string run;
      while (words >> run) {
        // A run is COLOR:COUNT, or just COLOR for one pixel: "3:5 7" adds five pixels of 3 and one
        // of 7. Runs are appended, so a picture may span several "pixels" lines.
        const auto colon = run.find(':');
        const int color = std::stoi(run.substr(0, colon));
        const int count = colon == std::string::npos ? 1 : std::stoi(run.substr(colon + 1));
        current->pixels.insert(current->pixels.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(color));
      }
    }
  }
  return cases;
}

// BadArgument and OffScreen both become 5, so the reference cases cannot tell them apart; the
// hand-written tests below compare the PaintStatus itself.
int ErrorNumber(PaintStatus status) {
  switch (status) {
    case PaintStatus::Ok: return 0;
    case PaintStatus::Overflow: return 6;
    default: return 5;  // illegal function call
  }
}

// A field of a case line, or the fallback for "_"; BASIC holds it as a single-precision
// number.
double Field(const std::string& text, double fallback) {
  // The narrowing to float is deliberate: 3.1 becomes about 3.0999999, and the painter must work
  // from that rounded value to hit the same pixels.
  return text == "_" ? fallback : static_cast<float>(std::stod(text));
}

// Runs one operation line of cases.txt; returns the run-time error number it gives.
int RunOp(GraphicsPainter& painter, const std::string& op, std::vector<std::uint16_t>& words) {
  std::istringstream in(op);
  std::string word;
  in >> word;
  std::vector<std::string> args;
  std::string arg;
  // A figure string contains blanks itself, so it is taken as the whole rest of the line, less the
  // one blank after "draw", and not split into fields.
  if (word == "draw") {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return ErrorNumber(painter.Draw(rest));
  }
  while (in >> arg) args.push_back(arg);
  // Nothing checks the index here: a line has to carry every field its operation reads, and the
  // branches test args.size() for the optional ones.
  auto n = [&](std::size_t i) { return std::stoi(args[i]); };
  if (word == "pset") {
    // Without a colour field the shorter call is made, so the painter picks the colour. Points,
    // lines and "color" have no status to return and count as error 0.
    args.size() > 2 ? painter.SetPoint(n(0), n(1), n(2)) : painter.SetPoint(n(0), n(1));
  } else if (word == "line") {
    args.size() > 4 ? painter.Line(n(0), n(1), n(2), n(3), n(4)) : painter.Line(n(0), n(1), n(2), n(3));
  } else if (word == "circle") {
    EllipseArc arc{.center_x = n(0), .center_y = n(1), .radius = n(2), .color = n(3)};
    // The current value serves as fallback, so "_" keeps the default angle of EllipseArc.
    if (args.size() > 4) arc.start_rad = Field(args[4], arc.start_rad);
    if (args.size() > 5) arc.stop_rad = Field(args[5], arc.stop_rad);
    // "_" has to leave aspect unset rather than store a number, so it is tested before Field and
    // the 1.0 is never used.
    if (args.size() > 6 && args[6] != "_") arc.aspect = Field(args[6], 1.0);
    return ErrorNumber(painter.Ellipse(arc));
  } else if (word == "paint") {
    return ErrorNumber(painter.FloodFill(n(0), n(1), n(2), n(3)));
  } else if (word == "color") {
    painter.SetForeground(n(0));
  } else if (word == "getwords") {
    return ErrorNumber(painter.GetImage(n(0), n(1), n(2), n(3), words));
  } else if (word == "getput") {
    std::vector<std::uint16_t> block;
    // When the get fails, its error is the result of the whole operation and nothing is put.
    if (PaintStatus s = painter.GetImage(n(0), n(1), n(2), n(3), block); s != PaintStatus::Ok) return ErrorNumber(s);
    // Any word other than "xor" means Pset. With Refuse, a block that does not fit the screen
    // gives error 5 instead of being clipped.
    return ErrorNumber(painter.PutImage(n(4), n(5), block, args[6] == "xor" ? DrawOp::Xor : DrawOp::Pset,
                                        OffScreen::Refuse));
  } else {
    // This marks the test as failed, yet the run goes on with the next operation.
    ADD_FAILURE() << "unknown operation " << op;
  }
  return 0;
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

class ReferencePictures : public ::testing::TestWithParam<ReferenceCase> {};

// The operations of a case share one screen, so position, colour and figure state pass from each
// to the next, and the picture is compared once at the end.
TEST_P(ReferencePictures, DrawsAsThePcGraphicsLayer) {
  const ReferenceCase& c = GetParam();
  Screen screen(c.mode);
  for (std::size_t i = 0; i < c.ops.size(); ++i) {
    std::vector<std::uint16_t> words;
    const int error = RunOp(screen.painter, c.ops[i], words);
    const int index = static_cast<int>(i);
    // An operation that expected.txt does not list must succeed, that is, give 0.
    EXPECT_EQ(error, c.errors.count(index) ? c.errors.at(index) : 0) << c.ops[i];
    if (c.words.count(index)) {
      EXPECT_EQ(words, c.words.at(index)) << c.ops[i];
    }
  }
  // This has to stop the test, because the loop below indexes both vectors with the same i.
  ASSERT_EQ(screen.bitmap.pixels.size(), c.pixels.size()) << "no reference picture for " << c.name;
  std::ostringstream differences;
  int count = 0;
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    if (screen.bitmap.pixels[i] != c.pixels[i]) {
      // All differences are counted but the first 12 are listed, which keeps the message of a
      // badly wrong picture readable. With a width of 320, index 645 is shown as (5,2).
      if (++count <= 12) {
        differences << " (" << i % static_cast<std::size_t>(screen.bitmap.width) << ","
                    << i / static_cast<std::size_t>(screen.bitmap.width) << ") " << int(screen.bitmap.pixels[i])
                    << " not " << int(c.pixels[i]) << ";";
      }
    }
  }
  EXPECT_EQ(count, 0) << count << " pixels differ:" << differences.str();
}

// The case names become test names, so in cases.txt they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Painter, ReferencePictures, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

// Bad figure strings report a status, draw what came before the fault and never hang.
TEST(GraphicsPainterMacro, BadStringsReportAStatus) {
  struct Case {
    const char* macro;
    PaintStatus status;
  };
  // Many entries sit on either side of a limit: S0 and S256 fail while S255 passes, TA-361 fails
  // and TA-360 passes, P10000 fails and P9999 passes, A4 fails and A3 passes.
  const Case cases[] = {
      {"R10 Z", PaintStatus::BadArgument},         {"X", PaintStatus::BadArgument},
      {"U=", PaintStatus::BadArgument},            {"A4", PaintStatus::BadArgument},
      {"TA-361", PaintStatus::BadArgument},        {"S0", PaintStatus::BadArgument},
      {"S256", PaintStatus::BadArgument},          {"C100000", PaintStatus::BadArgument},
      {"C-100000", PaintStatus::BadArgument},      {"C32768 C-1 C-99999 C99999", PaintStatus::Ok},
      {"P10000,0", PaintStatus::BadArgument},      {"P0,10000", PaintStatus::BadArgument},
      {"P9999,9999", PaintStatus::Ok},             {"P-1,0", PaintStatus::BadArgument},
      {"M10", PaintStatus::BadArgument},           {"M10,", PaintStatus::BadArgument},
      {"P1", PaintStatus::BadArgument},            {"M99999,1", PaintStatus::BadArgument},
      {"U99999999999999999999", PaintStatus::Overflow},
      {"C99999999", PaintStatus::BadArgument},
      {"far", PaintStatus::Overflow},  // replaced below by a figure that runs off far
      {"", PaintStatus::Ok},
      {";; ;", PaintStatus::Ok},
      {"BM-9999,-9999 M9999,9999 TA-360 S255 E32767 A3 H32767", PaintStatus::Ok},
  };
  // The moves add up, since none returns to its start. One move of 32767 at scale 255 is accepted
  // in the table's last row; 600 in a row must end in Overflow.
  std::string far = "S255";
  for (int i = 0; i < 600; ++i) far += " U32767";
  for (const Case& c : cases) {
    // A new screen for each string keeps the scale, angle and position of one from affecting the
    // next.
    Screen screen(1);
    const std::string macro = std::string(c.macro) == "far" ? far : c.macro;
    EXPECT_EQ(screen.painter.Draw(macro), c.status) << macro.substr(0, 60);
  }
  Screen screen(1);
  ASSERT_EQ(screen.painter.Draw("BM10,10 R5 Q D5"), PaintStatus::BadArgument);
  EXPECT_EQ(screen.bitmap.At(15, 10), 3) << "the move before the fault is drawn";
  EXPECT_EQ(screen.bitmap.At(15, 12), 0) << "nothing after it";
}

// C, S, A and TA carry over from one figure to the next; a point sets the colour.
TEST(GraphicsPainterMacro, StateCarriesOverBetweenFigures) {
  Screen screen(7);
  ASSERT_EQ(screen.painter.Draw("C4 S8 A1"), PaintStatus::Ok);
  ASSERT_EQ(screen.painter.Draw("BM100,100 U5"), PaintStatus::Ok);
  // S8 doubles U5 to ten units. Turned sideways at 320 x 200 on a 4:3 screen they cover 10 * 6 / 5
  // = 12 pixels, and 100 - 12 = 88.
  EXPECT_EQ(screen.painter.x(), 88) << "ten units up, turned a quarter to the left";
  EXPECT_EQ(screen.bitmap.At(90, 100), 4);
  screen.painter.SetPoint(5, 5);
  // S8 is still in force, so R3 runs six pixels from 5 to 11 and covers x = 10. At the normal
  // scale it would stop at 8.
  ASSERT_EQ(screen.painter.Draw("A0 R3"), PaintStatus::Ok);
  EXPECT_EQ(screen.bitmap.At(10, 5), 15) << "after a point the figure draws in the foreground";
}

// A full screen to fill (of one colour, of the border colour, of a checkerboard) ends
// at once and paints what it should.
TEST(GraphicsPainterFill, FullScreensNeverHang) {
  for (int mode : {9, 12, 13}) {
    Screen screen(mode);
    screen.painter.Clear(3);
    // Paint colour 3 on a screen that is all 3, with a border colour that occurs nowhere: painted
    // pixels look like unpainted ones, so a fill that judged by colour alone might not end.
    ASSERT_EQ(screen.painter.FloodFill(10, 10, 3, 5), PaintStatus::Ok);
    EXPECT_EQ(std::count(screen.bitmap.pixels.begin(), screen.bitmap.pixels.end(), 3),
              static_cast<std::ptrdiff_t>(screen.bitmap.pixels.size()));
    ASSERT_EQ(screen.painter.FloodFill(10, 10, 1, 3), PaintStatus::Ok);
    EXPECT_EQ(screen.bitmap.At(0, 0), 3) << "a start on the border paints nothing";
    for (int y = 0; y < screen.bitmap.height; ++y) {
      // Pixels with an even x + y get 0, the others the border colour 2, so each 0 touches its own
      // kind at corners only. (2,0) staying 0 shows that a fill does not pass diagonally.
      for (int x = 0; x < screen.bitmap.width; ++x) screen.bitmap.Set(x, y, (x + y) % 2 ? 2 : 0);
    }
    ASSERT_EQ(screen.painter.FloodFill(0, 0, 7, 2), PaintStatus::Ok);
    EXPECT_EQ(screen.bitmap.At(1, 0), 2);
    EXPECT_EQ(screen.bitmap.At(0, 0), 7) << "a lone pixel between borders is its own area";
    EXPECT_EQ(screen.bitmap.At(2, 0), 0);
    // A start outside the screen is not an error.
    EXPECT_EQ(screen.painter.FloodFill(-1, 5, 7, 2), PaintStatus::Ok);
    EXPECT_EQ(screen.painter.FloodFill(5, 100000, 7, 2), PaintStatus::Ok);
  }
}

// Getting a block and putting it twice by exclusive-or at one place leaves the screen
// as it was, in every layout; a block read back is the block that was put.
TEST(GraphicsPainterImage, GetPutRoundTrips) {
  // These modes cover 2, 1, 4 and 8 bits a pixel, in both the packed and the planar layout.
  for (int mode : {1, 2, 9, 13}) {
    Screen screen(mode);
    for (int i = 0; i < 40; ++i) {
      screen.painter.Ellipse({.center_x = 30 + i * 3, .center_y = 40, .radius = 5 + i, .color = i});
    }
    const std::vector<std::uint8_t> before = screen.bitmap.pixels;
    std::vector<std::uint16_t> block;
    // The block is 43 x 54 pixels. A width of 43 is no multiple of 8, so in the 1-bit and 2-bit
    // modes its rows end inside a byte.
    ASSERT_EQ(screen.painter.GetImage(3, 7, 45, 60, block), PaintStatus::Ok);
    for (int turn = 0; turn < 2; ++turn) {
      ASSERT_EQ(screen.painter.PutImage(100, 20, block, DrawOp::Xor), PaintStatus::Ok);
    }
    EXPECT_EQ(screen.bitmap.pixels, before) << "mode " << mode;
    ASSERT_EQ(screen.painter.PutImage(200, 100, block, DrawOp::Pset), PaintStatus::Ok);
    std::vector<std::uint16_t> again;
    // The corners are given in reverse, bottom right first, so this also checks that GetImage puts
    // them in order. 200 + 42 and 100 + 53 give the same 43 x 54 area.
    ASSERT_EQ(screen.painter.GetImage(242, 153, 200, 100, again), PaintStatus::Ok);
    EXPECT_EQ(again, block) << "mode " << mode;
  }
}

// A block partly off the screen draws the part on it, or nothing when refused; a
// short or odd block is rejected without reading past its end.
TEST(GraphicsPainterImage, ClipsAndRejectsBadBlocks) {
  Screen screen(13);
  std::vector<std::uint16_t> block;
  screen.painter.Line(0, 0, 9, 0, 200);
  screen.painter.Line(0, 1, 9, 1, 100);
  ASSERT_EQ(screen.painter.GetImage(0, 0, 9, 1, block), PaintStatus::Ok);
  EXPECT_EQ(block[0], 80) << "eight bits a pixel";
  // Five columns and both rows fit on the screen. The pixels there are 0, so exclusive-or leaves
  // the block's own colours.
  ASSERT_EQ(screen.painter.PutImage(315, 198, block, DrawOp::Xor), PaintStatus::Ok);
  EXPECT_EQ(screen.bitmap.At(319, 199), 100);
  EXPECT_EQ(screen.bitmap.At(315, 198), 200);
  // The first five columns and the first row fall off, so (0..4, 0) receives the right half of the
  // block's second row, colour 100.
  ASSERT_EQ(screen.painter.PutImage(-5, -1, block, DrawOp::Pset), PaintStatus::Ok);
  EXPECT_EQ(screen.bitmap.At(4, 0), 100);
  EXPECT_EQ(screen.bitmap.At(5, 0), 200) << "the rest of the first row is not touched";
  const std::vector<std::uint8_t> before = screen.bitmap.pixels;
  EXPECT_EQ(screen.painter.PutImage(-5, 50, block, DrawOp::Xor, OffScreen::Refuse), PaintStatus::OffScreen);
  EXPECT_EQ(screen.painter.PutImage(50, 199, block, DrawOp::Xor, OffScreen::Refuse), PaintStatus::OffScreen);
  EXPECT_EQ(screen.painter.PutImage(100000, -100000, block, DrawOp::Xor), PaintStatus::Ok);
  // The header promises 80 bits by 2 rows, which is 20 bytes or ten words of data, and one word
  // follows.
  const std::vector<std::uint16_t> short_block = {80, 2, 0x1234};
  EXPECT_EQ(screen.painter.PutImage(10, 10, short_block, DrawOp::Xor), PaintStatus::BadArgument);
  const std::vector<std::uint16_t> no_size = {80};
  EXPECT_EQ(screen.painter.PutImage(10, 10, no_size, DrawOp::Xor), PaintStatus::BadArgument);
  // 65535 bits by 65535 rows would need over 500 million bytes, so the size must be checked
  // against the block before any pixel is read.
  const std::vector<std::uint16_t> huge = {0xFFFF, 0xFFFF, 0, 0};
  EXPECT_EQ(screen.painter.PutImage(10, 10, huge, DrawOp::Xor), PaintStatus::BadArgument);
  EXPECT_EQ(screen.bitmap.pixels, before);
  // Column 320 is one past the last. Unlike PutImage, GetImage refuses such an area instead of
  // clipping it.
  EXPECT_EQ(screen.painter.GetImage(0, 0, 320, 10, block), PaintStatus::BadArgument);
}

// Arguments the graphics layer rejects, and extremes that must stay quick.
TEST(GraphicsPainterShapes, RejectsBadArgumentsAndSurvivesExtremes) {
  Screen screen(9);
  EXPECT_EQ(screen.painter.Ellipse({.radius = -1}), PaintStatus::BadArgument);
  // Angles may reach a full turn either way, about 6.283, so 6.3 and -7 are just outside.
  EXPECT_EQ(screen.painter.Ellipse({.radius = 10, .start_rad = 6.3}), PaintStatus::BadArgument);
  EXPECT_EQ(screen.painter.Ellipse({.radius = 10, .stop_rad = -7}), PaintStatus::BadArgument);
  // A radius beyond 32767, the largest signed 16-bit number, is an overflow and not a bad
  // argument; the next call takes 32767 itself.
  EXPECT_EQ(screen.painter.Ellipse({.radius = 40000}), PaintStatus::Overflow);
  EXPECT_EQ(screen.painter.Ellipse({.center_x = 320, .center_y = 175, .radius = 32767, .color = 2}), PaintStatus::Ok);
  EXPECT_EQ(screen.painter.Ellipse({.center_x = 320, .center_y = 175, .radius = 30, .color = 3, .aspect = 0.0}),
            PaintStatus::Ok);
  EXPECT_EQ(screen.bitmap.At(350, 175), 3) << "a flat ellipse is a line";
  EXPECT_EQ(screen.painter.Ellipse({.center_x = 20, .center_y = 20, .radius = 0, .color = 4}), PaintStatus::Ok);
  EXPECT_EQ(screen.bitmap.At(20, 20), 4);
  // The ends lie 4000000000 apart, more than a 32-bit int holds, and stepping through each point
  // would take far too long. The position afterwards is the end as given, not the clipped one.
  screen.painter.Line(-2000000000, -2000000000, 2000000000, 2000000000, 5);
  EXPECT_EQ(screen.painter.x(), 2000000000);
  screen.painter.SetPoint(700, 400);
  EXPECT_EQ(screen.painter.x(), 700) << "a point off the screen still moves the position";
}
}  // namespace
}  // namespace pc
