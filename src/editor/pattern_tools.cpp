/*
 * Gathers many changes into one Edit and hands it to applyViewEdit, so a CHAOS press carries its
 * settings and its revision step together. CHAOS seeds a generator from the selected pad, step and
 * revision, and ChaosTarget collects the drawn values as parameter changes or as locks in a copied
 * cell. Storing the advanced revision moves the seed on for the next press. The demo pattern is
 * applied only in the message box's continuation, after a Yes.
 */
#include "editor/pattern_tools.h"

#include <cstdio>
#include <vector>

#include "editor/commands.h"
#include "editor/platform.h"

namespace quor {

namespace {

// Draws from the xorshift generator: u in [0, 1) is the low 24 bits of the
// new state.
struct Chaos {
  std::uint32_t state;
  std::uint32_t next() { return state = xorshift32(state); }
  // A float holds 24 bits exactly, so the conversion never rounds up to 1.0.
  float uniform() { return static_cast<float>(next() & 0xFFFFFFu) * (1.0f / 16777216.0f); }
};

constexpr int kPitchChoices[7] = {-12, -7, 0, 0, 5, 7, 12};

// The revision advances without telling the host: "Kit edit revision" is
// the editor's own seed, never automated.
float advancedRevision(float revision) {
  // Wraps to 0.001 rather than 0: 0.5 goes to 0.501, and 0.995 starts again at 0.001.
  const float next = revision > 0.99f ? 0.001f : revision + 0.001f;
  return next < 0.0f ? 0.0f : (next > 1.0f ? 1.0f : next);
}

// Collects CHAOS's settings: parameter changes, or the locks of one step.
struct ChaosTarget {
  bool toLocks;
  StepClipboard cell;
  std::vector<ParamEdit> params;
  void apply(int pad, int setting, float value) {
    if (toLocks) {
      // Only the copied cell changes here; it is also switched on.
      lockSetting(cell, setting, value);
      cell.on = 1;
    } else {
      params.push_back({padParamId(pad, setting), value, HostCall::kGesture});
    }
  }
};

void randomizePad(Chaos& chaos, ChaosTarget& target, int pad) {
  // This draw and the one before the stutter are discarded, but they advance the state; removing,
  // adding or reordering draws changes what a given seed produces.
  chaos.next();
  const std::uint32_t s = chaos.next();
  // Maps -24 to 24 onto 0 to 1: -12 gives 0.25, 0 gives 0.5 and 12 gives 0.75.
  target.apply(pad, kPadPitch, static_cast<float>(kPitchChoices[s % 7] + 24) / 48.0f);
  target.apply(pad, kPadPan, chaos.uniform());
  target.apply(pad, kPadDistortion, 0.65f * chaos.uniform());
  target.apply(pad, kPadBitCrush, 0.4f + 0.6f * chaos.uniform());
  target.apply(pad, kPadGatorRate, chaos.uniform());
  target.apply(pad, kPadGatorDepth, chaos.uniform());
  target.apply(pad, kPadDelayMix, 0.4f * chaos.uniform());
  target.apply(pad, kPadDelayTime, chaos.uniform());
  target.apply(pad, kPadReverse, chaos.uniform() > 0.75f ? 1.0f : 0.0f);
  chaos.next();
  float stutter = 0.0f;
  // About 35% of draws get a stutter, from 1/6 to 1; only those use up the extra draw.
  if (chaos.uniform() >= 0.65f) stutter = static_cast<float>(chaos.next() % 6 + 1) / 6.0f;
  target.apply(pad, kPadStutter, stutter);
  target.apply(pad, kPadRingMix, 0.4f * chaos.uniform());
}

}  // namespace

std::uint32_t chaosSeed(int pad, int step, float revision) {
  // Single precision product, as the random row computes its seed.
  const auto scaled = static_cast<std::uint32_t>(static_cast<std::int32_t>(revision * 10000000.0f));
  // For revisions from 0 to 1 the sum stays above zero and far below overflow, which matters
  // because xorshift never leaves a zero state.
  return static_cast<std::uint32_t>(pad) * 997u + static_cast<std::uint32_t>(step) * 71u + 2u * scaled + 6532421u;
}

void randomizeChaos(EditorView& view, bool allPads) {
  const float revision = loadParam(*view.engine, kParamKitEditRevision);
  Chaos chaos{chaosSeed(view.selectedPad, view.selectedStep, revision)};
  const bool toLocks = !allPads && view.editMode == kEditStepLocks;
  ChaosTarget target{toLocks, readCell(view, view.selectedPad, view.selectedStep), {}};
  // The revision first, silently; then the settings.
  target.params.push_back({kParamKitEditRevision, advancedRevision(revision), HostCall::kSilent});
  if (allPads) {
    // One generator runs through the pads in order, so each continues the sequence instead of
    // repeating it.
    for (int pad = 0; pad < kNumPads; ++pad) randomizePad(chaos, target, pad);
  } else {
    randomizePad(chaos, target, view.selectedPad);
  }
  char label[kEditLabelBytes];
  if (allPads) {
    std::snprintf(label, sizeof label, "CHAOS all pads");
  } else if (toLocks) {
    std::snprintf(label, sizeof label, "CHAOS step %d of pad %d", view.selectedStep + 1, view.selectedPad + 1);
  } else {
    std::snprintf(label, sizeof label, "CHAOS pad %d", view.selectedPad + 1);
  }
  const CellChange change{view.selectedPad, view.selectedStep, target.cell};
  Edit edit;
  edit.label = label;
  edit.cells = &change;
  // With a count of 0 the cell copy is ignored; in lock mode the parameter list holds just the
  // revision.
  edit.cellCount = toLocks ? 1 : 0;
  edit.params = target.params.data();
  edit.paramCount = static_cast<int>(target.params.size());
  edit.dirty = true;
  // The edit points at the local label, cell and vector, so it must be applied before they go out
  // of scope.
  applyViewEdit(view, edit);
  setStatusText(view, allPads    ? "CHAOS ALL: effects randomized on all 16 pads."
                      : toLocks ? "CHAOS STEP: selected step locks randomized. Pad base settings are unchanged."
                                : "CHAOS PAD: selected pad effects randomized.");
}

void loadDemoPattern(EditorView& view) {
  EditorPlatform* platform = editorPlatform();
  if (!platform) return;
  const MessageBoxRequest question{
      "Quor Sampler 16",
      "Replace the current patterns and step locks with the demo?\nSamples and base pad effects will be kept.",
      MessageBoxButtons::kYesNo, MessageBoxIcon::kQuestion};
  platform->showMessageBox(view.window, question, [](EditorView& v, MessageBoxAnswer answer) {
    if (answer != MessageBoxAnswer::kYes) return;
    Edit edit;
    edit.op = EditOp::kDemoPattern;
    edit.label = "Demo pattern";
    applyViewEdit(v, edit);
    setStatusText(v, "Demo pattern loaded. Start the DAW transport. MIDI input remains active.");
  });
}

void copyStep(const Engine& engine, int pad, int step, StepClipboard& clipboard) {
  copyStepCell(engine.pattern.cells[pad][step], clipboard);
}

}  // namespace quor
