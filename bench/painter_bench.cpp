// Drawing speed of the graphics painter, each beside a plain memset of the same bitmap
// measured in the same run, so that the ratios hold on any machine:
//   build/painter_bench
// Targets: a full-screen flood fill in mode 9 within 500 x the memset and no slower than
// a plain C scan-line fill of the same screen, a screen clear within 20 x the memset.
// bench/painter.sh prints the ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <string>

#include "console/painter/graphics_painter.h"

namespace {

struct BenchMode {
  const char* name;
  pc::PaintMode mode;
};

pc::PaintMode Mode9() {
  return {.width_px = 640, .height_px = 350, .colors = 16, .layout = pc::PixelLayout::Planar,
          .bits_per_pixel = 4, .pixel_aspect = pc::ScreenPixelAspect(640, 350), .default_foreground = 15};
}
pc::PaintMode Mode12() {
  return {.width_px = 640, .height_px = 480, .colors = 16, .layout = pc::PixelLayout::Planar,
          .bits_per_pixel = 4, .pixel_aspect = pc::ScreenPixelAspect(640, 480), .default_foreground = 15};
}
pc::PaintMode Mode13() {
  return {.width_px = 320, .height_px = 200, .colors = 256, .layout = pc::PixelLayout::Packed,
          .bits_per_pixel = 8, .pixel_aspect = pc::ScreenPixelAspect(320, 200), .default_foreground = 15};
}

template <pc::PaintMode (*ModeOf)()>
void BM_Memset(benchmark::State& state) {
  const pc::PaintMode mode = ModeOf();
  pc::Bitmap bitmap(mode.width_px, mode.height_px, mode.colors);
  int color = 0;
  for (auto _ : state) {
    std::memset(bitmap.pixels.data(), ++color & 15, bitmap.pixels.size());
    benchmark::DoNotOptimize(bitmap.pixels.data());
    benchmark::ClobberMemory();
  }
}

template <pc::PaintMode (*ModeOf)()>
void BM_FloodFillFullScreen(benchmark::State& state) {
  const pc::PaintMode mode = ModeOf();
  pc::Bitmap bitmap(mode.width_px, mode.height_px, mode.colors);
  pc::GraphicsPainter painter(bitmap, mode);
  int color = 1;
  for (auto _ : state) {
    color = color == 1 ? 2 : 1;
    painter.FloodFill(mode.width_px / 2, mode.height_px / 2, color, 15);
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
}

// A plain C scan-line fill of the same screen, the common textbook form: a stack of
// seeds, each span grown pixel by pixel to the border and painted, the rows above and
// below searched pixel by pixel; a pixel in the fill colour counts as done, so it needs
// no map of what it has painted.
void PlainScanlineFill(std::uint8_t* pixels, int width, int height, int x, int y, std::uint8_t fill,
                       std::uint8_t border) {
  struct Seed {
    int x, y;
  };
  static Seed stack[1 << 16];
  int top = 0;
  stack[top++] = {x, y};
  while (top > 0) {
    const Seed s = stack[--top];
    std::uint8_t* row = pixels + s.y * width;
    if (row[s.x] == border || row[s.x] == fill) continue;
    int left = s.x;
    while (left > 0 && row[left - 1] != border && row[left - 1] != fill) --left;
    int right = s.x;
    while (right + 1 < width && row[right + 1] != border && row[right + 1] != fill) ++right;
    for (int i = left; i <= right; ++i) row[i] = fill;
    for (int ny = s.y - 1; ny <= s.y + 1; ny += 2) {
      if (ny < 0 || ny >= height) continue;
      const std::uint8_t* next = pixels + ny * width;
      for (int i = left; i <= right; ++i) {
        if (next[i] != border && next[i] != fill && (i == left || next[i - 1] == border || next[i - 1] == fill) &&
            top < (1 << 16)) {
          stack[top++] = {i, ny};
        }
      }
    }
  }
}

template <pc::PaintMode (*ModeOf)()>
void BM_PlainScanlineFill(benchmark::State& state) {
  const pc::PaintMode mode = ModeOf();
  pc::Bitmap bitmap(mode.width_px, mode.height_px, mode.colors);
  std::uint8_t color = 1;
  for (auto _ : state) {
    color = color == 1 ? 2 : 1;
    PlainScanlineFill(bitmap.pixels.data(), mode.width_px, mode.height_px, mode.width_px / 2,
                      mode.height_px / 2, color, 15);
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
}

void BM_Clear(benchmark::State& state) {
  const pc::PaintMode mode = Mode9();
  pc::Bitmap bitmap(mode.width_px, mode.height_px, mode.colors);
  pc::GraphicsPainter painter(bitmap, mode);
  int color = 0;
  for (auto _ : state) {
    painter.Clear(++color & 15);
    benchmark::DoNotOptimize(bitmap.pixels.data());
    benchmark::ClobberMemory();
  }
}

void BM_Circles1000(benchmark::State& state) {
  const pc::PaintMode mode = Mode9();
  pc::Bitmap bitmap(mode.width_px, mode.height_px, mode.colors);
  pc::GraphicsPainter painter(bitmap, mode);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      painter.Ellipse({.center_x = 320, .center_y = 175, .radius = 10 + i % 160, .color = i});
    }
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
}

void BM_Lines1000(benchmark::State& state) {
  const pc::PaintMode mode = Mode9();
  pc::Bitmap bitmap(mode.width_px, mode.height_px, mode.colors);
  pc::GraphicsPainter painter(bitmap, mode);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) painter.Line(i % 640, 0, 639 - i % 640, 349, i);
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
}

void BM_Macro10000Moves(benchmark::State& state) {
  const pc::PaintMode mode = Mode9();
  pc::Bitmap bitmap(mode.width_px, mode.height_px, mode.colors);
  pc::GraphicsPainter painter(bitmap, mode);
  std::ostringstream text;
  text << "BM100,100 C14";
  const char* moves[] = {" R20", " D20", " L20", " U20", " E10", " F10", " G10", " H10", " M+3,-2", " TA30 U5 TA0"};
  for (int i = 0; i < 10000; ++i) text << moves[i % 10];
  const std::string macro = text.str();
  for (auto _ : state) {
    painter.SetPosition(320, 175);
    benchmark::DoNotOptimize(painter.Draw(macro));
  }
}

}  // namespace

BENCHMARK(BM_Memset<Mode9>)->Name("memset/mode9");
BENCHMARK(BM_FloodFillFullScreen<Mode9>)->Name("flood_fill_full_screen/mode9");
BENCHMARK(BM_PlainScanlineFill<Mode9>)->Name("plain_scanline_fill/mode9");
BENCHMARK(BM_Memset<Mode12>)->Name("memset/mode12");
BENCHMARK(BM_FloodFillFullScreen<Mode12>)->Name("flood_fill_full_screen/mode12");
BENCHMARK(BM_Memset<Mode13>)->Name("memset/mode13");
BENCHMARK(BM_FloodFillFullScreen<Mode13>)->Name("flood_fill_full_screen/mode13");
BENCHMARK(BM_Clear)->Name("clear/mode9");
BENCHMARK(BM_Circles1000)->Name("circles_1000/mode9");
BENCHMARK(BM_Lines1000)->Name("lines_1000/mode9");
BENCHMARK(BM_Macro10000Moves)->Name("macro_10000_moves/mode9");

BENCHMARK_MAIN();
