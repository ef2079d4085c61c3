// The runner's reading of scripts, in process: jumps to a label far down the script
// buffer, and a used file of a million lines read through, with and without
// continuation lines. bench/run.sh runs it and prints the figures beside their goals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "console/clock.h"
#include "console/console.h"
#include "console/frontends/headless.h"
#include "runner/script/lesson_loader.h"
#include "runner/state/runner_state.h"
#include "runner/interpreter/command_dispatch.h"
#include "runner/platform/platform.h"

namespace {

namespace fs = std::filesystem;

// A headless runner, as zel makes one.
struct Runner {
  Runner() {
    auto clock = std::make_unique<pc::VirtualClock>(2026, 12, 20, 9 * 3600.0);
    auto frontend = std::make_unique<pc::HeadlessFrontend>(*clock, std::vector<pc::ScriptEvent>{});
    console = std::make_unique<pc::Console>(std::move(clock), std::move(frontend));
    platform = std::make_unique<zel::Platform>(*console, zel::DriveMap{}, zel::Charset::Auto);
    state = std::make_unique<zel::RunnerState>(*console, *platform);
  }
  std::unique_ptr<pc::Console> console;
  std::unique_ptr<zel::Platform> platform;
  std::unique_ptr<zel::RunnerState> state;
};

// 100 000 jumps back to line 1 and down to a label 1000 lines below it, the work of
// "@GOBACK" (the search from line 1) without the rest of the interpreter loop.
void BM_Jumps100000(benchmark::State& bench) {
  Runner runner;
  zel::RunnerState& s = *runner.state;
  for (int n = 1; n <= 1000; ++n) s.ScriptBuffer[static_cast<std::size_t>(n)] = "Text line " + std::to_string(n);
  s.ScriptBuffer[1001] = "@LAB:TARGET";
  s.ScriptBuffer[1002] = "@GOBACK:TARGET";
  s.LineCount = s.LastLine = 1002;
  for (auto _ : bench) {
    for (int i = 0; i < 100000; ++i) {
      s.LineCursor = 1;
      s.TargetLabel = "TARGET";
      zel::SearchLabel(s);
    }
    if (s.LineCursor != 1002) bench.SkipWithError("the label was not found");
  }
}

// The used files are made in BENCH_DIR (bench/run.sh's scratch folder), else here.
fs::path ScratchFile(const char* name) {
  const char* dir = std::getenv("BENCH_DIR");
  return fs::path(dir ? dir : ".") / name;
}

// A used file of a million lines read through, line by line as the interpreter takes
// them; with `joined` each line but every thousandth ends in "&", so that the file is a
// thousand lines of a thousand parts each.
void UsedFile(benchmark::State& bench, const char* name, bool joined) {
  const fs::path path = ScratchFile(name);
  if (!fs::exists(path)) {
    std::ofstream out(path, std::ios::binary);
    for (int n = 1; n <= 1000000; ++n) {
      out << "Line " << n << " of the used file" << (joined && n % 1000 != 0 ? " &" : "") << "\r\n";
    }
  }
  Runner runner;
  zel::RunnerState& s = *runner.state;
  std::int64_t lines = 0;
  for (auto _ : bench) {
    s.used_file = s.platform.OpenText(path.string());
    while (!zel::UsedFileAtEnd(s)) {
      zel::ReadUsedFileLine(s);
      benchmark::DoNotOptimize(s.CurrentLine.data());
      ++lines;
    }
  }
  bench.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_Jumps100000)->Name("jumps_100000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UsedFile, plain, "USED1M.TXT", false)->Name("used_file_1m/plain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UsedFile, joined, "JOINED1M.TXT", true)->Name("used_file_1m/joined")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
