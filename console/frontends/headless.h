// The headless frontend: shows nothing, types from a key script and keeps a virtual
// clock that moves only while the program waits.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/key_script.h"

namespace pc {

class HeadlessFrontend final : public Frontend {
 public:
  // `clock` is the console's clock; it must outlive the frontend.
  HeadlessFrontend(VirtualClock& clock, std::vector<ScriptEvent> script);

  std::string_view name() const override { return "headless"; }
  void Present(Console&) override {}
  WaitResult WaitForInput(Console& console, const WaitRequest& request,
                          std::optional<double> deadline_s) override;

  // Puts the script's leading {AHEAD} keys into the keyboard buffer; called once when
  // the console is ready, and again after every key the script delivers.
  void TypeAhead(Console& console);
  bool script_has_clicks() const;

 private:
  // A wait with a descriptor: a started program runs. A wait that watches keys hands
  // over every key the script has left; with none left and no deadline it throws
  // InputExhausted, and the caller gives the program end of input and waits on with
  // Watch::Nothing. The descriptor is waited for in real time.
  WaitResult WaitForProgram(Console& console, const WaitRequest& request,
                            std::optional<double> deadline_s);

  VirtualClock& clock_;
  std::deque<ScriptEvent> script_;
  std::optional<double> next_arrival_s_;  // set by a {WAIT S} in front of the next key
};

}  // namespace pc
