// The painting pass: the whole editor, every time, in design units. Every
// value shown is read from the Engine and the view's context now; nothing is
// cached between paints.
#include <bit>
#include <cstdio>

#include "editor/editor_view.h"
#include "editor/layout.h"
#include "editor/widgets.h"
#include "params/number_text.h"

namespace quor {

namespace {

// These captions are literals, so the pad count, step count, MIDI range and effect order they
// quote don't follow the constants or the engine; a change there needs the matching text edited by
// hand.
constexpr const char* kTitle = "QUOR  /  SAMPLER 16";
constexpr const char* kSubtitle = "16 PADS   /   PARAMETER LOCKS   /   WINDOWS VST3   /   0.3";
constexpr const char* kPadsHeadingText = "SAMPLE PADS  /  DROP AUDIO HERE";
constexpr const char* kSequencerHeadingText = "64-STEP SEQUENCER  /  SELECTED PAD";
constexpr const char* kMasterHeadingText = "MASTER FX  /  ALL PADS";
constexpr const char* kChainText = "FILTER > DRIVE > CRUSH > GATOR > COMP > DELAY > REVERB > WIDTH > SAFETY";

void text(Canvas& canvas, Rect r, const char* s, Colour colour, Font font) {
  canvas.drawText(r, s, colour, font, TextAlign::Left);
}

// The plain value of a stepped parameter as a whole number.
int plainInt(const Engine& engine, ParamId id) { return static_cast<int>(toPlain(id, loadParam(engine, id))); }

// Reads a switch from its normalized value. Exactly 0.5 counts as off, the same strict test the
// knob press uses when it flips a two-state parameter.
bool above(const Engine& engine, ParamId id) { return loadParam(engine, id) > 0.5f; }

// Loads the slot once, so the null test and the name come from the same sample even if the slot is
// swapped in between. The sample has to stay alive while the result is used, which is why callers
// run inside the sample read that paintView holds.
const char* sampleName(const Engine& engine, int pad, const char* empty) {
  const Sample* sample = engine.sampleSlots[pad].load();
  return sample ? sample->name : empty;
}

void paintHeader(const EditorView& view, Canvas& canvas) {
  text(canvas, kTitleText, kTitle, kColorAccent, Font::Title);
  text(canvas, kSubtitleText, kSubtitle, kColorTextDim, Font::Small);
  char tempo[64];
  char bpm[32];
  // The tempo is turned into text first and snprintf only joins the pieces; the 1 asks for one
  // decimal, so 120 reads "120.0 BPM".
  formatFixed(bpm, sizeof bpm, static_cast<double>(view.engine->displayTempo.load(kRelaxed)), 1);
  std::snprintf(tempo, sizeof tempo, "%s BPM  |  MIDI 36-51", bpm);
  text(canvas, kTempoText, tempo, kColorText, Font::Label);
}

void paintPads(const EditorView& view, Canvas& canvas) {
  const Engine& engine = *view.engine;
  text(canvas, kPadsHeading, kPadsHeadingText, kColorAccent, Font::Label);
  for (int i = 0; i < kNumPads; ++i) {
    const Rect tile = padTileRect(i);
    const bool selected = i == view.selectedPad;
    canvas.fillRect(tile, selected ? kColorPadSelected : kColorControl);
    // The three-unit strip must come after the tile's fill, which would hide it, and before the
    // frame, which then keeps its outline over the strip's edges.
    if (engine.padFlash[i].load(kRelaxed) > 0) canvas.fillRect(Rect{tile.left, tile.top, tile.right, tile.top + 3}, kColorAccent);
    canvas.frameRect(tile, selected ? kColorAccent : kColorBorder);
    // A pad set to play on its own output shows OUT where its MIDI note
    // (36 + its index, also in the header) stands otherwise.
    const bool own = above(engine, padOutputParamId(i));
    char number[16];
    if (own) {
      std::snprintf(number, sizeof number, "%02d", i + 1);
    } else {
      // Pad index 0 reads "01  36" and index 15 reads "16  51", the two ends of the range in the
      // header.
      std::snprintf(number, sizeof number, "%02d  %d", i + 1, 36 + i);
    }
    text(canvas, Rect{tile.left + 5, tile.top + 3, tile.right - 5, tile.top + 18}, number,
         selected ? kColorAccent : kColorText, Font::Label);
    // Starts 27 units in, to clear the two-digit pad number already drawn from 5 units in on the
    // same row.
    if (own) text(canvas, Rect{tile.left + 27, tile.top + 4, tile.right - 3, tile.top + 18}, "OUT", kColorLock, Font::Small);
    text(canvas, Rect{tile.left + 5, tile.top + 20, tile.right - 5, tile.top + 35}, sampleName(engine, i, "EMPTY"),
         kColorTextDim, Font::Small);
  }
}

void paintChoke(const EditorView& view, Canvas& canvas) {
  // Group 0 means no choke group: it gets the OFF text and an unlit button, while a group of 1 or
  // more shows its number and lights the button.
  const int group = plainInt(*view.engine, padChokeParamId(view.selectedPad));
  char label[32];
  if (group > 0) {
    std::snprintf(label, sizeof label, "CHOKE %d", group);
  } else {
    std::snprintf(label, sizeof label, "CHOKE OFF");
  }
  drawButton(canvas, buttonLayout(ButtonId::kChoke).rect, label, group > 0, false);
}

void paintSwing(const EditorView& view, Canvas& canvas) {
  char value[64];
  formatParamValue(kParamSwing, loadParam(*view.engine, kParamSwing), value);
  char label[80];
  // The precision caps the value at 16 characters, so prefix, value and terminator need at most 23
  // of the 80 bytes whatever the formatter wrote.
  std::snprintf(label, sizeof label, "SWING %.16s", value);
  // Lit by the normalized value rather than the text, so any swing above the bottom of the range
  // lights the button.
  drawButton(canvas, buttonLayout(ButtonId::kSwing).rect, label, loadParam(*view.engine, kParamSwing) > 0.0f, false);
}

// The caption comes from paintView, which also draws it at kPadCaption, so both places name the
// pad and sample from a single read of the slot.
void paintKnobPanel(const EditorView& view, Canvas& canvas, const char* caption) {
  text(canvas, kKnobPanelHeading, caption, kColorAccent, Font::Label);
  for (ButtonId id : {ButtonId::kLoad, ButtonId::kAudition, ButtonId::kChaos}) {
    drawButton(canvas, buttonLayout(id).rect, buttonLayout(id).label, false, false);
  }
  const bool own = above(*view.engine, padOutputParamId(view.selectedPad));
  drawButton(canvas, buttonLayout(ButtonId::kOutput).rect, own ? "OUT: OWN" : "OUT: MAIN", own, false);
  const bool random = above(*view.engine, padRoundRobinParamId(view.selectedPad));
  drawButton(canvas, buttonLayout(ButtonId::kRoundRobin).rect, random ? "RR RANDOM" : "RR CYCLE", random, false);
  const bool locks = view.editMode == kEditStepLocks;
  // Step-lock mode sets both the active and the accent flag, where the two buttons above set only
  // the active one, so the mode that redirects knob edits stands out.
  drawButton(canvas, buttonLayout(ButtonId::kEditMode).rect, locks ? "EDIT: STEP LOCKS" : "EDIT: PAD BASE", locks, locks);
  // Knob indices below kNumLockableParams belong to the selected pad; paintMaster draws the rest,
  // so the two loops together cover each knob once.
  for (int k = 0; k < kNumLockableParams; ++k) {
    const Rect r = knobRect(k);
    drawKnob(view, canvas, k, r.left, r.top, r.width());
  }
}

void paintSequencerButtons(const EditorView& view, Canvas& canvas, const StepCell& cell) {
  const Engine& engine = *view.engine;
  const int p = view.selectedPad;
  char label[64];
  // A null text falls back to the label stored in the layout table; buttons whose wording depends
  // on state pass their own. The shared label buffer can be refilled between calls because each
  // button is drawn before the next text is written.
  auto button = [&](ButtonId id, const char* s, bool active, bool accent) {
    drawButton(canvas, buttonLayout(id).rect, s ? s : buttonLayout(id).label, active, accent);
  };

  const bool padSeq = above(engine, padParamId(p, kPadSequenceEnabled));
  button(ButtonId::kPadSequence, padSeq ? "PAD SEQ ON" : "PAD SEQ OFF", padSeq, false);
  const bool sequencer = above(engine, kParamInternalSequencer);
  button(ButtonId::kSequencer, sequencer ? "SEQUENCER ON" : "MIDI ONLY", sequencer, false);
  button(ButtonId::kCopy, nullptr, false, false);
  // Lit only while the view's clipboard is marked valid, which shows whether there is a step to
  // paste.
  button(ButtonId::kPaste, nullptr, view.clipboardValid != 0, false);
  button(ButtonId::kClearRow, nullptr, false, false);
  button(ButtonId::kRandomRow, nullptr, false, false);
  button(ButtonId::kDemoPattern, nullptr, false, false);

  const ParamId chanceId = padParamId(p, kPadProbability);
  char percent[32];
  // The plain chance is a fraction, scaled here to a percentage without decimals: 0.5 becomes
  // "50", and the doubled percent sign in the format below adds the "%".
  formatFixed(percent, sizeof percent, static_cast<double>(toPlain(chanceId, loadParam(engine, chanceId))) * 100.0, 0);
  std::snprintf(label, sizeof label, "PAD CHANCE %s%%", percent);
  button(ButtonId::kPadChance, label, false, false);
  std::snprintf(label, sizeof label, "PAD RATCHET %d", plainInt(engine, padParamId(p, kPadRatchets)));
  button(ButtonId::kPadRatchet, label, false, false);
  std::snprintf(label, sizeof label, "LENGTH %d", plainInt(engine, padParamId(p, kPadPatternLength)));
  button(ButtonId::kLength, label, false, false);

  const float chance = cell.chance.load(kRelaxed);
  // A negative chance means the step has none of its own and follows the pad. Zero is a real
  // setting and shows as "STEP CHANCE 0%", so this test must stay strictly below zero. The value
  // is loaded once so that the test and the text agree.
  if (chance < 0.0f) {
    button(ButtonId::kStepChance, "STEP CHANCE: PAD", false, true);
  } else {
    formatFixed(percent, sizeof percent, static_cast<double>(chance) * 100.0, 0);
    std::snprintf(label, sizeof label, "STEP CHANCE %s%%", percent);
    button(ButtonId::kStepChance, label, true, true);
  }
  const std::int32_t ratchets = cell.ratchets.load(kRelaxed);
  // Unlike the chance, zero here already means "use the pad's ratchets"; only counts of 1 or more
  // are the step's own.
  if (ratchets <= 0) {
    button(ButtonId::kStepRatchet, "STEP RATCHET: PAD", false, true);
  } else {
    std::snprintf(label, sizeof label, "STEP RATCHET %d", static_cast<int>(ratchets));
    button(ButtonId::kStepRatchet, label, true, true);
  }
  button(ButtonId::kClearStepLocks, nullptr, false, false);
  button(ButtonId::kCapture, nullptr, false, false);
}

void paintStepGrid(const EditorView& view, Canvas& canvas) {
  const Engine& engine = *view.engine;
  const int p = view.selectedPad;
  const int length = plainInt(engine, padParamId(p, kPadPatternLength));
  const int current = engine.currentStep[p].load(kRelaxed);
  // The playhead needs both the global sequencer switch and the pad's own; with either off, the
  // current step is still read but no marker is drawn.
  const bool playhead = above(engine, kParamInternalSequencer) && above(engine, padParamId(p, kPadSequenceEnabled));
  for (int n = 0; n < kStepsPerPad; ++n) {
    const StepCell& cell = engine.pattern.cells[p][n];
    const Rect r = stepCellRect(n);
    const bool on = cell.on.load(kRelaxed) != 0;
    // Steps count from 0, so a length of 16 leaves indices 0 to 15 live and dims 16 onwards. The
    // dimmed colours win over the on state, but the selection frame and lock mark are still drawn
    // there.
    const bool beyond = n >= length;
    canvas.fillRect(r, beyond ? kColorBackground : (on ? kColorStepOn : kColorControl));
    if (playhead && n == current) canvas.fillRect(Rect{r.left, r.top, r.right, r.top + 3}, kColorAccent);
    canvas.frameRect(r, n == view.selectedStep ? kColorLock : kColorBorder);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", n + 1);
    text(canvas, Rect{r.left + 8, r.top + 4, r.left + 42, r.top + 21}, number,
         beyond ? kColorBorder : (on ? kColorText : kColorTextDim), Font::Small);
    if (cell.lockMask.load(kRelaxed) != 0) canvas.fillRect(Rect{r.left + 48, r.top + 11, r.left + 52, r.top + 15}, kColorLock);
  }
}

void paintStepLine(const EditorView& view, Canvas& canvas, const StepCell& cell) {
  // The mask drops any bits outside the lockable settings before counting, so three settings
  // locked gives "3 LOCKS".
  const int locks = std::popcount(cell.lockMask.load(kRelaxed) & kLockMaskBits);
  char line[192];
  std::snprintf(line, sizeof line,
                "STEP %02d  /  %d LOCKS     Left click: toggle step   |   Right click: edit locks   |   Right click "
                "knob: remove lock",
                view.selectedStep + 1, locks);
  text(canvas, kStepLine, line, view.editMode == kEditStepLocks ? kColorLock : kColorTextDim, Font::Small);
}

int meterWidth(float level) {
  if (!(level > 0.0f)) return 0;  // negative (and NaN) levels fill nothing
  // Levels above 1 are held at 1 so the bar can't run past its trough; 0.5 fills half of
  // kMeterLength, with any fraction of a unit cut off.
  return static_cast<int>((level < 1.0f ? level : 1.0f) * kMeterLength);
}

void paintMaster(const EditorView& view, Canvas& canvas) {
  const Engine& engine = *view.engine;
  text(canvas, kMasterHeading, kMasterHeadingText, kColorAccent, Font::Label);
  text(canvas, kChainCaption, kChainText, kColorTextDim, Font::Small);
  paintSwing(view, canvas);
  // Both troughs are filled to full length first, which wipes the rest of the meter; the level
  // bars then grow from the left edge over them.
  canvas.fillRect(kMeterLeft, kColorBackground);
  canvas.fillRect(kMeterRight, kColorBackground);
  const int left = meterWidth(engine.peakLeft.load(kRelaxed));
  const int right = meterWidth(engine.peakRight.load(kRelaxed));
  canvas.fillRect(Rect{kMeterLeft.left, kMeterLeft.top, kMeterLeft.left + left, kMeterLeft.bottom}, kColorAccent);
  canvas.fillRect(Rect{kMeterRight.left, kMeterRight.top, kMeterRight.left + right, kMeterRight.bottom}, kColorAccent);
  for (int k = kNumLockableParams; k < kNumKnobs; ++k) {
    const Rect r = knobRect(k);
    drawKnob(view, canvas, k, r.left, r.top, r.width());
  }
}

}  // namespace

void paintView(EditorView& view, Canvas& canvas) {
  const Engine& engine = *view.engine;
  // While held, no retired sample is freed: names and frames read below
  // stay valid even if a slot changes during the pass.
  beginSampleRead(*view.session);

  // Later fills cover earlier ones, so the order runs from back to front: the whole background,
  // the header row, the panels, then what stands on each panel.
  canvas.fillRect(Rect{0, 0, kDesignWidth, kDesignHeight}, kColorBackground);
  paintHeader(view, canvas);
  for (ButtonId id : {ButtonId::kLoadKit, ButtonId::kSaveKit, ButtonId::kPanic, ButtonId::kHelp}) {
    drawButton(canvas, buttonLayout(id).rect, buttonLayout(id).label, false, false);
  }
  char zoom[16];
  std::snprintf(zoom, sizeof zoom, "%d%%", editorZoomPercent(view));
  drawButton(canvas, buttonLayout(ButtonId::kZoom).rect, zoom, false, false);

  // Has to precede the pads, knobs, grid and meters, since a panel filled afterwards would paint
  // over them.
  for (Rect panel : {kPadsPanel, kKnobPanel, kSequencerPanel, kMasterPanel}) canvas.fillRect(panel, kColorPanel);
  paintPads(view, canvas);

  char caption[192];
  // Long sample names are cut to fit the buffer, terminator included. An empty slot reads, for the
  // first pad, "PAD 01  /  EMPTY SLOT".
  std::snprintf(caption, sizeof caption, "PAD %02d  /  %s", view.selectedPad + 1,
                sampleName(engine, view.selectedPad, "EMPTY SLOT"));
  text(canvas, kPadCaption, caption, kColorText, Font::Small);
  paintChoke(view, canvas);
  drawWaveform(view, canvas);
  paintKnobPanel(view, canvas, caption);

  // A reference to the live cell, not a copy: the button row and the step line each load its
  // fields when they draw.
  const StepCell& cell = engine.pattern.cells[view.selectedPad][view.selectedStep];
  text(canvas, kSequencerHeading, kSequencerHeadingText, kColorAccent, Font::Label);
  paintSequencerButtons(view, canvas, cell);
  paintStepGrid(view, canvas);
  paintStepLine(view, canvas, cell);
  paintMaster(view, canvas);
  text(canvas, kStatusLine, view.statusText, kColorTextDim, Font::Small);

  // Pairs with the begin at the top. Nothing in between returns early, and an added return would
  // have to end the read too, or retired samples would stay unfreed.
  endSampleRead(*view.session);
}

}  // namespace quor
