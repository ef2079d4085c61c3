#include "console/console.h"

namespace pc {

Console::Console(std::unique_ptr<Clock> clock, std::unique_ptr<Frontend> frontend)
    : clock_(std::move(clock)), frontend_(std::move(frontend)) {}

Console::~Console() {
  if (frontend_) frontend_->Shutdown();
}

void Console::SelectTextMode(int width_cols) {
  if (mode_ != 0 || screen_.width_cols() != width_cols) {
    bool mode_changed = mode_ != 0;
    mode_ = 0;
    screen_.SetWidth(width_cols);
    if (mode_changed) Trace("mode 0");
  }
}

WaitResult Console::Wait(const WaitRequest& request) {
  if (!request.what.empty() && wait_observer_) wait_observer_(request.what);
  if (request.watch != Watch::Nothing && !keyboard_.empty()) return WaitResult::KeyReady;
  if (request.watch == Watch::KeysAndMouse && !clicks_.empty()) return WaitResult::Click;
  frontend_->Present(*this);
  std::optional<double> deadline;
  if (request.timeout_s) deadline = clock_->now_s() + *request.timeout_s;
  return frontend_->WaitForInput(*this, request, deadline);
}

void Console::Sleep(double duration_s) {
  if (duration_s <= 0) return;
  Wait({.what = {}, .watch = Watch::Nothing, .timeout_s = duration_s});
}

std::optional<std::string> Console::ReadKey() { return keyboard_.Pop(); }

std::optional<MouseButton> Console::TakeClick() {
  if (clicks_.empty()) return std::nullopt;
  MouseButton b = clicks_.front();
  clicks_.pop_front();
  return b;
}

void Console::Play(std::string_view music) {
  std::string event = "play ";
  event += music;
  Trace(event);
}

void Console::Beep() {
  Trace("beep");
  frontend_->Beep();
}

void Console::Trace(std::string_view event) {
  if (trace_) trace_(event);
}

}  // namespace pc
