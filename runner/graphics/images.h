// Images read from image files, placed and moved on the graphics screen by
// exclusive-or, and the frames of an animation; motion is paced by `FrameWait`.
#pragma once

#include <string_view>

#include "runner/state/graphics_state.h"

namespace zel {

struct RunnerState;

// Reads an image file (the word count, the height, the width, then the words) into
// `target`, and its size into `ImageHeight` and `ImageWidth`. Throws RunFailure when
// the file is missing, short, holds something that is no number, a number out of
// range or a count below 1; `target` then holds what was read before.
void ReadImageFile(RunnerState& s, std::string_view dos_name, ImageBlock& target);

void GetImageCommand(RunnerState& s);      // ".GET name"
void PutImageCommand(RunnerState& s);      // ".PUT x,y"
void MoveImageCommand(RunnerState& s);     // ".MOV (x1,y1)-(x2,y2) STEPS=n"
void LoadFramesCommand(RunnerState& s);    // ".LOA a,b,c,d"
void AnimateFramesCommand(RunnerState& s); // ".ANI (x1,y1)-(x2,y2) STEPX= STEPY= PAUSE="

// Waits until the clock (seconds since midnight) reaches `target_s`, or Esc is pressed
// (left in `LastKey`); other keys are discarded. `LastWaitTime` holds the last reading.
void FrameWait(RunnerState& s, double target_s);

}  // namespace zel
