#include "console/music.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/frontends/headless.h"
#include "console/frontends/sdl_speaker.h"
#include "console/speaker.h"

namespace pc {
namespace {

Music ParseOk(std::string_view text, MusicState& state) {
  std::string error;
  std::optional<Music> music = ParseMusic(text, state, error);
  EXPECT_TRUE(music) << "\"" << text << "\": " << error;
  return music.value_or(Music{});
}

Music ParseOk(std::string_view text) {
  MusicState state;
  return ParseOk(text, state);
}

// ---- The language ----

TEST(MusicParse, TotalDurationsAtTheStartingSettings) {
  struct Case {
    const char* music;
    double duration_s;
  };
  const Case cases[] = {
      {"", 0},
      {"P1", 2.0},               // a whole note at 120 quarter notes a minute
      {"MFP1P1", 4.0},
      {"T240L8CDE", 0.375},
      {"C", 0.5},
      {"C D  E", 1.5},           // blanks between commands
      {"t 120 l 4 c", 0.5},      // lower case, blanks before numbers
      {"C8", 0.25},
      {"C.", 0.75},              // a dot adds half
      {"C..", 1.125},            // the second dot adds half of that again
      {"C8.", 0.375},
      {"P4.", 0.75},
      {"P4 ..", 1.125},
      {"N0", 0.5},
      {"N46.", 0.75},
      {"L16A", 0.125},
      {"A16B", 0.625},           // a length after a note holds for that note only
      {"T255L64C", 240.0 / (64 * 255)},
      {"T32P1", 7.5},
      {"MLCMSCMNC", 1.5},        // articulation splits a note, never lengthens it
      {"P0", 0.0},               // a pause of no length
      {"P0C", 0.5},
      {"T120;L8;CDE", 0.75},     // one ";" may close any command
      {"A;", 0.5},
      {"MB;A", 0.5},
      {"l64;a;b", 0.0625},
      {"C ; D", 1.0},
      // The runner's own sounds.
      {"mfo1a32p1p1", 4.0625},
      {"p2p2a64", 2.03125},
      {"o1a16", 0.125},
      {"MFp32", 0.0625},
      {"O1mfA8", 0.25},
      {"o1l16a", 0.125},
      {"o1c64", 0.03125},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ParseOk(c.music).duration_s(), c.duration_s, 1e-9) << c.music;
  }
}

TEST(MusicParse, PitchesFollowEqualTemperamentWithMiddleCStartingOctaveThree) {
  struct Case {
    const char* music;
    double freq_hz;
  };
  const Case cases[] = {
      {"N1", 32.703},   {"O0C", 32.703},  {"N37", 261.626}, {"O3C", 261.626},
      {"N46", 440.0},   {"O3A", 440.0},   {"A", 880.0},     {"O4C", 523.251},
      {"C#", 554.365},  {"C+", 554.365},  {"D-", 554.365},  {"B-", 932.328},
      {"N84", 3951.07}, {"O6B", 3951.07}, {"o1a", 110.0},   {"O2A", 220.0},
      {">A", 1760.0},   {"<<A", 220.0},   {"O6>A", 3520.0}, {"O0<<C", 32.703},
      {"N0", 0.0},      {"P8", 0.0},
  };
  for (const Case& c : cases) {
    const Music music = ParseOk(c.music);
    ASSERT_EQ(music.tones.size(), 1u) << c.music;
    EXPECT_NEAR(music.tones[0].freq_hz, c.freq_hz, 0.01) << c.music;
  }
}

TEST(MusicParse, ArticulationSplitsEachNoteIntoSoundAndSilence) {
  struct Case {
    const char* music;
    double sound_s;
  };
  const Case cases[] = {{"C", 0.4375}, {"MNC", 0.4375}, {"MLC", 0.5}, {"MSC", 0.375},
                        {"msP4", 0.0}, {"MLN0", 0.0}};
  for (const Case& c : cases) {
    const Music music = ParseOk(c.music);
    ASSERT_EQ(music.tones.size(), 1u) << c.music;
    EXPECT_NEAR(music.tones[0].sound_s, c.sound_s, 1e-9) << c.music;
    EXPECT_NEAR(music.tones[0].duration_s(), 0.5, 1e-9) << c.music;
  }
}

TEST(MusicParse, SettingsCarryOverFromOneStringToTheNext) {
  MusicState state;
  EXPECT_TRUE(ParseOk("T240", state).tones.empty());
  ParseOk("L8", state);
  EXPECT_NEAR(ParseOk("CDE", state).duration_s(), 0.375, 1e-9);

  ParseOk("O2 MS", state);
  const Music low = ParseOk("A", state);
  EXPECT_NEAR(low.tones[0].freq_hz, 220.0, 0.01);
  EXPECT_NEAR(low.tones[0].sound_s, 0.75 * 0.125, 1e-9);

  EXPECT_EQ(ParseOk("MB", state).mode, MusicMode::Background);
  EXPECT_EQ(ParseOk("C", state).mode, MusicMode::Background);
  EXPECT_EQ(ParseOk("MFC MB C MF", state).mode, MusicMode::Foreground);  // the last one holds
}

TEST(MusicParse, ABadStringFailsWholeAndLeavesTheSettingsAlone) {
  const char* bad[] = {
      "X",       "CX",     "O9",     "O",      "O-1",   "L0",     "L65",   "L",
      "T20",     "T256",   "T",      "N85",    "N",     "N-1",    "P66",   "P65",
      "P",       "MZ",     "M",      "A0",     "A65",   "E#",     "B+",    "C-",
      "F-",      "C##",    ".",      "#",      "C;;D",  "T99999", "O4294967300",
      "l64;;a;b", ";C",    ";",      "P0.",    "P-1",
      "L4 X",    "O5L16 X", "MBMLT200 Q", "P1...!",
  };
  for (const char* music : bad) {
    MusicState state;
    ParseOk("O2 L8 T200 MS", state);
    const MusicState before = state;
    std::string error;
    EXPECT_FALSE(ParseMusic(music, state, error)) << music;
    EXPECT_FALSE(error.empty()) << music;
    EXPECT_EQ(state.octave, before.octave) << music;
    EXPECT_EQ(state.length, before.length) << music;
    EXPECT_EQ(state.tempo_qpm, before.tempo_qpm) << music;
    EXPECT_EQ(state.articulation, before.articulation) << music;
    EXPECT_EQ(state.mode, before.mode) << music;
  }
}

TEST(MusicParse, ManyDotsNeverYieldAnEndlessNote) {
  MusicState state;
  std::string error;
  std::optional<Music> music = ParseMusic("C" + std::string(5000, '.'), state, error);
  EXPECT_FALSE(music);
  EXPECT_FALSE(error.empty());
}

// ---- The console's speaker ----

// Records what the console hands to the speaker, and when.
class RecordingSpeaker final : public Speaker {
 public:
  explicit RecordingSpeaker(const Clock& clock) : clock_(clock) {}
  SpeakerStatus Sound(std::span<const Tone> tones) override {
    for (const Tone& tone : tones) sounded.push_back({tone, clock_.now_s()});
    return status;
  }
  SpeakerStatus Beep(const Tone& tone) override {
    beeps.push_back(tone);
    return status;
  }

