// The painter of the current graphics mode, held for the length of one drawing step.
#pragma once

#include "console/painter/graphics_painter.h"
#include "runner/core/failure.h"
#include "runner/platform/platform.h"

namespace zel {

// The painter's own words, as the graphics commands use them.
using pc::DrawOp;
using pc::EllipseArc;
using pc::GraphicsPainter;
using pc::OffScreen;
using pc::PaintStatus;

// Takes the display's painter with the video adapter's colour and graphics position,
// and gives the position back when it goes, whichever way the step ends. On a text
// screen there is nothing to draw on: an illegal function call, as the PC's graphics
// statements give in text mode.
class PaintScope {
 public:
  explicit PaintScope(Platform& platform) : platform_(platform), painter_(platform.Painter()) {
    if (painter_ == nullptr) throw RunFailure(failure::kIllegalFunctionCall);
  }
  ~PaintScope() { platform_.SetGraphicsPosition(painter_->x(), painter_->y()); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

  GraphicsPainter& operator*() { return *painter_; }
  GraphicsPainter* operator->() { return painter_; }

 private:
  Platform& platform_;
  GraphicsPainter* painter_;
};

// A status of the graphics layer as the failure it is for a lesson.
inline void ThrowUnlessPainted(PaintStatus status) {
  switch (status) {
    case PaintStatus::Ok:
      return;
    case PaintStatus::Overflow:
      throw RunFailure(failure::kOverflow);
    case PaintStatus::BadArgument:
    case PaintStatus::OffScreen:
      break;
  }
  throw RunFailure(failure::kIllegalFunctionCall);
}

}  // namespace zel
