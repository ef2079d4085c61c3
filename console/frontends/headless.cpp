#include "console/frontends/headless.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace pc {

HeadlessFrontend::HeadlessFrontend(VirtualClock& clock, std::vector<ScriptEvent> script)
    : clock_(clock), script_(script.begin(), script.end()) {}

void HeadlessFrontend::TypeAhead(Console& console) {
  while (!script_.empty() && script_.front().kind == ScriptEvent::Kind::AheadKey) {
    console.keyboard().Push(script_.front().key);
    script_.pop_front();
  }
}

bool HeadlessFrontend::script_has_clicks() const {
  return std::any_of(script_.begin(), script_.end(), [](const ScriptEvent& e) {
    return e.kind == ScriptEvent::Kind::LeftClick || e.kind == ScriptEvent::Kind::RightClick;
  });
}

WaitResult HeadlessFrontend::WaitForInput(Console& console, const WaitRequest& request,
                                          std::optional<double> deadline_s) {
  if (request.fd >= 0) return WaitForProgram(console, request, deadline_s);
  if (request.watch == Watch::Nothing) {
    if (deadline_s) clock_.AdvanceTo(*deadline_s);
    return WaitResult::TimedOut;
  }
  for (;;) {
    TypeAhead(console);
    if (!console.keyboard().empty()) return WaitResult::KeyReady;
    if (script_.empty()) {
      if (deadline_s) {
        clock_.AdvanceTo(*deadline_s);
        return WaitResult::TimedOut;
      }
      throw InputExhausted(std::string(request.what));
    }
    ScriptEvent& next = script_.front();
    if (next.kind == ScriptEvent::Kind::Pause) {
      next_arrival_s_ = clock_.now_s() + next.seconds;
      script_.pop_front();
      continue;
    }
    const bool click = next.kind == ScriptEvent::Kind::LeftClick ||
                       next.kind == ScriptEvent::Kind::RightClick;
    if (click && request.watch != Watch::KeysAndMouse) {
      // A click reaches only a wait that watches the mouse.
      script_.pop_front();
      continue;
    }
    const double arrival_s = std::max(clock_.now_s(), next_arrival_s_.value_or(0.0));
    if (deadline_s && *deadline_s < arrival_s) {
      clock_.AdvanceTo(*deadline_s);
      return WaitResult::TimedOut;
    }
    clock_.AdvanceTo(arrival_s);
    next_arrival_s_.reset();
    if (click) {
      console.PushClick(next.kind == ScriptEvent::Kind::LeftClick ? MouseButton::Left
                                                                  : MouseButton::Right);
      script_.pop_front();
      return WaitResult::Click;
    }
    console.keyboard().Push(next.key);
    script_.pop_front();
    TypeAhead(console);
    return WaitResult::KeyReady;
  }
}

WaitResult HeadlessFrontend::WaitForProgram(Console& console, const WaitRequest& request,
                                            std::optional<double> deadline_s) {
  // A started program runs in real time, on the real clock, and the script's keys go to
  // it at once: all that are left, since nothing tells how many the program will read.
  // Pauses and clicks mean nothing to a program's terminal.
  if (request.watch != Watch::Nothing) {
    while (request.script_keys == ScriptKeys::ToProgram && !script_.empty()) {
      const ScriptEvent& next = script_.front();
      if (next.kind == ScriptEvent::Kind::Key || next.kind == ScriptEvent::Kind::AheadKey) {
        console.keyboard().Push(next.key);
      }
      script_.pop_front();
    }
    next_arrival_s_.reset();
    if (!console.keyboard().empty()) return WaitResult::KeyReady;
    // The program waits for keys the script does not have: the caller gives it end of
    // input and waits on without watching keys.
    if (!deadline_s) throw InputExhausted(std::string(request.what));
  }
  int timeout_ms = -1;
  if (deadline_s) {
    timeout_ms = static_cast<int>(std::ceil(std::max(0.0, *deadline_s - clock_.now_s()) * 1000));
  }
  pollfd pfd{request.fd, POLLIN, 0};
  int n;
  do {
    n = poll(&pfd, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  // A descriptor that has hung up or failed is ready too: reading it says so.
  if (n != 0) return WaitResult::FdReady;
  if (deadline_s) clock_.AdvanceTo(*deadline_s);
  return WaitResult::TimedOut;
}

}  // namespace pc