  struct Sounded {
    Tone tone;
    double at_s;
  };
  std::vector<Sounded> sounded;
  std::vector<Tone> beeps;
  SpeakerStatus status = SpeakerStatus::Sounding;

 private:
  const Clock& clock_;
};

// A frontend with a speaker, on the virtual clock: waits only let time pass.
class SpeakerFrontend final : public Frontend {
 public:
  explicit SpeakerFrontend(VirtualClock& clock) : clock_(clock), speaker_(clock) {}
  std::string_view name() const override { return "test"; }
  void Present(Console&) override {}
  WaitResult WaitForInput(Console&, const WaitRequest&, std::optional<double> deadline_s) override {
    if (deadline_s) clock_.AdvanceTo(*deadline_s);
    return WaitResult::TimedOut;
  }
  Speaker* speaker() override { return &speaker_; }
  void Beep() override { ++bells; }

  RecordingSpeaker& recording() { return speaker_; }
  int bells = 0;

 private:
  VirtualClock& clock_;
  RecordingSpeaker speaker_;
};

class ConsoleMusic : public ::testing::Test {
 protected:
  // The headless console, whose clock moves only while the program waits.
  ConsoleMusic() {
    auto clock = std::make_unique<VirtualClock>(2024, 3, 1, 8 * 3600.0);
    clock_ = clock.get();
    console_ = std::make_unique<Console>(
        std::move(clock), std::make_unique<HeadlessFrontend>(*clock_, std::vector<ScriptEvent>{}));
    console_->SetTraceSink([this](std::string_view line) { trace_.emplace_back(line); });
  }

