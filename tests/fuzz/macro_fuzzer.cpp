// The two string languages a lesson hands the console: music strings (".PLA", sounds
// of questions) and figures of the graphics macro language (".DRA"). The first byte
// picks the language and, for figures, the graphics mode.
#include <cstdint>
#include <string>

#include "console/music.h"
#include "fuzz_harness.h"

using zelfuzz::RunGraphicsLine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    pc::MusicState state;
    std::string error;
    (void)pc::ParseMusic(text, state, error);
    return 0;
  }
  static const char* const kModes[] = {".SCR 1", ".SCR 2", ".SCR 9", ".SCR 13"};
  zelfuzz::Runner runner;
  zel::RunnerState& s = runner.state();
  RunGraphicsLine(s, kModes[(data[0] >> 1) & 3]);
  RunGraphicsLine(s, ".DRA (*" + text + "*)");
  return 0;
}
