// Pointer interaction in design space: the mapping from window pixels, the
// hit tests, the press dispatcher and the knob drag. All [ui-thread].
#pragma once
#include "editor/editor_view.h"

namespace quor {

struct DesignPoint {
  int x;
  int y;
};

// Window pixels to design units: the unit drawn on the pixel, as the
// canvases round a fill's edges (unit d starts at pixel round(d x width /
// 1080), halves up; likewise for heights), so a press lands on the control
// drawn under it at every size and content scale.
DesignPoint toDesignSpace(const EditorView& view, int px, int py);

// Knob 0..35 under the point, or -1; pad knobs are tested first.
int hitTestKnob(int x, int y);
// Pad tile 0..15 under the point, or -1.
int hitTestPad(int x, int y);
// Step cell 0..63 under the point, or -1.
int hitTestStep(int x, int y);

// One press in design units: knob, pad, step, else the buttons.
void handleClick(EditorView& view, int x, int y, bool right, bool isDouble, bool shift);

// Ends an active knob drag: the host gesture where one was opened, the
// project marked as edited, the capture released. Nothing without a drag.
void endKnobDrag(EditorView& view);

}  // namespace quor
