// A whole run of zel in the process: the input is the lesson followed by its side files
// (a used or viewed file, a question bank's two files, an image file, ZELKEYS.DAT and
// vemoli2.INI), and a fixed key script answers, pauses and presses Esc.
#include "console/console.h"
#include "fuzz_harness.h"
#include "runner/control/startup.h"
#include "runner/core/failure.h"
#include "runner/core/run_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelfuzz::FreshFolder();
  static const char* const kNames[] = {"LESSON.ZEL", "USED.ZEL",    "BANK.QD3",  "BANK.QDR",
                                       "IMAGE.IMG",  "ZELKEYS.DAT", "vemoli2.INI"};
  constexpr std::size_t kParts = sizeof kNames / sizeof kNames[0];
  const std::vector<std::string> parts = zelfuzz::SplitParts(data, size, kParts);
  for (std::size_t i = 0; i < kParts; ++i) {
    if (i == 0 || !parts[i].empty()) zelfuzz::WriteFile(kNames[i], parts[i]);
  }
  zelfuzz::Runner runner("Paris{ENTER}42{ENTER}{F1}{DOWN}{ENTER}y{ENTER}{ESC}{ENTER}{WAIT 2}x{ENTER}{ENTER}");
  zel::RunnerState& s = runner.state();
  s.CommandTail = "LESSON";
  // What a generated lesson writes stays in the scratch folder.
  s.ConfineFiles = 1;
  // Loops of a lesson without any wait end after this many lines.
  s.pass_budget = 1000;
  try {
    zel::RunStartup(s);
  } catch (const zel::ProgramExit&) {
  } catch (const pc::InputExhausted&) {
  } catch (const zel::RunEnds&) {
  }
  return 0;
}
