// Key scripts as --keys and --keys-file give them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  const pc::KeyScriptParse parsed = pc::ParseKeyScript(script);
  // A refused script ends here, so the checks below apply only to events the parser accepted.
  if (!parsed.error.empty()) return 0;
  for (const pc::ScriptEvent& event : parsed.events) {
    const bool key = event.kind == pc::ScriptEvent::Kind::Key || event.kind == pc::ScriptEvent::Kind::AheadKey;
    if (key && event.key.empty()) std::abort();
    // Written as a negated >= so that NaN is caught too, which a plain test for less than zero
    // would let through.
    if (event.kind == pc::ScriptEvent::Kind::Pause && !(event.seconds >= 0)) std::abort();
  }
  return 0;
}