  double elapsed_s() const { return clock_->now_s(); }

  VirtualClock* clock_ = nullptr;
  std::unique_ptr<Console> console_;
  std::vector<std::string> trace_;
};

TEST_F(ConsoleMusic, AForegroundStringTakesItsDurationOfVirtualTime) {
  EXPECT_EQ(console_->Play("P1"), PlayResult::Ok);
  EXPECT_NEAR(elapsed_s(), 2.0, 1e-9);
  EXPECT_EQ(console_->Play("MFP1P1"), PlayResult::Ok);
  EXPECT_NEAR(elapsed_s(), 6.0, 1e-9);
  console_->Play("T240");
  console_->Play("L8CDE");  // the tempo carried over
  EXPECT_NEAR(elapsed_s(), 6.375, 1e-9);
}

TEST_F(ConsoleMusic, BackgroundMusicTakesNoTimeUntilAForegroundStringWaitsForIt) {
  EXPECT_EQ(console_->Play("MBP1P1"), PlayResult::Ok);
  EXPECT_EQ(elapsed_s(), 0.0);
  console_->Play("P4");  // still background: MB carries over
  EXPECT_EQ(elapsed_s(), 0.0);
  console_->Sleep(1.0);
  console_->Play("MFP4");  // waits for the 3.5 s left, then plays its own 0.5 s
  EXPECT_NEAR(elapsed_s(), 5.0, 1e-9);
}

TEST_F(ConsoleMusic, BackgroundMusicThatHasEndedDoesNotDelayTheNextForegroundString) {
  console_->Play("MBP1");
  console_->Sleep(10.0);
  console_->Play("MFP4");
  EXPECT_NEAR(elapsed_s(), 10.5, 1e-9);
}

TEST_F(ConsoleMusic, AFullBackgroundQueueOf32NotesMakesPlayingWait) {
  // 40 quarter-note pauses: the first 32 fill the queue, each of the other 8 waits
  // for the oldest to end.
  std::string music = "MB";
  for (int i = 0; i < 40; ++i) music += "P4";
  console_->Play(music);
  EXPECT_NEAR(elapsed_s(), 8 * 0.5, 1e-9);
  console_->Play("MF");
  EXPECT_NEAR(elapsed_s(), 40 * 0.5, 1e-9);
}

TEST_F(ConsoleMusic, ABadStringTakesNoTimeAndChangesNoSetting) {
  EXPECT_EQ(console_->Play("T60 MB X"), PlayResult::BadString);
  EXPECT_EQ(console_->Play("O9"), PlayResult::BadString);
  EXPECT_EQ(elapsed_s(), 0.0);
  console_->Play("C");  // still foreground at tempo 120
  EXPECT_NEAR(elapsed_s(), 0.5, 1e-9);
}

TEST_F(ConsoleMusic, EveryStringIsTracedAsGivenAndABeepTakesNoTime) {
  console_->Play("MFP1P1");
  console_->Play("X");
  console_->Beep();
  console_->Play("");
  EXPECT_EQ(trace_, (std::vector<std::string>{"play MFP1P1", "play X", "beep", "play "}));
  EXPECT_NEAR(elapsed_s(), 4.0, 1e-9);
}

class ConsoleSpeaker : public ::testing::Test {
 protected:
  ConsoleSpeaker() {
    auto clock = std::make_unique<VirtualClock>(2024, 3, 1, 0.0);
    clock_ = clock.get();
    auto frontend = std::make_unique<SpeakerFrontend>(*clock_);
    frontend_ = frontend.get();
    console_ = std::make_unique<Console>(std::move(clock), std::move(frontend));
  }

