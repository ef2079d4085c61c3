// The PC speaker as a frontend provides it: a square wave for each tone, one tone after
// another. The console keeps the time of the music (foreground strings wait, the
// background queue drains as the clock runs); a speaker only makes the sound, so it
// never blocks.
#pragma once

#include <span>

#include "console/music.h"

namespace pc {

enum class SpeakerStatus {
  Sounding,     // the tones were handed to the sound device
  Unavailable,  // there is no sound device; the caller falls back (a bell for a beep)
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Queues the tones after those still sounding and returns at once.
  virtual SpeakerStatus Sound(std::span<const Tone> tones) = 0;
  // Sounds one tone at once, over the queued music for as long as it lasts; the queue
  // goes on underneath, so the music keeps its time.
  virtual SpeakerStatus Beep(const Tone& tone) = 0;
};

}  // namespace pc
