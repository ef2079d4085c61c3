// The PC speaker through the audio device: a square wave for each tone, for the
// frontends that make sound (terminal, window).
#pragma once

#include <memory>

#include "console/speaker.h"

namespace pc {

// Cheap to make: the audio library is loaded and the device opened only when the first
// tone is sounded, so that a program that plays nothing starts without it. When either
// fails the speaker answers Unavailable from then on (the caller rings the bell for a
// beep; music is silent).
std::unique_ptr<Speaker> MakeSdlSpeaker();

}  // namespace pc
