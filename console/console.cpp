#include "console/console.h"

#include <algorithm>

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
  if (!request.what.empty() && request.start == WaitStart::New && wait_observer_) {
    wait_observer_(request.what);
  }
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

namespace {
// The PC's background music buffer holds 32 notes (rests count as notes).
constexpr std::size_t kBackgroundQueueNotes = 32;
// The PC's beep: 800 Hz for a quarter of a second.
constexpr Tone kPcBeep{.freq_hz = 800, .sound_s = 0.25, .silence_s = 0};
}  // namespace

PlayResult Console::Play(std::string_view music) {
  std::string event = "play ";
  event += music;
  Trace(event);
  std::string error;
  std::optional<Music> parsed = ParseMusic(music, music_state_, error);
  if (!parsed) return PlayResult::BadString;
  Speaker* speaker = frontend_->speaker();
  if (parsed->mode == MusicMode::Foreground) {
    if (!background_ends_s_.empty()) Sleep(background_ends_s_.back() - clock_->now_s());
    background_ends_s_.clear();
    if (speaker) speaker->Sound(parsed->tones);
    Sleep(parsed->duration_s());
    return PlayResult::Ok;
  }
  for (const Tone& tone : parsed->tones) {
    while (!background_ends_s_.empty() && background_ends_s_.front() <= clock_->now_s()) {
      background_ends_s_.pop_front();
    }
    if (background_ends_s_.size() >= kBackgroundQueueNotes) {
      // Wait for the oldest note to end; it leaves the queue even when the wait ends a
      // hair early, so that this never spins.
      Sleep(background_ends_s_.front() - clock_->now_s());
      background_ends_s_.pop_front();
    }
    const double start_s = background_ends_s_.empty()
                               ? clock_->now_s()
                               : std::max(clock_->now_s(), background_ends_s_.back());
    background_ends_s_.push_back(start_s + tone.duration_s());
    if (speaker) speaker->Sound({&tone, 1});
  }
  return PlayResult::Ok;
}

void Console::Beep() {
  Trace("beep");
  Speaker* speaker = frontend_->speaker();
  if (speaker && speaker->Beep(kPcBeep) == SpeakerStatus::Sounding) return;
  frontend_->Beep();
}

void Console::Trace(std::string_view event) {
  if (trace_) trace_(event);
}

}  // namespace pc
