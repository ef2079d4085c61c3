// Image files of ".GET" and ".LOA", read and then drawn by ".PUT" on a graphics screen.
#include <cstdint>
#include <cstdlib>

#include "fuzz_harness.h"
#include "runner/graphics/images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelfuzz::FreshFolder();
  zelfuzz::WriteFile("BAD.IMG", std::string(reinterpret_cast<const char*>(data), size));
  zelfuzz::Runner runner;
  zel::RunnerState& s = runner.state();
  zel::ImageBlock target(1, 0);
  try {
    zel::ReadImageFile(s, "BAD.IMG", target);
    if (target.empty()) std::abort();
  } catch (const zel::RunFailure&) {
  }
  for (const char* line : {".SCR 9", ".GET BAD", ".PUT 10,10", ".PUT 639,349", ".PUT 0,0"}) {
    zelfuzz::RunGraphicsLine(s, line);
  }
  return 0;
}
