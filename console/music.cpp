#include "console/music.h"

#include <cmath>
#include <cstddef>

namespace pc {

namespace {

// Ranges of the commands' numbers, as the music macro language allows them.
constexpr int kMinOctave = 0, kMaxOctave = 6;
constexpr int kMinLength = 1, kMaxLength = 64;
constexpr int kMinTempo = 32, kMaxTempo = 255;
constexpr int kMaxNoteNumber = 84;  // seven octaves of twelve notes; 0 is a rest
// Note 46, the A above middle C, is the pitch of 440 Hz.
constexpr int kConcertANote = 46;
constexpr double kConcertAHz = 440.0;
// Beyond this a number cannot be held in the PC's 16-bit word.
constexpr long kMaxNumber = 65535;

// Semitones above C of the letters A to G.
constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};
// Letters with a black key above (a sharp) and below (a flat), A to G.
constexpr bool kHasSharp[7] = {true, false, true, true, false, true, true};
constexpr bool kHasFlat[7] = {true, true, false, true, true, false, true};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  Parser(std::string_view text, MusicState state) : text_(text), state_(state) {}

  bool Run() {
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size()) return true;
      const std::size_t at = pos_;
      const char c = Upper(text_[pos_++]);
      bool ok = false;
      switch (c) {
        case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
          ok = Note(c, at);
          break;
        case 'N': ok = NoteNumber(at); break;
        case 'O': ok = Setting(at, "octave", kMinOctave, kMaxOctave, state_.octave); break;
        case 'L': ok = Setting(at, "length", kMinLength, kMaxLength, state_.length); break;
        case 'T': ok = Setting(at, "tempo", kMinTempo, kMaxTempo, state_.tempo_qpm); break;
        case 'P': ok = Pause(at); break;
        case 'M': ok = Mode(at); break;
        case '<':
          if (state_.octave > kMinOctave) --state_.octave;
          ok = true;
          break;
        case '>':
          if (state_.octave < kMaxOctave) ++state_.octave;
          ok = true;
          break;
        default:
          return Fail(at, std::string("'") + text_[at] + "' is not a music command");
      }
      if (!ok) return false;
      // One ";" may close a command; a second one closes nothing and is a fault.
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ';') ++pos_;
    }
  }

  const MusicState& state() const { return state_; }
  std::vector<Tone>& tones() { return tones_; }
  const std::string& error() const { return error_; }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  bool Fail(std::size_t at, std::string what) {
    error_ = std::move(what) + " at position " + std::to_string(at + 1);
    return false;
  }

  // Reads the number after a command, if there is one. Returns false (with the error
  // set) for a number too large to hold.
  bool Number(std::size_t at, std::optional<int>& value) {
    SkipBlanks();
    value.reset();
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return true;
    long n = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      n = n * 10 + (text_[pos_++] - '0');
      if (n > kMaxNumber) return Fail(at, "number too large");
    }
    value = static_cast<int>(n);
    return true;
  }

  bool RequiredNumber(std::size_t at, const char* what, int min, int max, int& value) {
    std::optional<int> n;
    if (!Number(at, n)) return false;
    if (!n) return Fail(at, std::string("missing ") + what);
    if (*n < min || *n > max) {
      return Fail(at, std::string(what) + " " + std::to_string(*n) + " out of range " +
                          std::to_string(min) + "-" + std::to_string(max));
    }
    value = *n;
    return true;
  }

  bool Setting(std::size_t at, const char* what, int min, int max, int& setting) {
    int value = 0;
    if (!RequiredNumber(at, what, min, max, value)) return false;
    setting = value;
    return true;
  }

  // Each dot adds half of the length so far.
  double Dots() {
    double factor = 1.0;
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '.') return factor;
      ++pos_;
      factor *= 1.5;
    }
  }

  // A whole note lasts four quarter notes, a quarter note 60 / tempo seconds.
  double LengthSeconds(int length) const {
    return 4.0 * 60.0 / (static_cast<double>(length) * state_.tempo_qpm);
  }

  bool AddNote(std::size_t at, int note_number, int length) {
    const double duration_s = LengthSeconds(length) * Dots();
    if (!std::isfinite(duration_s)) return Fail(at, "note too long");
    Tone tone;
    if (note_number == 0) {
      tone.silence_s = duration_s;
    } else {
      double sounding = 7.0 / 8.0;
      if (state_.articulation == Articulation::Legato) sounding = 1.0;
      if (state_.articulation == Articulation::Staccato) sounding = 3.0 / 4.0;
      tone.freq_hz = NoteFrequencyHz(note_number);
      tone.sound_s = duration_s * sounding;
      tone.silence_s = duration_s - tone.sound_s;
    }
    tones_.push_back(tone);
    return true;
  }

  bool Note(char letter, std::size_t at) {
    const int index = letter - 'A';
    int semitone = kLetterSemitone[index];
    SkipBlanks();
    if (pos_ < text_.size()) {
      const char sign = text_[pos_];
      if (sign == '#' || sign == '+') {
        if (!kHasSharp[index]) return Fail(at, std::string(1, letter) + " has no sharp");
        ++semitone;
        ++pos_;
      } else if (sign == '-') {
        if (!kHasFlat[index]) return Fail(at, std::string(1, letter) + " has no flat");
        --semitone;
        ++pos_;
      }
    }
    std::optional<int> length;
    if (!Number(at, length)) return false;
    if (length && (*length < kMinLength || *length > kMaxLength)) {
      return Fail(at, "length " + std::to_string(*length) + " out of range 1-64");
    }
    // A flat of C and a sharp of B have no black key, so the note stays inside its octave.
    const int note_number = state_.octave * 12 + semitone + 1;
    return AddNote(at, note_number, length.value_or(state_.length));
  }

  bool NoteNumber(std::size_t at) {
    int n = 0;
    if (!RequiredNumber(at, "note number", 0, kMaxNoteNumber, n)) return false;
    return AddNote(at, n, state_.length);
  }

  // P0 is a pause of no length, which takes no dots.
  bool Pause(std::size_t at) {
    int length = 0;
    if (!RequiredNumber(at, "pause length", 0, kMaxLength, length)) return false;
    if (length > 0) return AddNote(at, 0, length);
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '.') return Fail(at, "a pause of no length takes no dots");
    return true;
  }

  bool Mode(std::size_t at) {
    SkipBlanks();
    const char c = pos_ < text_.size() ? Upper(text_[pos_]) : '\0';
    switch (c) {
      case 'L': state_.articulation = Articulation::Legato; break;
      case 'N': state_.articulation = Articulation::Normal; break;
      case 'S': state_.articulation = Articulation::Staccato; break;
      case 'F': state_.mode = MusicMode::Foreground; break;
      case 'B': state_.mode = MusicMode::Background; break;
      default: return Fail(at, "'M' must be followed by L, N, S, F or B");
    }
    ++pos_;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  MusicState state_;
  std::vector<Tone> tones_;
  std::string error_;
};

}  // namespace

double Music::duration_s() const {
  double total_s = 0;
  for (const Tone& tone : tones) total_s += tone.duration_s();
  return total_s;
}

double NoteFrequencyHz(int note_number) {
  return kConcertAHz * std::pow(2.0, (note_number - kConcertANote) / 12.0);
}

std::optional<Music> ParseMusic(std::string_view music, MusicState& state, std::string& error) {
  Parser parser(music, state);
  if (!parser.Run()) {
    error = parser.error();
    return std::nullopt;
  }
  state = parser.state();
  error.clear();
  return Music{std::move(parser.tones()), state.mode};
}

}  // namespace pc
