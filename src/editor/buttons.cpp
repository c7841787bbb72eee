/*
 * Turns a point into a command button and a press of that button into its action. pressButton
 * picks a helper by id; the cycling and toggling helpers read the present value from the engine or
 * the pattern, work out the next one and pass it to the functions of commands.h, which hand it to
 * the session as an edit. The selected pad and step, the edit mode and the step clipboard live in
 * EditorView. The helpers keep no state of their own, so a cycle goes on from whatever value is
 * there now, even one the host has set.
 */
#include "editor/buttons.h"

#include <cmath>
#include <cstdio>

#include "editor/commands.h"
#include "editor/pattern_tools.h"
#include "editor/platform.h"

namespace quor {

// The pieces form one string literal, so each line has to bring its own '\n'; a piece without it
// would run into the next.
const char* const kHelpText =
    "MIDI: notes 36-51 trigger pads 1-16, even when the DAW is stopped.\n"
    "\n"
    "Load WAV/AIFF/FLAC with LOAD, double-click a pad, or drop files onto pads.\n"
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
    "\n"
    "Layers: Shift+drop several files onto a pad to make them its velocity\n"
    "layers (ordered by name, 1-127 split evenly); Shift+LOAD adds a layer.\n"
    "The waveform shows each layer with its range; right-click one to remove it.\n"
    "Layers of one range take turns: RR CYCLE plays them in order, RR RANDOM at random.\n"
    "CHOKE (beside the pad name) cycles the pad's choke group: a hit stops the\n"
    "other pads of its group. SWING (master panel) cycles 50-75%; right-click back.\n"
    "Kits and DAW state embed audio, patterns and locks.\n"
    "\n"
    "Polyphony: 4 voices per pad. Pitch changes playback speed.\n"
    "MIDI note-off affects GATE mode; ONE SHOT plays the sample tail.\n"
    "Base host automation is block-rate. WAV, AIFF and FLAC files in this build.\n"
    "\n"
    "OUT: MAIN / OUT: OWN sets the selected pad's output. OWN plays the pad\n"
    "on its own stereo output (Pad 01-16) when the DAW has enabled that\n"
    "output, else on the main one; OUT marks such pads. Its reverb send\n"
    "still feeds the master reverb.";

// Takes the first match in table order. The right and bottom edges are exclusive, so two buttons
// that share an edge never both claim a point. The result points into kButtons itself, not at a
// copy.
const ButtonLayout* hitTestButton(int x, int y) {
  for (const ButtonLayout& button : kButtons) {
    if (button.rect.contains(x, y)) return &button;
  }
  return nullptr;
}

namespace {

// NaN fails both comparisons and comes back unchanged.
float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// This is a copy: changing it does nothing to the pattern until editSelectedCell writes it back.
StepClipboard selectedCell(const EditorView& view) { return readCell(view, view.selectedPad, view.selectedStep); }

// "<what>, step 5 of pad 3"
void stepLabel(const EditorView& view, const char* what, char (&label)[kEditLabelBytes]) {
  // The label is taken as a reference to the whole array, so sizeof gives the buffer's size; with
  // a plain pointer it would give the pointer's size and cut the text short.
  std::snprintf(label, sizeof label, "%s, step %d of pad %d", what, view.selectedStep + 1, view.selectedPad + 1);
}

// Passes false for armPad, so changing a step here never switches on the pad's sequence.
void editSelectedCell(EditorView& view, const StepClipboard& cell, const char* what) {
  char label[kEditLabelBytes];
  stepLabel(view, what, label);
  editCell(view, view.selectedPad, view.selectedStep, cell, label, false);
}

// Many steps and parameters as one history entry.
void applyPatternEdit(EditorView& view, const char* label, const CellChange* cells, int cellCount,
                      const ParamEdit* params, int paramCount) {
  // The edit only borrows the label and both arrays, so the caller must keep them alive until this
  // returns. A count of 0 goes with a null array, as clearRow does for its parameters.
  Edit edit;
  edit.label = label;
  edit.cells = cells;
  edit.cellCount = cellCount;
  edit.params = params;
  edit.paramCount = paramCount;
  edit.dirty = true;
  applyViewEdit(view, edit);
}

// The null last argument means nobody waits for an answer: the box has only OK.
void showHelp(EditorView& view) {
  EditorPlatform* platform = editorPlatform();
  if (!platform) return;
  platform->showMessageBox(view.window,
                           MessageBoxRequest{"Quor Sampler 16 - Help", kHelpText, MessageBoxButtons::kOk,
                                             MessageBoxIcon::kNone},
                           nullptr);
}

// 100 % -> 125 % -> 80 % -> 100 %: the user's steps, in pixels at the
// host's content scale; the host answers with onSize.
void nextZoom(EditorView& view) {
  // Dividing by the content scale makes the thresholds independent of the display. They lie
  // between the three steps, so a window the user dragged to an odd size joins at the nearest
  // range. At scale 1.5 a width of 1620 is 1080 units, which picks 1350 and asks for 2025 pixels.
  const double scale = static_cast<double>(view.contentScale);
  const double zoomWidth = static_cast<double>(view.width) / scale;
  const int design = zoomWidth < 1000 ? 1080 : (zoomWidth < 1250 ? 1350 : 864);
  int w = static_cast<int>(std::lround(design * scale));
  // The height carries no wish of its own; constrainEditorSize settles it together with the width.
  int h = 0;
  constrainEditorSize(view, w, h);
  if (view.host) view.host->requestResize(w, h);
}

void panic(EditorView& view) {
  // Not an undo entry: PANIC silences; the sequencer switch it makes is
  // left out of the history like a host's change.
  const ParamEdit stop{kParamInternalSequencer, 0.0f, HostCall::kGesture};
  Edit edit;
  edit.op = EditOp::kPanic;
  edit.params = &stop;
  edit.paramCount = 1;
  // Silencing and stopping the sequencer travel in one edit, so the session gets both at once.
  applyViewEdit(view, edit);
  // Set after the edit, so that this text replaces any status the session gave.
  setStatusText(view, "PANIC: voices and effect tails cleared; internal sequencer stopped. MIDI stays available.");
}

// Only the view changes and no edit is made, so undo does not bring back the earlier mode. The
// mode decides whether setKnobValue writes a step lock or a pad parameter.
void toggleEditMode(EditorView& view) {
  view.editMode = view.editMode == kEditStepLocks ? kEditPadBase : kEditStepLocks;
  setStatusText(view, view.editMode == kEditStepLocks
                          ? "Editing per-step overrides. Amber knobs are locked; MIDI still uses PAD BASE."
                          : "Editing base pad settings. Existing step locks are preserved.");
}

// Switches are stored as normalized floats: above 0.5 is on, and 0.5 itself still counts as off.
// The new value is exactly 0 or 1.
void toggleParam(EditorView& view, ParamId id) {
  editParamValue(view, id, loadParam(*view.engine, id) > 0.5f ? 0.0f : 1.0f);
}

void toggleOutput(EditorView& view) {
  const ParamId id = padOutputParamId(view.selectedPad);
  toggleParam(view, id);
  // The value is read again after the edit, so the text tells what the engine holds now and not
  // what was asked for.
  setStatusText(view, loadParam(*view.engine, id) > 0.5f
                          ? "OUT: OWN: this pad plays on its own output once the DAW enables it."
                          : "OUT: MAIN: this pad plays on the main output.");
}

void toggleSequencer(EditorView& view) {
  toggleParam(view, kParamInternalSequencer);
  setStatusText(view, loadParam(*view.engine, kParamInternalSequencer) > 0.5f
                          ? "Internal sequencer armed. Start the DAW transport; MIDI is also active."
                          : "MIDI ONLY: the internal sequencer is off. Draw notes 36-51 in your DAW.");
}

void copySelectedStep(EditorView& view) {
  copyStep(*view.engine, view.selectedPad, view.selectedStep, view.stepClipboard);
  // pasteSelectedStep looks at this flag, so a paste before the first copy does nothing and leaves
  // the status line alone.
  view.clipboardValid = 1;
  setStatusText(view, "Step copied, including locks, probability and ratchets.");
}

void pasteSelectedStep(EditorView& view) {
  if (!view.clipboardValid) return;
  // The whole cell is replaced: the target's own locks, chance and ratchets are not merged with
  // the copied ones.
  editSelectedCell(view, view.stepClipboard, "Paste");
  setStatusText(view, "Step pasted.");
}

// Off, unlocked and following the pad; the stored lock values stay.
void clearRow(EditorView& view) {
  // Covers all kStepsPerPad steps, whatever pattern length the pad has, so a longer length set
  // later finds no old steps.
  CellChange cells[kStepsPerPad];
  for (int step = 0; step < kStepsPerPad; ++step) {
    // Starting from the present cell is what carries the lock values over; a fresh cell would lose
    // them.
    StepClipboard cell = readCell(view, view.selectedPad, step);
    cell.on = 0;
    cell.lockMask = 0;
    // A negative chance means no override. 0 would not do here, as it is a real chance of 0 %.
    cell.chance = -1.0f;
    cell.ratchets = 0;
    cells[step] = CellChange{view.selectedPad, step, cell};
  }
  char label[kEditLabelBytes];
  std::snprintf(label, sizeof label, "CLEAR ROW pad %d", view.selectedPad + 1);
  applyPatternEdit(view, label, cells, kStepsPerPad, nullptr, 0);
}

// About a quarter of the steps on, from a seed that moves on with every press.
void randomRow(EditorView& view) {
  const int p = view.selectedPad;
  const float revision = loadParam(*view.engine, kParamKitEditRevision);
  // A revision from 0 to 1 gives at most 10,000,000, which fits the signed type; 0.25 gives
  // 2,500,000. One press moves the revision by 0.001 and so the seed by about 10,000.
  const auto k = static_cast<std::uint32_t>(static_cast<std::int32_t>(revision * 10000000.0f));
  // The pad index gives each pad its own row for the same revision. The added constant also keeps
  // the seed off 0, a state xorshift never leaves.
  std::uint32_t x = k + static_cast<std::uint32_t>(p) + 4268852u;
  CellChange cells[kStepsPerPad];
  for (int step = 0; step < kStepsPerPad; ++step) {
    x = xorshift32(x);
    // Only on/off is drawn anew; the step's locks, chance and ratchets pass through unchanged.
    StepClipboard cell = readCell(view, p, step);
    // The low 24 bits fit a float exactly and give a value from 0 to just under 1. 0x3FFFFF is
    // just below 0.25 and turns the step on, 0x400000 is 0.25 and leaves it off. Each step is
    // drawn separately, so the number of steps that are on varies.
    cell.on = static_cast<float>(x & 0xFFFFFFu) / 16777216.0f < 0.25f ? 1 : 0;
    cells[step] = CellChange{p, step, cell};
  }
  // The revision is the editor's own seed: the host never hears of it.
  const ParamEdit params[] = {
      {kParamKitEditRevision, revision > 0.99f ? 0.0f : clampUnit(revision + 0.001f), HostCall::kSilent},
      {padParamId(p, kPadSequenceEnabled), 1.0f, HostCall::kGesture},
  };
  char label[kEditLabelBytes];
  std::snprintf(label, sizeof label, "RANDOM ROW pad %d", p + 1);
  // The 2 must match the entries of params. The seed's move and the pad's sequence switch share
  // the row's history entry.
  applyPatternEdit(view, label, cells, kStepsPerPad, params, 2);
}

void padChanceCycle(EditorView& view, bool right) {
  const ParamId id = padParamId(view.selectedPad, kPadProbability);
  const float v = loadParam(*view.engine, id);
  // Left goes 100, 75, 50, 25, 0 % and back to 100; right jumps straight to 100 %. The 0.01 margin
  // lets a value a rounding error above 0 count as 0, and an odd value such as 0.1 first drops to
  // 0.
  editParamValue(view, id, right || v < 0.01f ? 1.0f : (v - 0.25f > 0.0f ? v - 0.25f : 0.0f));
}

// The cast cuts off any fraction, so use this only for parameters whose plain values are whole
// numbers.
int plainInt(const Engine& engine, ParamId id) { return static_cast<int>(toPlain(id, loadParam(engine, id))); }

// Off, 1 .. 8 and round; right-click goes back.
void chokeCycle(EditorView& view, bool right) {
  const ParamId id = padChokeParamId(view.selectedPad);
  const int group = plainInt(*view.engine, id);
  // Nine states, 0 being off. Adding 8 modulo 9 steps back by one without going negative: 1
  // becomes 0, and 0 becomes 8.
  const int next = right ? (group + 8) % 9 : (group + 1) % 9;
  editParamValue(view, id, toNormalized(id, static_cast<float>(next)));
}

// 50 % (straight) up to 75 %, with the triplet feel on the way; right-click goes back.
void swingCycle(EditorView& view, bool right) {
  static constexpr float kSwings[] = {0.5f, 0.54f, 0.58f, 0.62f, 2.0f / 3.0f, 0.7f, 0.75f};
  constexpr int kCount = static_cast<int>(sizeof kSwings / sizeof kSwings[0]);
  const float now = toPlain(kParamSwing, loadParam(*view.engine, kParamSwing));
  int at = 0;
  // The table must stay in ascending order, since the last entry not above the present swing wins.
  // The tolerance absorbs the rounding of the trip through the normalized value.
  for (int i = 0; i < kCount; ++i) {
    if (kSwings[i] <= now + 1e-4f) at = i;
  }
  const bool onStep = std::fabs(kSwings[at] - now) < 1e-4f;
  // A swing between two entries goes to its neighbour on either side. At 0.60 the entry below is
  // 0.58, so right gives 0.58 and left 0.62; from exactly 0.58 right gives 0.54. Both directions
  // wrap, so right at 0.5 gives 0.75.
  const int next = right ? (onStep ? (at + kCount - 1) % kCount : at) : (at + 1) % kCount;
  editParamValue(view, kParamSwing, toNormalized(kParamSwing, kSwings[next]));
}

void padRatchetCycle(EditorView& view, bool right) {
  const ParamId id = padParamId(view.selectedPad, kPadRatchets);
  const int q = plainInt(*view.engine, id);
  // Left runs 1, 2, 3, 4 and wraps, as 4 % 4 + 1 is 1; right returns to 1 at once.
  const int next = right ? 1 : q % 4 + 1;
  editParamValue(view, id, toNormalized(id, static_cast<float>(next)));
}

// 64 -> 16 -> 32 -> 64; any other length joins at 32 or 64.
void lengthCycle(EditorView& view) {
  const ParamId id = padParamId(view.selectedPad, kPadPatternLength);
  const int q = plainInt(*view.engine, id);
  // The longest length is tested first: 48 goes to 64, while 20 falls through to 32.
  const int next = q >= 64 ? 16 : (q >= 32 ? 64 : 32);
  editParamValue(view, id, toNormalized(id, static_cast<float>(next)));
}

// PAD -> 100 % -> 75 % -> 50 % -> 25 % -> 0 % -> PAD.
void stepChanceCycle(EditorView& view, bool right) {
  StepClipboard cell = selectedCell(view);
  const float c = cell.chance;
  float next;
  // The negative case has to come before the one near 0: -1 is below 0.01 too, and would then be
  // set to -1 again, so the cycle could never leave PAD.
  if (right) {
    next = -1.0f;
  } else if (c < 0.0f) {
    next = 1.0f;
  } else if (c < 0.01f) {
    next = -1.0f;
  } else {
    next = c - 0.25f > 0.0f ? c - 0.25f : 0.0f;
  }
  cell.chance = next;
  editSelectedCell(view, cell, "Step chance");
}

// PAD -> 1 -> 2 -> 3 -> 4 -> PAD.
void stepRatchetCycle(EditorView& view, bool right) {
  StepClipboard cell = selectedCell(view);
  const std::int32_t n = cell.ratchets;
  // 0 stands for PAD, which makes five states: 4 gives 5 % 5, so 0. A negative count is treated as
  // 0.
  cell.ratchets = right ? 0 : ((n > 0 ? n : 0) + 1) % 5;
  editSelectedCell(view, cell, "Step ratchets");
}

// The lock values stay stored, as only the mask is cleared.
void clearStepOverrides(EditorView& view) {
  StepClipboard cell = selectedCell(view);
  cell.lockMask = 0;
  cell.chance = -1.0f;
  cell.ratchets = 0;
  editSelectedCell(view, cell, "Clear step overrides");
  setStatusText(view, "All overrides removed from the selected step; its on/off state is unchanged.");
}

void capturePadIntoStep(EditorView& view) {
  float values[kNumLockableParams];
  // Lock j and pad parameter j are the same setting, so one index serves both the parameter id and
  // the lock.
  for (int j = 0; j < kNumLockableParams; ++j) values[j] = loadParam(*view.engine, padParamId(view.selectedPad, j));
  StepClipboard cell = selectedCell(view);
  for (int j = 0; j < kNumLockableParams; ++j) lockSetting(cell, j, values[j]);
  cell.on = 1;
  // Once in this mode, further knob turns change the captured locks and leave the pad's own
  // settings alone.
  view.editMode = kEditStepLocks;
  editSelectedCell(view, cell, "CAPTURE");
  setStatusText(view, "All 24 pad settings captured into the selected step.");
}

}  // namespace

// There is no default case, so a compiler can warn when a new ButtonId has no action here.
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
      return shift ? chooseLayerFile(view) : chooseFile(view, FileKind::kSample, false);
    // The braces keep audition out of the scope of the cases that follow.
    case ButtonId::kAudition: {
      Edit audition;
      audition.op = EditOp::kAudition;
      audition.pad = view.selectedPad;
      applyViewEdit(view, audition);
      return;
    }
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
    case ButtonId::kOutput:
      return toggleOutput(view);
    case ButtonId::kCapture:
      return capturePadIntoStep(view);
    case ButtonId::kChoke:
      return chokeCycle(view, right);
    case ButtonId::kSwing:
      return swingCycle(view, right);
    case ButtonId::kRoundRobin:
      return toggleParam(view, padRoundRobinParamId(view.selectedPad));
  }
}

}  // namespace quor
