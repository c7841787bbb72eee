/*
 * Resolves what a knob stands for from the selected pad, the selected step and the edit mode, and
 * draws knobs, the waveform and button faces on a canvas. Drawing and pointer edits share one
 * path: knobParamId picks the parameter, knobLocked decides between lock and parameter, and
 * knobValue reads the one in force, so both work from the same number.
 */
#include "editor/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "editor/layout.h"

namespace quor {

ParamId knobParamId(const EditorView& view, int knob) {
  if (knob < kNumLockableParams) return padParamId(view.selectedPad, knob);
  // Master ids ignore the selected pad: knob 24 gives 424 + 24 = 448, knob 35 gives 459.
  return static_cast<ParamId>(424 + knob);
}

namespace {

const StepCell& selectedCell(const EditorView& view) {
  return view.engine->pattern.cells[view.selectedPad][view.selectedStep];
}

}  // namespace

bool knobLocked(const EditorView& view, int knob) {
  // The range check also keeps the shift below within the lockable bits.
  if (knob < 0 || knob >= kNumLockableParams || view.editMode != kEditStepLocks) return false;
  // Acquire: the mask publishes the lock value read next.
  return (selectedCell(view).lockMask.load(std::memory_order_acquire) >> knob) & 1u;
}

float knobValue(const EditorView& view, int knob) {
  // Relaxed is enough because knobLocked has just read the mask with acquire.
  if (knobLocked(view, knob)) return selectedCell(view).lockValues[knob].load(kRelaxed);
  return loadParam(*view.engine, knobParamId(view, knob));
}

void drawKnob(const EditorView& view, Canvas& canvas, int knob, int x, int y, int w) {
  const ParamId id = knobParamId(view, knob);
  const bool locked = knobLocked(view, knob);
  const float v = knobValue(view, knob);
  const int cx = x + w / 2;
  const int cy = y + 36;

  const ParamDescriptor* descriptor = findParamDescriptor(id);
  canvas.drawText(Rect{x, y, x + w, y + 15}, descriptor ? descriptor->name : "", locked ? kColorLock : kColorTextDim,
                  Font::Small, TextAlign::Left);
  canvas.drawCircle(Rect{cx - 17, y + 19, cx + 17, y + 53}, kColorControl, kColorBorder);

  // A 270-degree sweep, clockwise on screen, with the gap at the bottom.
  const double a = (static_cast<double>(v) * 270.0 - 225.0) * std::numbers::pi / 180.0;
  // Screen y grows downward, so 0 points lower left (tip 9 left, 9 down), 0.5 straight up and 1
  // lower right.
  const int tipX = cx + static_cast<int>(13.0 * std::cos(a));
  const int tipY = cy + static_cast<int>(13.0 * std::sin(a));
  canvas.drawLine(cx, cy, tipX, tipY, locked ? kColorLock : kColorAccent, 2);

  if (locked) canvas.fillRect(Rect{x + w - 9, y + 4, x + w - 4, y + 9}, kColorLock);

  char text[64];
  formatParamValue(id, v, text);
  canvas.drawText(Rect{x + 2, y + 55, x + w - 2, y + 70}, text, locked ? kColorLock : kColorText, Font::Small,
                  TextAlign::Left);
}

void drawWaveform(const EditorView& view, Canvas& canvas) {
  const Rect area = kWaveformArea;
  canvas.fillRect(area, kColorBackground);
  canvas.drawLine(area.left + 1, kWaveformCentreY, area.right - 1, kWaveformCentreY, kColorBorder, 1);

  const Sample* sample = view.engine->sampleSlots[view.selectedPad].load();
  if (!sample) return;
  const std::int64_t n = sample->frameCount;
  for (int i = 0; i < kWaveformColumns; ++i) {
    // Neighbouring columns share a bound, so each frame belongs to exactly one; the product is
    // 64-bit because n is. With fewer frames than columns, some get a == b and stay empty.
    const std::int64_t a = i * n / kWaveformColumns;
    const std::int64_t b = (i + 1) * n / kWaveformColumns;
    float hi = 0.0f;
    float lo = 0.0f;
    if (b > a) {
      // At most 47 frames per column, so long samples cost no more to draw.
      const std::int64_t stride = std::max<std::int64_t>(1, (b - a) / 24);
      for (std::int64_t j = a; j < b; j += stride) {
        // Left and right are averaged, so opposite signals cancel and look silent.
        const float m = (sample->frames[2 * j] + sample->frames[2 * j + 1]) * 0.5f;
        hi = std::max(hi, m);
        lo = std::min(lo, m);
      }
    }
    // Both extremes start at 0, so the line always reaches the centre; the clamp keeps louder
    // samples within the half height.
    const int top = kWaveformCentreY - static_cast<int>(std::min(1.0f, hi) * kWaveformHalfHeight);
    const int bottom = kWaveformCentreY - static_cast<int>(std::max(-1.0f, lo) * kWaveformHalfHeight);
    if (top == bottom) continue;  // a silent column draws nothing
    canvas.drawLine(area.left + 1 + i, top, area.left + 1 + i, bottom, kColorAccent, 1);
  }
}

void drawButton(Canvas& canvas, Rect r, const char* label, bool active, bool accent) {
  const Colour c = accent ? kColorLock : kColorAccent;
  canvas.fillRect(r, active ? kColorControlActive : kColorControl);
  canvas.frameRect(r, active ? c : kColorBorder);
  canvas.drawText(r, label, active ? c : kColorText, Font::Label, TextAlign::Centre);
}

}  // namespace quor
