// The picture decoder alone, in process, on the pictures bench/pcx_pictures.sh makes with
// ppmtopcx: PCX_BENCH_DIR names the folder holding P16.PCX (640 x 350, 16 colours in
// four planes), P256.PCX (640 x 480, 256 colours) and PW256.PCX (the same size, every
// pixel a run of its own).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcxview/pcx_decoder.h"

namespace {

std::vector<std::uint8_t> ReadPicture(const char* name) {
  const char* dir = std::getenv("PCX_BENCH_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Decode(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t> file = ReadPicture(name);
  pcx::DecodedPicture picture;
  if (pcx::DecodePicture(file, picture) != pcx::PcxStatus::Ok || picture.rows_complete != picture.height_px) {
    state.SkipWithError("the picture is missing or does not decode");
    return;
  }
  for (auto _ : state) {
    pcx::DecodePicture(file, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}

}  // namespace

BENCHMARK_CAPTURE(Decode, ega_640x350x16, "P16.PCX")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, vga_640x480x256, "P256.PCX")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, vga_640x480x256_worst, "PW256.PCX")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
