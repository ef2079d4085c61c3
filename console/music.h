// The music macro language of the PC's BASIC: a string of one-letter commands turned
// into the tones the speaker sounds.
//
//   A-G     a note of the current octave; "#" or "+" after it a sharp, "-" a flat (only
//           where the piano has a black key); then an optional length 1-64 and dots
//   N n     note number n, 1-84 (1 is C of octave 0, 37 middle C); 0 a rest; dots
//   O n     octave 0-6 (4 at the start); octave 3 starts with middle C
//   < >     one octave down, up; the octave stays within 0-6
//   L n     length of the notes that follow, 1-64 (1 a whole note, 4 a quarter)
//   P n     a pause of length n, 1-64; dots
//   T n     tempo, 32-255 quarter notes a minute (120 at the start)
//   ML MN MS  legato (the note sounds for its whole length), normal (7/8), staccato (3/4)
//   MF MB   foreground (the program waits for the music) or background (it goes on)
//
// A dot makes a note or pause half as long again, and each further dot again half as
// long again as the length so far, so "A.." lasts 9/4 of "A". Blanks between commands
// are ignored; letters may be in either case. Anything else (an unknown letter, a number
// out of range, a missing number) makes the whole string fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class MusicMode { Foreground, Background };

enum class Articulation { Legato, Normal, Staccato };

struct Tone {
  double freq_hz = 0;    // 0 for a rest
  double sound_s = 0;    // how long the note sounds
  double silence_s = 0;  // the silence after it, up to the note's full length
  double duration_s() const { return sound_s + silence_s; }
};

// The player's settings; they carry over from one string to the next.
struct MusicState {
  int octave = 4;
  int length = 4;  // 1 a whole note, 4 a quarter note, 64 a 64th
  int tempo_qpm = 120;
  Articulation articulation = Articulation::Normal;
  MusicMode mode = MusicMode::Foreground;
};

struct Music {
  std::vector<Tone> tones;
  MusicMode mode = MusicMode::Foreground;  // as the string leaves it
  double duration_s() const;
};

// Parses a whole string. On success `state` is left as the string leaves it; on failure
// nothing is returned, `error` says what was wrong and where, and `state` is unchanged.
std::optional<Music> ParseMusic(std::string_view music, MusicState& state, std::string& error);

// The equal-tempered frequency of note number 1-84, A above middle C (note 46) 440 Hz.
double NoteFrequencyHz(int note_number);

}  // namespace pc
