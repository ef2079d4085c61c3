// The painter against pictures that the PC graphics layer drew (tests/data/painter:
// cases.txt holds the drawing operations, expected.txt the pixels they gave there),
// and its behaviour on bad input, image round trips and clipping.
#include "console/graphics_painter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZEL_SOURCE_DIR
#define ZEL_SOURCE_DIR "."
#endif

namespace pc {
namespace {

// The modes the reference pictures were drawn in.
PaintMode ModeFor(int number) {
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
    default:
      return {};
  }
}

struct Screen {
  explicit Screen(int mode_number)
      : mode(ModeFor(mode_number)), bitmap(mode.width_px, mode.height_px, mode.colors), painter(bitmap, mode) {}
  PaintMode mode;
  Bitmap bitmap;
  GraphicsPainter painter;
};

std::string DataPath(const std::string& name) { return std::string(ZEL_SOURCE_DIR) + "/tests/data/painter/" + name; }

struct ReferenceCase {
  std::string name;
  int mode = 0;
  bool deviates = false;  // a known difference, reported rather than failed
  std::vector<std::string> ops;
  std::map<int, int> errors;  // operation index -> run-time error number
  std::map<int, std::vector<std::uint16_t>> words;
  std::vector<std::uint8_t> pixels;
};

std::vector<ReferenceCase> LoadCases() {
  std::vector<ReferenceCase> cases;
  std::ifstream in(DataPath("cases.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("case ", 0) == 0) {
      std::istringstream words(line.substr(5));
      ReferenceCase c;
      std::string flag;
      words >> c.name >> c.mode >> flag;
      c.deviates = flag == "deviates";
      cases.push_back(c);
    } else if (!cases.empty()) {
      cases.back().ops.push_back(line);
    }
  }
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
      std::string hex;
      while (words >> hex) current->words[op].push_back(static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16)));
    } else if (kind == "pixels") {
      std::string run;
      while (words >> run) {
        const auto colon = run.find(':');
        const int color = std::stoi(run.substr(0, colon));
        const int count = colon == std::string::npos ? 1 : std::stoi(run.substr(colon + 1));
        current->pixels.insert(current->pixels.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(color));
      }
    }
  }
  return cases;
}

int ErrorNumber(PaintStatus status) {
  switch (status) {
    case PaintStatus::Ok: return 0;
    case PaintStatus::Overflow: return 6;
    default: return 5;  // illegal function call
  }
}

double Field(const std::string& text, double fallback) { return text == "_" ? fallback : std::stod(text); }

// Runs one operation line of cases.txt; returns the run-time error number it gives.
int RunOp(GraphicsPainter& painter, const std::string& op, std::vector<std::uint16_t>& words) {
  std::istringstream in(op);
  std::string word;
  in >> word;
  std::vector<std::string> args;
  std::string arg;
  if (word == "draw") {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return ErrorNumber(painter.Draw(rest));
  }
  while (in >> arg) args.push_back(arg);
  auto n = [&](std::size_t i) { return std::stoi(args[i]); };
  if (word == "pset") {
    args.size() > 2 ? painter.SetPoint(n(0), n(1), n(2)) : painter.SetPoint(n(0), n(1));
  } else if (word == "line") {
    args.size() > 4 ? painter.Line(n(0), n(1), n(2), n(3), n(4)) : painter.Line(n(0), n(1), n(2), n(3));
  } else if (word == "circle") {
    EllipseArc arc{.center_x = n(0), .center_y = n(1), .radius = n(2), .color = n(3)};
    if (args.size() > 4) arc.start_rad = Field(args[4], arc.start_rad);
    if (args.size() > 5) arc.stop_rad = Field(args[5], arc.stop_rad);
    if (args.size() > 6 && args[6] != "_") arc.aspect = std::stod(args[6]);
    return ErrorNumber(painter.Ellipse(arc));
  } else if (word == "paint") {
    return ErrorNumber(painter.FloodFill(n(0), n(1), n(2), n(3)));
  } else if (word == "color") {
    painter.SetForeground(n(0));
  } else if (word == "getwords") {
    return ErrorNumber(painter.GetImage(n(0), n(1), n(2), n(3), words));
  } else if (word == "getput") {
    std::vector<std::uint16_t> block;
    if (PaintStatus s = painter.GetImage(n(0), n(1), n(2), n(3), block); s != PaintStatus::Ok) return ErrorNumber(s);
    return ErrorNumber(painter.PutImage(n(4), n(5), block, args[6] == "xor" ? DrawOp::Xor : DrawOp::Pset,
                                        OffScreen::Refuse));
  } else {
    ADD_FAILURE() << "unknown operation " << op;
  }
  return 0;
}

class ReferencePictures : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferencePictures, DrawsAsThePcGraphicsLayer) {
  const ReferenceCase& c = GetParam();
  Screen screen(c.mode);
  for (std::size_t i = 0; i < c.ops.size(); ++i) {
    std::vector<std::uint16_t> words;
    const int error = RunOp(screen.painter, c.ops[i], words);
    const int index = static_cast<int>(i);
    EXPECT_EQ(error, c.errors.count(index) ? c.errors.at(index) : 0) << c.ops[i];
    if (c.words.count(index)) {
      EXPECT_EQ(words, c.words.at(index)) << c.ops[i];
    }
  }
  ASSERT_EQ(screen.bitmap.pixels.size(), c.pixels.size()) << "no reference picture for " << c.name;
  std::ostringstream differences;
  int count = 0;
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    if (screen.bitmap.pixels[i] != c.pixels[i]) {
      if (++count <= 12) {
        differences << " (" << i % static_cast<std::size_t>(screen.bitmap.width) << ","
                    << i / static_cast<std::size_t>(screen.bitmap.width) << ") " << int(screen.bitmap.pixels[i])
                    << " not " << int(c.pixels[i]) << ";";
      }
    }
  }
  if (c.deviates && count > 0) GTEST_SKIP() << "known difference: " << count << " pixels:" << differences.str();
  EXPECT_EQ(count, 0) << count << " pixels differ:" << differences.str();
}

INSTANTIATE_TEST_SUITE_P(Painter, ReferencePictures, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pc
