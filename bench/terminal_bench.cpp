// What the terminal frontend writes for the walking animation of the demo course: the
// lesson runs in the process on a virtual clock, and every frame the console presents
// goes through the terminal painter as it would to a terminal. Reported per frame
// beside a whole redraw of the same screen:
//   build/terminal_bench
// Goals: a frame of the walk costs at most a tenth of a whole redraw in symbols, half of
// one in sixel images.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/display_image.h"
#include "console/frontends/headless.h"
#include "console/frontends/terminal_paint.h"
#include "runner/control/startup.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Draws every frame through a painter and counts the bytes; the headless frontend
// does the waiting.
class MeasuringFrontend final : public pc::Frontend {
 public:
  MeasuringFrontend(pc::VirtualClock& clock, pc::TerminalLook look, int rows, int cols)
      : headless_(clock, {}), painter_(std::move(look)) {
    painter_.SetTerminalSize(rows, cols, 10, 20);
  }
  std::string_view name() const override { return "measuring"; }
  void Present(pc::Console& console) override {
    std::string out;
    if (console.video().mode().graphics()) {
      const pc::RgbImage picture = pc::RenderDisplay(console);
      const pc::GraphicsPicture graphics{picture, console.screen(), console.video().mode(),
                                         console.video().ColorRgb(0)};
      out = painter_.Update(graphics);
      if (!out.empty() && frames_ > 0) {
        // A whole redraw of the same screen, for comparison.
        pc::TerminalPainter fresh = painter_;
        fresh.Invalidate();
        whole_bytes_ += static_cast<double>(fresh.Update(graphics).size());
      }
    }
    if (out.empty()) return;
    if (frames_++ > 0) {  // the first frame draws the whole screen
      frame_bytes_ += static_cast<double>(out.size());
      largest_ = std::max(largest_, out.size());
    }
  }
  pc::WaitResult WaitForInput(pc::Console& console, const pc::WaitRequest& request,
                              std::optional<double> deadline_s) override {
    Present(console);
    return headless_.WaitForInput(console, request, deadline_s);
  }

  int frames_ = 0;
  double frame_bytes_ = 0;
  double whole_bytes_ = 0;
  std::size_t largest_ = 0;

 private:
  pc::HeadlessFrontend headless_;
  pc::TerminalPainter painter_;
};

// The demo's drawing and walk in a folder of their own.
fs::path WalkFolder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("terminal-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "WALK" + std::to_string(i) + ".IMG";
      fs::copy_file(fs::path(ZEL_SOURCE_DIR) / "examples" / "demo" / name, d / name,
                    fs::copy_options::overwrite_existing);
    }
    std::ofstream(d / "WALK.ZEL", std::ios::binary)
        << ".SCR 9\r\n.CIR CENTER=(320,120) RADIUS=80 COLOR=14\r\n.PAI CENTER=(320,120) COLOR=1 BOUND=14\r\n"
           ".LIN (20,251)-(620,251)\r\n.LOA WALK1,WALK2,WALK3,WALK4\r\n"
           ".ANI (40,230)-(560,230) STEPX=8 PAUSE=1\r\n";
    return d;
  }();
  return dir;
}

void BM_WalkingAnimation(benchmark::State& state, pc::PictureKind pictures, int rows, int cols) {
  const fs::path old_dir = fs::current_path();
  fs::current_path(WalkFolder());
  MeasuringFrontend* measured = nullptr;
  for (auto _ : state) {
    auto clock = std::make_unique<pc::VirtualClock>(2026, 12, 20, 9 * 3600.0);
    auto frontend = std::make_unique<MeasuringFrontend>(*clock, pc::TerminalLook{.depth = pc::ColorDepth::TrueColor,
                                                                                  .pictures = pictures},
                                                        rows, cols);
    measured = frontend.get();
    pc::Console console(std::move(clock), std::move(frontend));
    zel::Platform platform(console, zel::DriveMap{}, zel::Charset::Auto);
    zel::RunnerState runner(console, platform);
    runner.CommandTail = "WALK";
    try {
      zel::RunStartup(runner);
    } catch (const zel::ProgramExit&) {
    } catch (const pc::InputExhausted&) {
    }
    const double frames = std::max(measured->frames_ - 1, 1);
    state.counters["frames"] = frames;
    state.counters["bytes_per_frame"] = measured->frame_bytes_ / frames;
    state.counters["largest_frame"] = static_cast<double>(measured->largest_);
    state.counters["whole_redraw"] = measured->whole_bytes_ / frames;
    const double ratio = measured->frame_bytes_ / std::max(measured->whole_bytes_, 1.0);
    state.counters["ratio"] = ratio;
    char label[80];
    std::snprintf(label, sizeof label, "frame / whole redraw %.3f (goal %s)", ratio,
                  pictures == pc::PictureKind::Symbols ? "<= 0.1" : "<= 0.5");
    state.SetLabel(label);
  }
  fs::current_path(old_dir);
}

BENCHMARK_CAPTURE(BM_WalkingAnimation, symbols_80x25, pc::PictureKind::Symbols, 25, 80)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkingAnimation, symbols_80x24, pc::PictureKind::Symbols, 24, 80)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkingAnimation, symbols_200x60, pc::PictureKind::Symbols, 60, 200)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkingAnimation, sixel_80x25, pc::PictureKind::Sixel, 25, 80)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
