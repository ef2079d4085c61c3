// The painter of the current graphics mode, held for the length of one drawing step.
#pragma once

#include "console/console.h"
#include "console/painter/graphics_painter.h"
#include "runner/core/failure.h"

namespace zel {

// Takes the console's painter with the video adapter's colour and graphics position,
// and gives the position back when it goes, whichever way the step ends. On a text
// screen there is nothing to draw on: an illegal function call, as the PC's graphics
// statements give in text mode.
class PaintScope {
 public:
  explicit PaintScope(pc::Console& console) : console_(console), painter_(console.painter()) {
    if (painter_ == nullptr) throw RunFailure(failure::kIllegalFunctionCall);
  }
  ~PaintScope() { console_.video().SetPosition({painter_->x(), painter_->y()}); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

  pc::GraphicsPainter& operator*() { return *painter_; }
  pc::GraphicsPainter* operator->() { return painter_; }

 private:
  pc::Console& console_;
  pc::GraphicsPainter* painter_;
};

// A status of the graphics layer as the failure it is for a lesson.
inline void ThrowUnlessPainted(pc::PaintStatus status) {
  switch (status) {
    case pc::PaintStatus::Ok:
      return;
    case pc::PaintStatus::Overflow:
      throw RunFailure(failure::kOverflow);
    case pc::PaintStatus::BadArgument:
    case pc::PaintStatus::OffScreen:
      break;
  }
  throw RunFailure(failure::kIllegalFunctionCall);
}

}  // namespace zel
