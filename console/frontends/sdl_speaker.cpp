#include "console/frontends/sdl_speaker.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>

namespace pc {

namespace {

constexpr int kSampleRateHz = 44100;
// 512 samples are about 12 ms of sound per buffer, so a note starts within about
// 20 ms of the command that plays it.
constexpr Uint16 kBufferSamples = 512;
// A square wave at full scale is harsh; a fifth of it is loud enough.
constexpr std::int16_t kAmplitude = 6500;
// Longer than any music anyone will wait for, and far inside a 64-bit count.
constexpr double kMaxSegmentSamples = 1e15;

// The few library functions the speaker needs, taken from the library at first use.
struct SdlAudio {
  int (*InitSubSystem)(Uint32 flags) = nullptr;
  void (*QuitSubSystem)(Uint32 flags) = nullptr;
  SDL_bool (*SetHint)(const char* name, const char* value) = nullptr;
  SDL_AudioDeviceID (*OpenAudioDevice)(const char* device, int iscapture,
                                       const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                       int allowed_changes) = nullptr;
  void (*PauseAudioDevice)(SDL_AudioDeviceID dev, int pause_on) = nullptr;
  void (*CloseAudioDevice)(SDL_AudioDeviceID dev) = nullptr;
};

template <typename F>
bool Take(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

// Loads the library once per process; it stays loaded, since its threads and exit
// handlers may outlive any one speaker.
bool LoadSdlAudio(SdlAudio& sdl) {
  static void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  if (!Take(library, "SDL_InitSubSystem", sdl.InitSubSystem) ||
      !Take(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) ||
      !Take(library, "SDL_SetHint", sdl.SetHint) ||
      !Take(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) ||
      !Take(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) ||
      !Take(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice)) {
    return false;
  }
  return true;
}

// Sends standard error to /dev/null while it lives: the sound libraries under the audio
// library complain there when there is no sound card, which would write over the
// terminal frontend's screen.
class QuietStderr {
 public:
  QuietStderr() {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_fd_ >= 0) dup2(null_fd, STDERR_FILENO);
    close(null_fd);
  }
  ~QuietStderr() {
    if (saved_fd_ < 0) return;
    dup2(saved_fd_, STDERR_FILENO);
    close(saved_fd_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_fd_ = -1;
};

std::int64_t SamplesFor(double duration_s, int rate_hz) {
  const double samples = duration_s * rate_hz;
  if (!(samples > 0)) return 0;
  return static_cast<std::int64_t>(std::round(std::min(samples, kMaxSegmentSamples)));
}

// The speaker's wave: high for the first half of each period, low for the second.
class SquareWave {
 public:
  std::int16_t Next(double freq_hz, int rate_hz) {
    if (freq_hz <= 0) {
      phase_ = 0;  // each note starts at the beginning of a period
      return 0;
    }
    phase_ += freq_hz / rate_hz;
    phase_ -= std::floor(phase_);
    return phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
  }

 private:
  double phase_ = 0;
};

class SdlSpeaker final : public Speaker {
 public:
  ~SdlSpeaker() override {
    if (state_ != State::Open) return;
    sdl_.CloseAudioDevice(device_);  // returns when the callback has stopped
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
  }

  SpeakerStatus Sound(std::span<const Tone> tones) override {
    if (!Open()) return SpeakerStatus::Unavailable;
    std::lock_guard lock(mutex_);
    for (const Tone& tone : tones) {
      Queue(tone.freq_hz, tone.sound_s);
      Queue(0, tone.silence_s);
    }
    return SpeakerStatus::Sounding;
  }

  SpeakerStatus Beep(const Tone& tone) override {
    if (!Open()) return SpeakerStatus::Unavailable;
    std::lock_guard lock(mutex_);
    beep_freq_hz_ = tone.freq_hz;
    beep_samples_left_ = SamplesFor(tone.sound_s, rate_hz_);
    return SpeakerStatus::Sounding;
  }

 private:
  enum class State { NotOpened, Open, Failed };

  struct Segment {
    double freq_hz;  // 0 for silence
    std::int64_t samples_left;
  };

  bool Open() {
    if (state_ == State::Open) return true;
    if (state_ == State::Failed) return false;
    state_ = State::Failed;
    QuietStderr quiet;
    if (!LoadSdlAudio(sdl_)) return false;
    // The console's program owns SIGINT and SIGTERM; the audio library must not take them.
    sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl_.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kSampleRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SdlSpeaker::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: the library converts to what the device wants.
    device_ = sdl_.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      sdl_.QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    rate_hz_ = want.freq;
    state_ = State::Open;
    sdl_.PauseAudioDevice(device_, 0);
    return true;
  }

  // Called with the mutex held.
  void Queue(double freq_hz, double duration_s) {
    const std::int64_t samples = SamplesFor(duration_s, rate_hz_);
    if (samples > 0) segments_.push_back({freq_hz, samples});
  }

  static void Callback(void* self, Uint8* stream, int length_bytes) {
    static_cast<SdlSpeaker*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(length_bytes) / 2);
  }

  // Runs on the audio thread.
  void Fill(std::int16_t* out, std::size_t count) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
      while (!segments_.empty() && segments_.front().samples_left == 0) segments_.pop_front();
      double freq_hz = 0;
      if (!segments_.empty()) {
        freq_hz = segments_.front().freq_hz;
        --segments_.front().samples_left;
      }
      std::int16_t sample = music_wave_.Next(freq_hz, rate_hz_);
      if (beep_samples_left_ > 0) {
        sample = beep_wave_.Next(beep_freq_hz_, rate_hz_);
        --beep_samples_left_;
      }
      out[i] = sample;
    }
  }

  State state_ = State::NotOpened;
  SdlAudio sdl_;
  SDL_AudioDeviceID device_ = 0;
  int rate_hz_ = kSampleRateHz;

  std::mutex mutex_;  // guards what follows; the audio thread reads it
  std::deque<Segment> segments_;
  SquareWave music_wave_;
  SquareWave beep_wave_;
  double beep_freq_hz_ = 0;
  std::int64_t beep_samples_left_ = 0;
};

}  // namespace

std::unique_ptr<Speaker> MakeSdlSpeaker() { return std::make_unique<SdlSpeaker>(); }

}  // namespace pc