  VirtualClock* clock_ = nullptr;
  SpeakerFrontend* frontend_ = nullptr;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleSpeaker, ForegroundTonesReachTheSpeakerBeforeTheirTimePasses) {
  console_->Play("MBP2");
  console_->Play("MF O3 A P8");
  const auto& sounded = frontend_->recording().sounded;
  ASSERT_EQ(sounded.size(), 3u);
  EXPECT_EQ(sounded[0].at_s, 0.0);
  EXPECT_NEAR(sounded[1].at_s, 1.0, 1e-9);  // after the background pause ended
  EXPECT_NEAR(sounded[1].tone.freq_hz, 440.0, 1e-6);
  EXPECT_NEAR(sounded[1].at_s, sounded[2].at_s, 1e-9);
  EXPECT_NEAR(clock_->now_s(), 1.0 + 0.5 + 0.25, 1e-9);
}

TEST_F(ConsoleSpeaker, BackgroundTonesReachTheSpeakerAsTheyEnterTheQueue) {
  std::string music = "MB";
  for (int i = 0; i < 33; ++i) music += "C";
  console_->Play(music);
  const auto& sounded = frontend_->recording().sounded;
  ASSERT_EQ(sounded.size(), 33u);
  EXPECT_EQ(sounded[31].at_s, 0.0);
  EXPECT_NEAR(sounded[32].at_s, 0.5, 1e-9);  // it had to wait for room
}

TEST_F(ConsoleSpeaker, TheBeepIs800HzForAQuarterSecondAndRingsTheBellWithoutASpeaker) {
  console_->Beep();
  const auto& beeps = frontend_->recording().beeps;
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].freq_hz, 800.0);
  EXPECT_EQ(beeps[0].sound_s, 0.25);
  EXPECT_EQ(frontend_->bells, 0);
  EXPECT_EQ(clock_->now_s(), 0.0);

  frontend_->recording().status = SpeakerStatus::Unavailable;
  console_->Beep();
  EXPECT_EQ(frontend_->bells, 1);
}

TEST_F(ConsoleSpeaker, AnUnavailableSpeakerStillLetsMusicTakeItsTime) {
  frontend_->recording().status = SpeakerStatus::Unavailable;
  EXPECT_EQ(console_->Play("P1"), PlayResult::Ok);
  EXPECT_NEAR(clock_->now_s(), 2.0, 1e-9);
  EXPECT_EQ(frontend_->bells, 0);
}

// ---- The audio device ----

// The audio library's disk driver writes the samples it is given to a file, a little
// faster than real time. `sound` hands the speaker its tones; the samples of the first
// `duration_s` come back. Empty when the library or the driver cannot be had.
constexpr int kDeviceRateHz = 44100;

