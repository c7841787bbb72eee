// Pointer interaction: presses on knobs, pads, steps and buttons, the knob
// drag, the wheel and file drops, all in design units.
#include "editor/pointer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/buttons.h"
#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/platform.h"
#include "editor/widgets.h"

namespace quor {

namespace {

constexpr float kDragPerUnit = 0.006f;      // the full range in about 167 units
constexpr float kFineDragPerUnit = 0.001f;  // with Shift: about 1000 units
constexpr float kWheelStep = 0.025f;        // continuous knobs: 40 notches
constexpr int kWheelNotch = 120;

// Knob edits of a master knob, or of any knob in PAD BASE mode, are host
// parameter gestures; pad knobs in STEP LOCKS mode edit locks instead.
bool knobEditsParameter(const EditorView& view, int knob) {
  return knob >= kNumLockableParams || view.editMode == kEditPadBase;
}

// One wheel burst per knob target: the knob, the edit mode and, for locks,
// the step it locks.
std::uint32_t wheelKey(const EditorView& view, int knob) {
  const bool lock = !knobEditsParameter(view, knob);
  const auto target = lock ? static_cast<std::uint32_t>(view.selectedPad * kStepsPerPad + view.selectedStep + 1) : 0u;
  return 1u + static_cast<std::uint32_t>(knob) + 64u * target;
}

void knobPress(EditorView& view, int k, int y, bool right, bool isDouble) {
  const ParamId id = knobParamId(view, k);
  if (right || isDouble) {
    if (k < kNumLockableParams && view.editMode == kEditStepLocks) {
      StepClipboard cell = readCell(view, view.selectedPad, view.selectedStep);
      unlockSetting(cell, k);
      char label[kEditLabelBytes];
      knobEditLabel(view, k, label, sizeof label);
      editCell(view, view.selectedPad, view.selectedStep, cell, label, false);
      setStatusText(view, "Step lock removed. This control now follows the pad base setting.");
    } else {
      setKnobValue(view, k, defaultNormalizedValue(id), true);
    }
    return;
  }
  const ParamDescriptor* descriptor = findParamDescriptor(id);
  if (descriptor && descriptor->stepCount == 1) {
    setKnobValue(view, k, knobValue(view, k) > 0.5f ? 0.0f : 1.0f, true);
    return;
  }
  view.dragKnob = k;
  view.dragStartValue = knobValue(view, k);
  view.dragStartY = y;
  char label[kEditLabelBytes];
  knobEditLabel(view, k, label, sizeof label);
  Edit begin;
  begin.op = EditOp::kBeginGesture;
  begin.label = label;
  begin.hostParam = knobEditsParameter(view, k) ? id : kNoParam;
  applyViewEdit(view, begin);
  EditorPlatform* platform = editorPlatform();
  if (view.window && platform) platform->captureMouse(view.window);
}

void padPress(EditorView& view, int pad, bool right, bool isDouble) {
  view.selectedPad = pad;
  if (isDouble) {
    chooseFile(view, FileKind::kSample, false);
  } else if (!right) {
    Edit audition;
    audition.op = EditOp::kAudition;
    audition.pad = pad;
    applyViewEdit(view, audition);
  }
}

void stepPress(EditorView& view, int step, bool right) {
  view.selectedStep = step;
  if (right) {
    view.editMode = kEditStepLocks;
    setStatusText(view, "STEP LOCKS: turn a pad knob to lock it for this step. Right click a knob to unlock it.");
    return;
  }
  StepClipboard cell = readCell(view, view.selectedPad, step);
  cell.on = cell.on == 0 ? 1 : 0;
  char label[kEditLabelBytes];
  std::snprintf(label, sizeof label, "Step %d of pad %d %s", step + 1, view.selectedPad + 1, cell.on ? "on" : "off");
  editCell(view, view.selectedPad, step, cell, label, true);
}

// A right-click on a layer of the selected pad's waveform removes it.
void waveformPress(EditorView& view, int x) {
  const int pad = view.selectedPad;
  beginSampleRead(*view.session);
  const Sample* sample = view.engine->sampleSlots[pad].load();
  const int count = sample ? layerCountOf(*sample) : 0;
  endSampleRead(*view.session);
  if (count < 2) {
    setStatusText(view, "Shift+LOAD or Shift+drop adds layers; right-click a layer here to remove it.");
    return;
  }
  for (int layer = 0; layer < count; ++layer) {
    const Rect r = waveformLayerRect(layer, count);
    if (x >= r.left && x < r.right) return removePadLayer(view, pad, layer);
  }
}

}  // namespace

namespace {

// The design unit whose drawn pixels hold pixel p: the canvases put unit d
// on the pixels from round(d x pixels / units) (halves up) to the next
// unit's, so p belongs to the last d with round(d x pixels / units) <= p,
// that is ceil((2p + 1) x units / (2 x pixels)) - 1. Exact in integers.
int unitOfPixel(int p, int pixels, int units) {
  if (pixels <= 0) return 0;
  const std::int64_t num = (2 * static_cast<std::int64_t>(p) + 1) * units - 1;
  const std::int64_t den = 2 * static_cast<std::int64_t>(pixels);
  std::int64_t q = num / den;
  if (num % den != 0 && num < 0) --q;  // floor for pixels left of or above the window
  return static_cast<int>(q);
}

}  // namespace

DesignPoint toDesignSpace(const EditorView& view, int px, int py) {
  return DesignPoint{unitOfPixel(px, view.width, kDesignWidth), unitOfPixel(py, view.height, kDesignHeight)};
}

int hitTestKnob(int x, int y) {
  for (int k = 0; k < kNumKnobs; ++k) {
    if (knobRect(k).contains(x, y)) return k;
  }
  return -1;
}

int hitTestPad(int x, int y) {
  for (int i = 0; i < kNumPads; ++i) {
    if (padTileRect(i).contains(x, y)) return i;
  }
  return -1;
}

int hitTestStep(int x, int y) {
  for (int n = 0; n < kStepsPerPad; ++n) {
    if (stepCellRect(n).contains(x, y)) return n;
  }
  return -1;
}

void handleClick(EditorView& view, int x, int y, bool right, bool isDouble, bool shift) {
  endKnobDrag(view);
  if (const int k = hitTestKnob(x, y); k >= 0) return knobPress(view, k, y, right, isDouble);
  if (const int pad = hitTestPad(x, y); pad >= 0) return padPress(view, pad, right, isDouble);
  if (const int step = hitTestStep(x, y); step >= 0) return stepPress(view, step, right);
  if (right && kWaveformArea.contains(x, y)) return waveformPress(view, x);
  if (const ButtonLayout* button = hitTestButton(x, y)) pressButton(view, button->id, right, shift);
}

void endKnobDrag(EditorView& view) {
  const int k = view.dragKnob;
  if (k < 0) return;
  // The session ends the host gesture it opened at the press and marks the
  // project edited.
  Edit end;
  end.op = EditOp::kEndGesture;
  applyViewEdit(view, end);
  // Cleared before the capture goes, so the capture-lost report that the
  // release itself may cause finds no drag.
  view.dragKnob = -1;
  EditorPlatform* platform = editorPlatform();
  if (view.window && platform) platform->releaseMouse(view.window);
}

void onPointerPress(EditorView& view, int px, int py, PointerPress press, bool shift) {
  const DesignPoint p = toDesignSpace(view, px, py);
  handleClick(view, p.x, p.y, press == PointerPress::kRight, press == PointerPress::kLeftDouble, shift);
  requestRepaint(view);
}

void onPointerMove(EditorView& view, int px, int py, bool shift) {
  if (view.dragKnob < 0) return;
  // Always measured from the press, so returning to it restores the start
  // value, and Shift rescales the whole distance travelled.
  const DesignPoint p = toDesignSpace(view, px, py);
  const float f = shift ? kFineDragPerUnit : kDragPerUnit;
  setKnobValue(view, view.dragKnob, static_cast<float>(view.dragStartY - p.y) * f + view.dragStartValue, false);
}

void onPointerRelease(EditorView& view, int, int) { endKnobDrag(view); }

void onCaptureLost(EditorView& view) { endKnobDrag(view); }

bool onPointerWheel(EditorView& view, int px, int py, int delta) {
  const DesignPoint p = toDesignSpace(view, px, py);
  const int k = hitTestKnob(p.x, p.y);
  if (k < 0) return false;
  const ParamDescriptor* descriptor = findParamDescriptor(knobParamId(view, k));
  const float step = descriptor && descriptor->stepCount != 0 ? 1.0f / static_cast<float>(descriptor->stepCount) : kWheelStep;
  setKnobValue(view, k, static_cast<float>(delta) / static_cast<float>(kWheelNotch) * step + knobValue(view, k), true,
               wheelKey(view, k));
  return true;
}

void onFileDrop(EditorView& view, int px, int py, const char* const* pathsUtf8, int count, bool shift) {
  const DesignPoint p = toDesignSpace(view, px, py);
  const int tile = hitTestPad(p.x, p.y);
  const int target = tile >= 0 ? tile : view.selectedPad;
  if (shift && pathsUtf8 && count > 0) {
    // Layers in the order of their file names, so soft-1, soft-2, hard-1 ... land as named.
    std::vector<const char*> sorted;
    for (int j = 0; j < count; ++j) {
      if (pathsUtf8[j]) sorted.push_back(pathsUtf8[j]);
    }
    const auto nameOf = [](const char* path) {
      const char* name = path;
      for (const char* c = path; *c; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
      }
      return std::string(name);
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const char* a, const char* b) { return nameOf(a) < nameOf(b); });
    loadLayersIntoPad(view, target, sorted.data(), static_cast<int>(sorted.size()));
    view.selectedPad = target;
    requestRepaint(view);
    return;
  }
  // Consecutive pads from the target; files past pad 16 are ignored.
  for (int j = 0; j < count && target + j < kNumPads; ++j) {
    if (pathsUtf8 && pathsUtf8[j]) loadSampleIntoPad(view, target + j, pathsUtf8[j]);
  }
  view.selectedPad = target;
  requestRepaint(view);
}

}  // namespace quor
