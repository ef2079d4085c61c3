// Image files of ".GET" and ".LOA", read and then drawn by ".PUT" on a graphics screen.
#include <cstdint>
#include <cstdlib>

#include "fuzz_harness.h"
#include "runner/core/failure.h"
#include "runner/core/script_text.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/graphics/images.h"
#include "runner/text/inline_markup.h"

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
    s.CurrentLine = line;
    s.CommandWord = zel::CommandWordOf(s.CurrentLine);
    try {
      zel::DispatchGraphicsCommand(s);
    } catch (const zel::RunFailure&) {
    }
  }
  return 0;
}