std::vector<std::int16_t> CaptureDiskAudio(const std::function<void(Speaker&)>& sound,
                                           double duration_s) {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return {};
  dlclose(library);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("music_test_" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "2", 1);  // ms per buffer of 512 samples (12 ms)
  bool opened = false;
  {
    std::unique_ptr<Speaker> speaker = MakeSdlSpeaker();
    sound(*speaker);
    opened = speaker->Sound({}) == SpeakerStatus::Sounding;
    const auto wanted_bytes = static_cast<std::uintmax_t>(duration_s * kDeviceRateHz) * 2;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (opened && std::filesystem::file_size(file, ec) < wanted_bytes &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");

  std::vector<std::int16_t> samples;
  if (opened) {
    std::ifstream in(file, std::ios::binary);
    std::int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  }
  std::filesystem::remove(file);
  return samples;
}

// The sound in a capture: where it starts and ends, and the lengths of its half
// periods (from one change of sign to the next; the first and last may be cut short).
struct Sound {
  std::size_t first = 0;  // first and one past the last sample that is not silent
  std::size_t end = 0;
  std::vector<std::size_t> half_periods;
  int silent_inside = 0;  // silent samples between first and end
  double duration_s() const { return static_cast<double>(end - first) / kDeviceRateHz; }
};

Sound Analyse(const std::vector<std::int16_t>& samples) {
  Sound sound;
  while (sound.first < samples.size() && samples[sound.first] == 0) ++sound.first;
  sound.end = samples.size();
  while (sound.end > sound.first && samples[sound.end - 1] == 0) --sound.end;
  std::size_t half_start = sound.first;
  for (std::size_t i = sound.first + 1; i < sound.end; ++i) {
    if (samples[i] == 0) ++sound.silent_inside;
    if ((samples[i] > 0) != (samples[i - 1] > 0)) {
      sound.half_periods.push_back(i - half_start);
      half_start = i;
    }
  }
  if (sound.end > half_start) sound.half_periods.push_back(sound.end - half_start);
  return sound;
}

// The pitch and sounding time of the half periods that `pick` chooses.
struct Pitch {
  double freq_hz = 0;
  double duration_s = 0;
};

Pitch PitchOf(const Sound& sound, const std::function<bool(std::size_t)>& pick) {
  std::size_t halves = 0, samples = 0;
  for (std::size_t length : sound.half_periods) {
    if (!pick(length)) continue;
    ++halves;
    samples += length;
  }
  Pitch pitch;
  pitch.duration_s = static_cast<double>(samples) / kDeviceRateHz;
  if (samples > 0) pitch.freq_hz = halves / 2.0 / pitch.duration_s;
  return pitch;
}

TEST(SdlSpeaker, SoundsASquareWaveAtTheNotesPitchForItsSoundingTime) {
  MusicState state;
  const Music music = ParseOk("T120 L4 C", state);
  const std::vector<std::int16_t> samples =
      CaptureDiskAudio([&](Speaker& speaker) { speaker.Sound(music.tones); }, 1.0);
  if (samples.empty()) GTEST_SKIP() << "the audio library or its disk driver is not available";

  const Sound sound = Analyse(samples);
  EXPECT_EQ(sound.silent_inside, 0);
  EXPECT_NEAR(sound.duration_s(), 0.4375, 0.002);  // 7/8 of a quarter note at tempo 120
  EXPECT_NEAR(PitchOf(sound, [](std::size_t) { return true; }).freq_hz, NoteFrequencyHz(49),
              2.0);  // C of octave 4, 523.25 Hz
}

TEST(SdlSpeaker, ABeepSoundsOverTheMusicWhichKeepsItsTime) {
  MusicState state;
  const Music music = ParseOk("T120 ML L2 C", state);  // a second of C
  const std::vector<std::int16_t> samples = CaptureDiskAudio(
      [&](Speaker& speaker) {
        speaker.Sound(music.tones);
        speaker.Beep({.freq_hz = 800, .sound_s = 0.25, .silence_s = 0});
      },
      1.5);
  if (samples.empty()) GTEST_SKIP() << "the audio library or its disk driver is not available";

  const Sound sound = Analyse(samples);
  EXPECT_EQ(sound.silent_inside, 0);
  // At 44100 samples a second a half period of 800 Hz is 27.6 samples, of C 42.1.
  const Pitch beep = PitchOf(sound, [](std::size_t length) { return length <= 35; });
  const Pitch note = PitchOf(sound, [](std::size_t length) { return length > 35; });
  EXPECT_NEAR(beep.freq_hz, 800.0, 8.0);
  EXPECT_NEAR(beep.duration_s, 0.25, 0.003);
  EXPECT_NEAR(note.freq_hz, NoteFrequencyHz(49), 4.0);
  // The beep took the place of the note's first quarter second; the note still ends on
  // time (allowing a buffer between the two calls).
  EXPECT_NEAR(sound.duration_s(), 1.0, 0.015);
  EXPECT_NEAR(note.duration_s, 0.75, 0.015);
}

TEST(SdlSpeaker, ASpeakerWhoseDeviceCannotOpenIsUnavailableForGood) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::unique_ptr<Speaker> speaker = MakeSdlSpeaker();
  const Tone tone{.freq_hz = 440, .sound_s = 0.1, .silence_s = 0};
  EXPECT_EQ(speaker->Beep(tone), SpeakerStatus::Unavailable);
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(speaker->Sound({&tone, 1}), SpeakerStatus::Unavailable);  // no second try
}

}  // namespace
}  // namespace pc
