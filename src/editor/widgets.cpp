/*
 * Paints the knobs, sample overview and buttons onto a canvas, reading the engine's state afresh
 * on each call and writing none of it. For a knob, the selected pad gives the parameter id, then
 * the lock test decides whether the value comes from the selected step or the parameter. The
 * waveform runs the same column-by-column overview once per velocity layer.
 */
#include "editor/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "editor/layout.h"

namespace quor {

ParamId knobParamId(const EditorView& view, int knob) {
  if (knob < kNumLockableParams) return padParamId(view.selectedPad, knob);
  // The offset already counts the 24 pad knobs: knob 24 gives id 448, knob 35 gives 459.
  return static_cast<ParamId>(424 + knob);
}

namespace {

const StepCell& selectedCell(const EditorView& view) {
  return view.engine->pattern.cells[view.selectedPad][view.selectedStep];
}

}  // namespace

bool knobLocked(const EditorView& view, int knob) {
  // The range test must precede the shift, which is undefined for a negative count; master knobs
  // have no lock bit.
  if (knob < 0 || knob >= kNumLockableParams || view.editMode != kEditStepLocks) return false;
  // Acquire: the mask publishes the lock value read next.
  return (selectedCell(view).lockMask.load(std::memory_order_acquire) >> knob) & 1u;
}

float knobValue(const EditorView& view, int knob) {
  // Relaxed is enough only because knobLocked has read the mask first.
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
  // Screen y grows downward, so v = 0 (-225 degrees) puts the tip at (-9, +9) from the centre,
  // lower left; 0.5 points straight up and 1 ends at (+9, +9).
  const int tipX = cx + static_cast<int>(13.0 * std::cos(a));
  const int tipY = cy + static_cast<int>(13.0 * std::sin(a));
  canvas.drawLine(cx, cy, tipX, tipY, locked ? kColorLock : kColorAccent, 2);

  if (locked) canvas.fillRect(Rect{x + w - 9, y + 4, x + w - 4, y + 9}, kColorLock);

  char text[64];
  formatParamValue(id, v, text);
  canvas.drawText(Rect{x + 2, y + 55, x + w - 2, y + 70}, text, locked ? kColorLock : kColorText, Font::Small,
                  TextAlign::Left);
}

namespace {

// The overview of one sample over `columns` columns from x = left + 1.
void drawOverview(Canvas& canvas, const Sample& sample, int left, int columns) {
  const std::int64_t n = sample.frameCount;
  for (int i = 0; i < columns; ++i) {
    // Each column's b is the next one's a, so the ranges meet without gap or overlap. With fewer
    // frames than columns some are empty: 100 frames over 200 columns give column 0 the range 0 to
    // 0.
    const std::int64_t a = i * n / columns;
    const std::int64_t b = (i + 1) * n / columns;
    float hi = 0.0f;
    float lo = 0.0f;
    if (b > a) {
      // At most 47 frames per column, so long samples cost no more to draw.
      const std::int64_t stride = std::max<std::int64_t>(1, (b - a) / 24);
      for (std::int64_t j = a; j < b; j += stride) {
        const float m = (sample.frames[2 * j] + sample.frames[2 * j + 1]) * 0.5f;
        hi = std::max(hi, m);
        lo = std::min(lo, m);
      }
    }
    // hi and lo start at zero, so the line always touches the centre; clamping holds louder
    // samples within kWaveformHalfHeight of it.
    const int top = kWaveformCentreY - static_cast<int>(std::min(1.0f, hi) * kWaveformHalfHeight);
    const int bottom = kWaveformCentreY - static_cast<int>(std::max(-1.0f, lo) * kWaveformHalfHeight);
    if (top == bottom) continue;  // a silent column draws nothing
    canvas.drawLine(left + 1 + i, top, left + 1 + i, bottom, kColorAccent, 1);
  }
}

}  // namespace

void drawWaveform(const EditorView& view, Canvas& canvas) {
  const Rect area = kWaveformArea;
  canvas.fillRect(area, kColorBackground);
  canvas.drawLine(area.left + 1, kWaveformCentreY, area.right - 1, kWaveformCentreY, kColorBorder, 1);

  // Loaded once, so the layer count, frames and velocity ranges all come from the same sample.
  const Sample* sample = view.engine->sampleSlots[view.selectedPad].load();
  if (!sample) return;
  const int count = layerCountOf(*sample);
  if (count == 1) {
    drawOverview(canvas, *sample, area.left, kWaveformColumns);
    return;
  }
  // Layers side by side, each with its velocity range; a right-click on one
  // removes it.
  for (int layer = 0; layer < count; ++layer) {
    const Rect r = waveformLayerRect(layer, count);
    // Columns run from left + 1 to right - 2, which leaves the left edge to the divider.
    drawOverview(canvas, *layerSample(*sample, layer), r.left, r.right - r.left - 2);
    if (layer > 0) canvas.drawLine(r.left, area.top + 1, r.left, area.bottom - 1, kColorBorder, 1);
    char range[16];
    std::snprintf(range, sizeof range, "%d-%d", layerLow(*sample, layer), layerHigh(*sample, layer));
    // At the column's right, where a hit has mostly died away.
    canvas.drawText(Rect{r.right - 42, area.top, r.right - 1, area.top + 13}, range, kColorLock, Font::Small, TextAlign::Left);
  }
}

void drawButton(Canvas& canvas, Rect r, const char* label, bool active, bool accent) {
  // accent shows only while the button is active; inactive buttons look the same either way.
  const Colour c = accent ? kColorLock : kColorAccent;
  canvas.fillRect(r, active ? kColorControlActive : kColorControl);
  canvas.frameRect(r, active ? c : kColorBorder);
  canvas.drawText(r, label, active ? c : kColorText, Font::Label, TextAlign::Centre);
}

}  // namespace quor
