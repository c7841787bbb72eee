#include "editor/buttons.h"

#include "editor/commands.h"
#include "editor/pattern_tools.h"
#include "editor/platform.h"

namespace quor {

const char* const kHelpText =
    "MIDI: notes 36-51 trigger pads 1-16, even when the DAW is stopped.\n"
    "\n"
    "Load WAV/AIFF with LOAD, double-click a pad, or drop files onto pads.\n"
    "Left-click pads to select and audition; right-click to select silently.\n"
    "\n"
    "SEQUENCER ON follows the DAW tempo and transport.\n"
    "Left-click a step to toggle it; right-click to select it for locks.\n"
    "In STEP LOCKS mode, turn a knob to add a lock (amber).\n"
    "Right-click a knob to remove that lock. PAD BASE edits the normal settings.\n"
    "MIDI notes always use PAD BASE, not the selected step locks.\n"
    "\n"
    "Drag knobs up/down. Shift = fine adjustment. Wheel = adjust.\n"
    "Double-click a knob to reset it, or remove its step lock.\n"
    "CHAOS randomizes the pad/step. Shift+CHAOS randomizes all pads.\n"
    "Kits and DAW state embed audio, patterns and locks.\n"
    "\n"
    "Polyphony: 4 voices per pad. Pitch changes playback speed.\n"
    "MIDI note-off affects GATE mode; ONE SHOT plays the sample tail.\n"
    "Base host automation is block-rate. WAV/AIFF only in this build.";

const ButtonLayout* hitTestButton(int x, int y) {
  for (const ButtonLayout& button : kButtons) {
    if (button.rect.contains(x, y)) return &button;
  }
  return nullptr;
}

namespace {

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

StepCell& selectedCell(EditorView& view) { return view.engine->pattern.cells[view.selectedPad][view.selectedStep]; }

void showHelp(EditorView& view) {
  EditorPlatform* platform = editorPlatform();
  if (!platform) return;
  platform->showMessageBox(view.window,
                           MessageBoxRequest{"Quor Sampler 16 - Help", kHelpText, MessageBoxButtons::kOk,
                                             MessageBoxIcon::kNone},
                           nullptr);
}

// 100 % -> 125 % -> 80 % -> 100 %; the host answers with onSize.
void nextZoom(EditorView& view) {
  const int w = view.width < 1000 ? 1080 : (view.width < 1250 ? 1350 : 864);
  vst3::ViewRect size{0, 0, w, static_cast<vst3::int32>(static_cast<double>(w) * kDesignHeight / kDesignWidth)};
  if (view.frame) view.frame->resizeView(&view, &size);
}

void panic(EditorView& view) {
  view.engine->panicRequest.store(1);
  editParam(*view.instance, kParamInternalSequencer, 0.0f, true);
  setStatusText(view, "PANIC: voices and effect tails cleared; internal sequencer stopped. MIDI stays available.");
}

void toggleEditMode(EditorView& view) {
  view.editMode = view.editMode == kEditStepLocks ? kEditPadBase : kEditStepLocks;
  setStatusText(view, view.editMode == kEditStepLocks
                          ? "Editing per-step overrides. Amber knobs are locked; MIDI still uses PAD BASE."
                          : "Editing base pad settings. Existing step locks are preserved.");
}

void toggleParam(EditorView& view, ParamId id) {
  editParam(*view.instance, id, loadParam(*view.engine, id) > 0.5f ? 0.0f : 1.0f, true);
}

void toggleSequencer(EditorView& view) {
  toggleParam(view, kParamInternalSequencer);
  setStatusText(view, loadParam(*view.engine, kParamInternalSequencer) > 0.5f
                          ? "Internal sequencer armed. Start the DAW transport; MIDI is also active."
                          : "MIDI ONLY: the internal sequencer is off. Draw notes 36-51 in your DAW.");
}

void copySelectedStep(EditorView& view) {
  copyStep(*view.engine, view.selectedPad, view.selectedStep, view.stepClipboard);
  view.clipboardValid = 1;
  setStatusText(view, "Step copied, including locks, probability and ratchets.");
}

void pasteSelectedStep(EditorView& view) {
  if (!view.clipboardValid) return;
  pasteStep(*view.engine, view.selectedPad, view.selectedStep, view.stepClipboard);
  markEdited(*view.instance);
  setStatusText(view, "Step pasted.");
}

// Off, unlocked and following the pad; the stored lock values stay.
void clearRow(EditorView& view) {
  for (StepCell& cell : view.engine->pattern.cells[view.selectedPad]) {
    setStepOn(cell, false);
    clearStepLocks(cell);
    setStepChance(cell, -1.0f);
    setStepRatchets(cell, 0);
  }
  markEdited(*view.instance);
}

// About a quarter of the steps on, from a seed that moves on with every press.
void randomRow(EditorView& view) {
  Engine& engine = *view.engine;
  const int p = view.selectedPad;
  const float revision = loadParam(engine, kParamKitEditRevision);
  const auto k = static_cast<std::uint32_t>(static_cast<std::int32_t>(revision * 10000000.0f));
  std::uint32_t x = k + static_cast<std::uint32_t>(p) + 4268852u;
  for (StepCell& cell : engine.pattern.cells[p]) {
    x = xorshift32(x);
    setStepOn(cell, static_cast<float>(x & 0xFFFFFFu) / 16777216.0f < 0.25f);
  }
  storeParam(engine, kParamKitEditRevision, revision > 0.99f ? 0.0f : clampUnit(revision + 0.001f));
  editParam(*view.instance, padParamId(p, kPadSequenceEnabled), 1.0f, true);
  markEdited(*view.instance);
}

void padChanceCycle(EditorView& view, bool right) {
  const ParamId id = padParamId(view.selectedPad, kPadProbability);
  const float v = loadParam(*view.engine, id);
  editParam(*view.instance, id, right || v < 0.01f ? 1.0f : (v - 0.25f > 0.0f ? v - 0.25f : 0.0f), true);
}

int plainInt(const Engine& engine, ParamId id) { return static_cast<int>(toPlain(id, loadParam(engine, id))); }

void padRatchetCycle(EditorView& view, bool right) {
  const ParamId id = padParamId(view.selectedPad, kPadRatchets);
  const int q = plainInt(*view.engine, id);
  const int next = right ? 1 : q % 4 + 1;
  editParam(*view.instance, id, toNormalized(id, static_cast<float>(next)), true);
}

// 64 -> 16 -> 32 -> 64; any other length joins at 32 or 64.
void lengthCycle(EditorView& view) {
  const ParamId id = padParamId(view.selectedPad, kPadPatternLength);
  const int q = plainInt(*view.engine, id);
  const int next = q >= 64 ? 16 : (q >= 32 ? 64 : 32);
  editParam(*view.instance, id, toNormalized(id, static_cast<float>(next)), true);
}

// PAD -> 100 % -> 75 % -> 50 % -> 25 % -> 0 % -> PAD.
void stepChanceCycle(EditorView& view, bool right) {
  StepCell& cell = selectedCell(view);
  const float c = cell.chance.load(kRelaxed);
  float next;
  if (right) {
    next = -1.0f;
  } else if (c < 0.0f) {
    next = 1.0f;
  } else if (c < 0.01f) {
    next = -1.0f;
  } else {
    next = c - 0.25f > 0.0f ? c - 0.25f : 0.0f;
  }
  setStepChance(cell, next);
  markEdited(*view.instance);
}

// PAD -> 1 -> 2 -> 3 -> 4 -> PAD.
void stepRatchetCycle(EditorView& view, bool right) {
  StepCell& cell = selectedCell(view);
  const std::int32_t n = cell.ratchets.load(kRelaxed);
  setStepRatchets(cell, right ? 0 : ((n > 0 ? n : 0) + 1) % 5);
  markEdited(*view.instance);
}

void clearStepOverrides(EditorView& view) {
  StepCell& cell = selectedCell(view);
  clearStepLocks(cell);
  setStepChance(cell, -1.0f);
  setStepRatchets(cell, 0);
  markEdited(*view.instance);
  setStatusText(view, "All overrides removed from the selected step; its on/off state is unchanged.");
}

void capturePadIntoStep(EditorView& view) {
  float values[kNumLockableParams];
  for (int j = 0; j < kNumLockableParams; ++j) values[j] = loadParam(*view.engine, padParamId(view.selectedPad, j));
  StepCell& cell = selectedCell(view);
  lockAllSettings(cell, values);
  setStepOn(cell, true);
  view.editMode = kEditStepLocks;
  markEdited(*view.instance);
  setStatusText(view, "All 24 pad settings captured into the selected step.");
}

}  // namespace

void pressButton(EditorView& view, ButtonId id, bool right, bool shift) {
  switch (id) {
    case ButtonId::kLoadKit:
      return chooseFile(view, FileKind::kKit, false);
    case ButtonId::kSaveKit:
      return chooseFile(view, FileKind::kKit, true);
    case ButtonId::kPanic:
      return panic(view);
    case ButtonId::kHelp:
      return showHelp(view);
    case ButtonId::kZoom:
      return nextZoom(view);
    case ButtonId::kLoad:
      return chooseFile(view, FileKind::kSample, false);
    case ButtonId::kAudition:
      view.engine->auditionRequests[view.selectedPad].fetch_add(1);
      return;
    case ButtonId::kChaos:
      return randomizeChaos(view, shift);
    case ButtonId::kEditMode:
      return toggleEditMode(view);
    case ButtonId::kPadSequence:
      return toggleParam(view, padParamId(view.selectedPad, kPadSequenceEnabled));
    case ButtonId::kSequencer:
      return toggleSequencer(view);
    case ButtonId::kCopy:
      return copySelectedStep(view);
    case ButtonId::kPaste:
      return pasteSelectedStep(view);
    case ButtonId::kClearRow:
      return clearRow(view);
    case ButtonId::kRandomRow:
      return randomRow(view);
    case ButtonId::kDemoPattern:
      return loadDemoPattern(view);
    case ButtonId::kPadChance:
      return padChanceCycle(view, right);
    case ButtonId::kPadRatchet:
      return padRatchetCycle(view, right);
    case ButtonId::kLength:
      return lengthCycle(view);
    case ButtonId::kStepChance:
      return stepChanceCycle(view, right);
    case ButtonId::kStepRatchet:
      return stepRatchetCycle(view, right);
    case ButtonId::kClearStepLocks:
      return clearStepOverrides(view);
    case ButtonId::kCapture:
      return capturePadIntoStep(view);
  }
}

}  // namespace quor
