// What paintView draws, seen through the recording canvas: the layout's
// rectangles, colours and texts for a fresh view and the states that change
// them.
#include <algorithm>
#include <cmath>

#include "editor/widgets.h"
#include "editor_fixture.h"
#include "engine/default_kit.h"
#include "engine/sample_slots.h"
#include "ui/recording_canvas.h"
#include "sequencer/pattern_edit.h"

namespace quor::testing {
namespace {

using Kind = DrawCall::Kind;

// Paints the view into a recording canvas and checks the list of draw calls it leaves behind. A
// test sets engine parameters, pattern cells or view fields, calls paint(), and then looks calls
// up by their exact design-space rectangle, so a shifted element fails just as a wrong colour or
// text does. The canvas holds one paint at a time, so a state change shows only after another
// paint(). Most rectangles are spelled out as numbers, which pins the layout itself; others come
// from the layout functions where the state is the point.
class PaintTest : public EditorTest {
 protected:
  const RecordingCanvas& paint() {
    canvas.clear();
    paintView(*view, canvas);
    return canvas;
  }
  // The marker text tells a text that was not drawn from one that was drawn empty.
  std::string textAt(Rect r) const {
    const DrawCall* call = canvas.textIn(r);
    return call ? call->text : "<none>";
  }
  // The colour of the last fill or frame of exactly this rectangle.
  Colour last(Kind kind, Rect r) const {
    // Runs backwards because a later call covers an earlier one on the same rectangle, so the last
    // match is the colour that stays visible.
    for (auto it = canvas.calls.rbegin(); it != canvas.calls.rend(); ++it) {
      if (it->kind == kind && it->rect == r) return it->colour;
    }
    // Stands for no such call, so a missing fill fails the comparison with the expected colour.
    return 0xFFFFFFFFu;
  }
  int count(Kind kind) const {
    return static_cast<int>(std::count_if(canvas.calls.begin(), canvas.calls.end(), [&](const DrawCall& c) { return c.kind == kind; }));
  }
  // Only a fill of exactly this rectangle counts; a larger fill that covers it does not.
  bool filled(Rect r) const { return canvas.lastFill(r) != nullptr; }

  RecordingCanvas canvas;
};

TEST_F(PaintTest, FreshViewShowsTheLayout) {
  // The tempo text is built from this value, so it is fixed before painting: 120 shows as "120.0
  // BPM".
  engine->displayTempo.store(120.0f);
  paint();
  ASSERT_FALSE(canvas.calls.empty());
  // The background has to be the very first call, since it would cover whatever was drawn before
  // it.
  const DrawCall& first = canvas.calls.front();
  EXPECT_EQ(first.kind, Kind::kFill);
  EXPECT_EQ(first.rect, (Rect{0, 0, 1080, 760}));
  EXPECT_EQ(first.colour, kColorBackground);

  const DrawCall* title = canvas.textIn(Rect{18, 12, 428, 46});
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text, "QUOR  /  SAMPLER 16");
  EXPECT_EQ(title->font, Font::Title);
  EXPECT_EQ(title->colour, kColorAccent);
  EXPECT_EQ(textAt(Rect{20, 45, 490, 62}), "16 PADS   /   PARAMETER LOCKS   /   WINDOWS VST3   /   0.3");
  EXPECT_EQ(textAt(Rect{447, 17, 621, 39}), "120.0 BPM  |  MIDI 36-51");

  struct Label {
    Rect rect;
    const char* text;
  } buttons[] = {
      {{628, 18, 710, 45}, "LOAD KIT"},         {{718, 18, 800, 45}, "SAVE KIT"},
      {{808, 18, 878, 45}, "PANIC"},            {{886, 18, 944, 45}, "HELP"},
      {{952, 18, 1062, 45}, "100%"},            {{715, 86, 761, 111}, "LOAD"},
      {{768, 86, 839, 111}, "AUDITION"},        {{846, 86, 906, 111}, "CHAOS"},
      {{913, 86, 1052, 111}, "EDIT: PAD BASE"}, {{306, 382, 411, 407}, "PAD SEQ OFF"},
      {{419, 382, 540, 407}, "MIDI ONLY"},      {{551, 382, 626, 407}, "COPY"},
      {{634, 382, 709, 407}, "PASTE"},          {{717, 382, 814, 407}, "CLEAR ROW"},
      {{822, 382, 931, 407}, "RANDOM ROW"},     {{939, 382, 1052, 407}, "DEMO PATTERN"},
      {{26, 416, 162, 441}, "PAD CHANCE 100%"}, {{170, 416, 295, 441}, "PAD RATCHET 1"},
      {{303, 416, 402, 441}, "LENGTH 64"},      {{420, 416, 568, 441}, "STEP CHANCE: PAD"},
      {{576, 416, 724, 441}, "STEP RATCHET: PAD"}, {{732, 416, 880, 441}, "CLEAR STEP LOCKS"},
      {{888, 416, 1052, 441}, "CAPTURE PAD -> STEP"}, {{620, 86, 708, 111}, "OUT: MAIN"},
  };
  // Label, fill and frame share the button's rectangle, so each row checks position, text and the
  // inactive look together. The sequencer button reads MIDI ONLY while it is off.
  for (const Label& b : buttons) {
    const DrawCall* label = canvas.textIn(b.rect);
    ASSERT_TRUE(label) << b.text;
    EXPECT_EQ(label->text, b.text);
    EXPECT_EQ(label->align, TextAlign::Centre);
    EXPECT_EQ(label->font, Font::Label);
    EXPECT_EQ(label->colour, kColorText) << b.text << " is inactive";
    EXPECT_EQ(last(Kind::kFill, b.rect), kColorControl) << b.text;
    EXPECT_EQ(last(Kind::kFrame, b.rect), kColorBorder) << b.text;
  }

  for (Rect panel : {Rect{16, 78, 292, 362}, Rect{304, 78, 1064, 362}, Rect{16, 374, 1064, 598}, Rect{16, 610, 1064, 736}}) {
    EXPECT_EQ(last(Kind::kFill, panel), kColorPanel);
  }
  EXPECT_EQ(textAt(Rect{26, 87, 271, 106}), "SAMPLE PADS  /  DROP AUDIO HERE");
  EXPECT_EQ(textAt(Rect{31, 118, 81, 133}), "01  36");
  // Tiles repeat every 65 units across and 46 down. Pad 16 is in column 3 and row 3 counted from
  // 0, hence offsets 3 * 65 = 195 and 3 * 46 = 138.
  EXPECT_EQ(textAt(Rect{31 + 195, 118 + 138, 81 + 195, 133 + 138}), "16  51");
  EXPECT_EQ(textAt(Rect{31, 135, 81, 150}), defaultSoundName(0));
  // A fresh view has pad 1 selected, so its tile differs from its neighbour's in both fill and
  // frame.
  EXPECT_EQ(last(Kind::kFill, Rect{26, 115, 86, 155}), kColorPadSelected);
  EXPECT_EQ(last(Kind::kFrame, Rect{26, 115, 86, 155}), kColorAccent);
  EXPECT_EQ(last(Kind::kFill, Rect{91, 115, 151, 155}), kColorControl);
  EXPECT_EQ(last(Kind::kFrame, Rect{91, 115, 151, 155}), kColorBorder);

  const std::string caption = std::string("PAD 01  /  ") + defaultSoundName(0);
  EXPECT_EQ(textAt(Rect{26, 298, 208, 313}), caption);
  EXPECT_EQ(textAt(Rect{316, 87, 524, 110}), caption);
  EXPECT_EQ(textAt(Rect{26, 382, 294, 406}), "64-STEP SEQUENCER  /  SELECTED PAD");
  EXPECT_EQ(textAt(Rect{26, 574, 1052, 592}),
            "STEP 01  /  0 LOCKS     Left click: toggle step   |   Right click: edit locks   |   Right click knob: "
            "remove lock");
  EXPECT_EQ(canvas.textIn(Rect{26, 574, 1052, 592})->colour, kColorTextDim);
  EXPECT_EQ(textAt(Rect{26, 616, 214, 639}), "MASTER FX  /  ALL PADS");
  EXPECT_EQ(textAt(Rect{222, 618, 812, 637}), "FILTER > DRIVE > CRUSH > GATOR > COMP > DELAY > REVERB > WIDTH > SAFETY");

  // Step 1 selected (amber frame), all off, numbered.
  EXPECT_EQ(last(Kind::kFrame, Rect{26, 452, 85, 477}), kColorLock);
  EXPECT_EQ(last(Kind::kFill, Rect{26, 452, 85, 477}), kColorControl);
  EXPECT_EQ(last(Kind::kFrame, Rect{90, 452, 149, 477}), kColorBorder);
  // The cells stand in four rows of 16, 64 units apart across and 30 down. Step 64 is in column 15
  // and row 3, so it is offset by 64 * 15 and 3 * 30 = 90.
  EXPECT_EQ(textAt(Rect{34 + 64 * 15, 456 + 90, 68 + 64 * 15, 473 + 90}), "64");

  // 24 knobs for the selected pad and 12 for the master section, one circle each; knob index 24 is
  // the first master knob.
  EXPECT_EQ(count(Kind::kCircle), 36);
  const DrawCall& lastCall = canvas.calls.back();
  EXPECT_EQ(lastCall.kind, Kind::kText);
  EXPECT_EQ(lastCall.rect, (Rect{18, 739, 1063, 756}));
  EXPECT_EQ(lastCall.text, "Ready. Play MIDI notes 36-51, or click a pad.");
  EXPECT_EQ(lastCall.colour, kColorTextDim);
  EXPECT_EQ(engine->audioInUse.load(), 0);
}

// Later items cover earlier ones where they overlap, so the order is part of
// the picture: header, panels, pads, overview, knob panel, sequencer,
// master section, status line.
TEST_F(PaintTest, ItemsArePaintedInLayoutOrder) {
  paint();
  struct Item {
    Kind kind;
    Rect rect;
    const char* what;
  } items[] = {
      {Kind::kFill, {0, 0, 1080, 760}, "background"},
      {Kind::kText, kTitleText, "title"},
      {Kind::kText, kSubtitleText, "subtitle"},
      {Kind::kText, kTempoText, "tempo"},
      {Kind::kFill, buttonLayout(ButtonId::kLoadKit).rect, "LOAD KIT"},
      {Kind::kText, buttonLayout(ButtonId::kZoom).rect, "zoom"},
      {Kind::kFill, kPadsPanel, "pads panel"},
      {Kind::kFill, kMasterPanel, "master panel"},
      {Kind::kText, kPadsHeading, "pads heading"},
      {Kind::kFill, padTileRect(0), "pad 1"},
      {Kind::kText, Rect{31 + 195, 135 + 138, 81 + 195, 150 + 138}, "pad 16 name"},
      {Kind::kText, kPadCaption, "pad caption"},
      {Kind::kFill, kWaveformArea, "overview"},
      {Kind::kText, kKnobPanelHeading, "knob panel heading"},
      {Kind::kFill, buttonLayout(ButtonId::kLoad).rect, "LOAD"},
      {Kind::kFill, buttonLayout(ButtonId::kOutput).rect, "OUT"},
      {Kind::kFill, buttonLayout(ButtonId::kEditMode).rect, "edit mode"},
      {Kind::kCircle, Rect{316 + 43 - 17, 119 + 19, 316 + 43 + 17, 119 + 53}, "knob 1"},
      {Kind::kText, kSequencerHeading, "sequencer heading"},
      {Kind::kFill, buttonLayout(ButtonId::kPadSequence).rect, "PAD SEQ"},
      {Kind::kFill, buttonLayout(ButtonId::kDemoPattern).rect, "DEMO PATTERN"},
      {Kind::kFill, buttonLayout(ButtonId::kPadChance).rect, "PAD CHANCE"},
      {Kind::kFill, buttonLayout(ButtonId::kCapture).rect, "CAPTURE"},
      {Kind::kFill, stepCellRect(0), "step 1"},
      {Kind::kFill, stepCellRect(63), "step 64"},
      {Kind::kText, kStepLine, "step line"},
      {Kind::kText, kMasterHeading, "master heading"},
      {Kind::kText, kChainCaption, "chain caption"},
      {Kind::kFill, kMeterLeft, "left meter"},
      {Kind::kFill, kMeterRight, "right meter"},
      {Kind::kCircle, Rect{26 + 40 - 17, 643 + 19, 26 + 40 + 17, 643 + 53}, "master knob 1"},
      {Kind::kText, kStatusLine, "status line"},
  };
  // Starts below zero so that the background, at index 0, passes the strict comparison.
  std::ptrdiff_t previous = -1;
  for (const Item& item : items) {
    // Takes the first call of this kind on this rectangle. Other calls may lie between two items;
    // only the rising order is required.
    const auto it = std::find_if(canvas.calls.begin(), canvas.calls.end(),
                                 [&](const DrawCall& c) { return c.kind == item.kind && c.rect == item.rect; });
    // Stops here when an item is missing, because an index taken from the end iterator would pass
    // as a large one and spoil the checks that follow.
    ASSERT_NE(it, canvas.calls.end()) << item.what;
    const std::ptrdiff_t index = it - canvas.calls.begin();
    EXPECT_GT(index, previous) << item.what;
    previous = index;
  }
}

TEST_F(PaintTest, EmptySlotCaptions) {
  // Publishing a null sample empties the slot, and its default sound name goes with it.
  publishSample(*engine, 2, nullptr);
  view->selectedPad = 2;
  paint();
  EXPECT_EQ(textAt(Rect{31 + 130, 135, 81 + 130, 150}), "EMPTY");
  EXPECT_EQ(textAt(Rect{26, 298, 208, 313}), "PAD 03  /  EMPTY SLOT");
  EXPECT_EQ(textAt(Rect{316, 87, 524, 110}), "PAD 03  /  EMPTY SLOT");
  // The overview shows only its background and centre line.
  const auto waveformLines = std::count_if(canvas.calls.begin(), canvas.calls.end(), [](const DrawCall& c) {
    // Knob pointers are drawn as lines in the accent colour too, so the position is what singles
    // out the waveform's columns.
    return c.kind == Kind::kLine && c.colour == kColorAccent && c.rect.left >= 27 && c.rect.left < 281 &&
           c.rect.top >= 316 && c.rect.bottom <= 350;
  });
  EXPECT_EQ(waveformLines, 0);
}

TEST_F(PaintTest, StepsBeyondTheLengthAreDimmed) {
  // storeParam takes the normalized value, so the length of 16 steps is converted first.
  storeParam(*engine, padParamId(0, kPadPatternLength), toNormalized(padParamId(0, kPadPatternLength), 16.0f));
  // Steps are set on both sides of the length: index 3 plays and keeps its bright look, while
  // index 20 is on but must still look dimmed.
  setStepOn(cell(0, 3), true);
  setStepOn(cell(0, 20), true);
  setStepLock(cell(0, 40), 2, 0.3f);
  paint();
  EXPECT_EQ(textAt(Rect{303, 416, 402, 441}), "LENGTH 16");
  auto stepFill = [&](int n) { return last(Kind::kFill, stepCellRect(n)); };
  auto numberColour = [&](int n) {
    // The number's box sits 8 units in and 4 down from the cell's corner; for step 1 at (26, 452)
    // it starts at (34, 456).
    const Rect r = stepCellRect(n);
    return canvas.textIn(Rect{r.left + 8, r.top + 4, r.left + 42, r.top + 21})->colour;
  };
  EXPECT_EQ(stepFill(3), kColorStepOn);
  EXPECT_EQ(numberColour(3), kColorText);
  EXPECT_EQ(stepFill(4), kColorControl);
  EXPECT_EQ(numberColour(4), kColorTextDim);
  // Index 16 is the first step beyond a length of 16, since indexes start at 0; 20 is switched on
  // and 63 is the last one.
  for (int n : {16, 20, 63}) {
    EXPECT_EQ(stepFill(n), kColorBackground) << n;
    EXPECT_EQ(numberColour(n), kColorBorder) << n;
  }
  // Lock markers show on every step that has one, beyond the length too.
  const Rect r = stepCellRect(40);
  // The marker is a 4 by 4 square inside the cell. For step 1 the same offsets give (74, 463) to
  // (78, 467), the rectangle that must stay unfilled below.
  EXPECT_EQ(last(Kind::kFill, Rect{r.left + 48, r.top + 11, r.left + 52, r.top + 15}), kColorLock);
  EXPECT_FALSE(filled(Rect{74, 463, 78, 467})) << "step 1 has no locks";
}

TEST_F(PaintTest, StepOverrideButtonsShowTheSelectedStep) {
  struct Case {
    float chance;
    int ratchets;
    const char* chanceLabel;
    const char* ratchetLabel;
  } cases[] = {
      {-1.0f, 0, "STEP CHANCE: PAD", "STEP RATCHET: PAD"},
      {0.5f, 3, "STEP CHANCE 50%", "STEP RATCHET 3"},
      {0.0f, 1, "STEP CHANCE 0%", "STEP RATCHET 1"},
  };
  for (const Case& c : cases) {
    // A negative chance and a ratchet count of 0 mean the step has no value of its own, and the
    // labels then refer to the pad.
    setStepChance(cell(0, 0), c.chance);
    setStepRatchets(cell(0, 0), c.ratchets);
    paint();
    const Rect chance = buttonLayout(ButtonId::kStepChance).rect;
    const Rect ratchet = buttonLayout(ButtonId::kStepRatchet).rect;
    EXPECT_EQ(textAt(chance), c.chanceLabel);
    EXPECT_EQ(textAt(ratchet), c.ratchetLabel);
    // Zero counts as an override here: a step set to 0 % shows the active look, and only a
    // negative chance is inactive.
    const bool chanceActive = c.chance >= 0.0f;
    EXPECT_EQ(last(Kind::kFill, chance), chanceActive ? kColorControlActive : kColorControl);
    EXPECT_EQ(last(Kind::kFrame, chance), chanceActive ? kColorLock : kColorBorder);
    EXPECT_EQ(canvas.textIn(chance)->colour, chanceActive ? kColorLock : kColorText);
    // For ratchets zero is the inactive value, so the test is strict, unlike the one for chance.
    const bool ratchetActive = c.ratchets > 0;
    EXPECT_EQ(last(Kind::kFrame, ratchet), ratchetActive ? kColorLock : kColorBorder);
  }
}

TEST_F(PaintTest, ActiveSwitchesAndModeButtons) {
  storeParam(*engine, kParamInternalSequencer, 1.0f);
  storeParam(*engine, padParamId(0, kPadSequenceEnabled), 1.0f);
  // The chance is stored as a plain fraction, 0.75 for 75 %, whereas the ratchet count below needs
  // converting.
  storeParam(*engine, padParamId(0, kPadProbability), 0.75f);
  storeParam(*engine, padParamId(0, kPadRatchets), toNormalized(padParamId(0, kPadRatchets), 3.0f));
  storeParam(*engine, padOutputParamId(0), 1.0f);
  view->editMode = kEditStepLocks;
  // PASTE has the active look only while the clipboard holds something; the fresh view shows it
  // inactive.
  view->clipboardValid = 1;
  paint();
  // The switches light up in the accent colour, but the edit mode button uses the lock colour. The
  // active fill is the same for both.
  for (auto [id, text, colour] : {std::tuple{ButtonId::kPadSequence, "PAD SEQ ON", kColorAccent},
                                  std::tuple{ButtonId::kSequencer, "SEQUENCER ON", kColorAccent},
                                  std::tuple{ButtonId::kPaste, "PASTE", kColorAccent},
                                  std::tuple{ButtonId::kOutput, "OUT: OWN", kColorAccent},
                                  std::tuple{ButtonId::kEditMode, "EDIT: STEP LOCKS", kColorLock}}) {
    const Rect r = buttonLayout(id).rect;
    EXPECT_EQ(textAt(r), text);
    EXPECT_EQ(canvas.textIn(r)->colour, colour) << text;
    EXPECT_EQ(last(Kind::kFill, r), kColorControlActive) << text;
    EXPECT_EQ(last(Kind::kFrame, r), colour) << text;
  }
  EXPECT_EQ(textAt(buttonLayout(ButtonId::kPadChance).rect), "PAD CHANCE 75%");
  EXPECT_EQ(textAt(buttonLayout(ButtonId::kPadRatchet).rect), "PAD RATCHET 3");
  EXPECT_EQ(canvas.textIn(kStepLine)->colour, kColorLock);
}

// A pad on its own output shows OUT in amber where its MIDI note stands;
// the others keep their notes.
TEST_F(PaintTest, PadsOnTheirOwnOutputAreMarked) {
  storeParam(*engine, padOutputParamId(5), 1.0f);
  paint();
  const Rect tile = padTileRect(5);
  // The tile's usual label box is still used, but the text stops after the pad number to leave
  // room for the mark.
  EXPECT_EQ(textAt(Rect{tile.left + 5, tile.top + 3, tile.right - 5, tile.top + 18}), "06");
  const DrawCall* mark = canvas.textIn(Rect{tile.left + 27, tile.top + 4, tile.right - 3, tile.top + 18});
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->text, "OUT");
  EXPECT_EQ(mark->colour, kColorLock);
  EXPECT_EQ(mark->font, Font::Small);
  const Rect other = padTileRect(6);
  EXPECT_EQ(textAt(Rect{other.left + 5, other.top + 3, other.right - 5, other.top + 18}), "07  42");
  // Whole texts are compared, so the output button's "OUT: MAIN" is not counted; pad 1 is selected
  // and keeps the main output.
  EXPECT_EQ(std::count_if(canvas.calls.begin(), canvas.calls.end(), [](const DrawCall& c) { return c.text == "OUT"; }), 1);
}

TEST_F(PaintTest, LockCountTakesOnlyTheLockableBits) {
  // Bits 0, 1 and 24 are set. Only the low 24 belong to lockable settings, so the count shown must
  // be 2 rather than 3.
  cell(0, 0).lockMask.store(0x01000003u);  // bit 24 is no setting
  view->selectedStep = 0;
  paint();
  // The first 19 characters end right after the lock count, which leaves the mouse hints out of
  // the comparison.
  EXPECT_EQ(canvas.textIn(kStepLine)->text.substr(0, 19), "STEP 01  /  2 LOCKS");
}

TEST_F(PaintTest, PlayheadNeedsBothSequencerSwitches) {
  engine->currentStep[0].store(5);
  // The playhead is a strip 3 units high along the top of the cell at index 5, which starts at 26
  // + 64 * 5 = 346.
  const Rect strip{26 + 64 * 5, 452, 85 + 64 * 5, 455};
  struct Case {
    float internal, pad;
    bool shown;
  } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}};
  for (const Case& c : cases) {
    storeParam(*engine, kParamInternalSequencer, c.internal);
    storeParam(*engine, padParamId(0, kPadSequenceEnabled), c.pad);
    paint();
    EXPECT_EQ(filled(strip), c.shown) << c.internal << " " << c.pad;
  }
  // Both switches are still on from the last case, so the strip can only vanish because of the
  // step value -1.
  engine->currentStep[0].store(-1);
  paint();
  for (int n = 0; n < kStepsPerPad; ++n) {
    const Rect r = stepCellRect(n);
    EXPECT_FALSE(filled(Rect{r.left, r.top, r.right, r.top + 3})) << "no strip while the pad is not playing";
  }
}

TEST_F(PaintTest, MetersAreClippedToTheirTroughs) {
  struct Case {
    float level;
    int width;
  } cases[] = {{1.7f, 212}, {-0.2f, 0}, {0.5f, 106}, {1.0f, 212}, {0.001f, 0}};
  // A bar is the level held to 0..1 times the trough's 212 units, in whole units: 0.5 gives 106,
  // 1.7 stays at 212, and 0.001 gives 0.212 and so 0.
  for (const Case& c : cases) {
    engine->peakLeft.store(c.level);
    engine->peakRight.store(c.level);
    paint();
    // An empty bar is still recorded, as a fill of zero width. A full bar has the trough's own
    // rectangle, and the backward search finds the bar because it is drawn later.
    EXPECT_EQ(last(Kind::kFill, Rect{840, 622, 840 + c.width, 627}), kColorAccent) << c.level;
    EXPECT_EQ(last(Kind::kFill, Rect{840, 630, 840 + c.width, 635}), kColorAccent) << c.level;
  }
  // The last level left bars of zero width, so the last fill across the whole trough is its
  // background.
  EXPECT_EQ(last(Kind::kFill, Rect{840, 622, 1052, 627}), kColorBackground);
}

TEST_F(PaintTest, PadFlashShowsAsATopStrip) {
  engine->padFlash[5].store(3);
  paint();
  // Pad 6 is in column 1 and row 1, so its tile starts at 26 + 65 = 91 and 115 + 46 = 161. The
  // strip takes the top 3 units.
  EXPECT_EQ(last(Kind::kFill, Rect{91, 161, 151, 164}), kColorAccent);
  // Pad 1 is selected but has no flash running, so being selected must not bring up a strip.
  EXPECT_FALSE(filled(Rect{26, 115, 86, 118}));
}

// Every zoom draws the same design-space picture; only the zoom label moves.
TEST_F(PaintTest, ZoomChangesOnlyTheZoomLabel) {
  paint();
  // Copied, because the next paint clears the canvas this list belongs to.
  const std::vector<DrawCall> full = canvas.calls;
  struct Case {
    int width, height;
    const char* label;
  } cases[] = {{864, 608, "80%"}, {648, 456, "60%"}, {1350, 950, "125%"}, {1620, 1140, "150%"}};
  for (const Case& c : cases) {
    // The zoom follows from the view's size alone: 864 of 1080 units is 80 %.
    resize(c.width, c.height);
    paint();
    // Equal counts are required before the loop pairs the calls of the two paints by index.
    ASSERT_EQ(canvas.calls.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
      const DrawCall& a = full[i];
      const DrawCall& b = canvas.calls[i];
      EXPECT_EQ(a.rect, b.rect);
      if (a.kind == Kind::kText && a.rect == buttonLayout(ButtonId::kZoom).rect) {
        EXPECT_EQ(a.text, "100%");
        EXPECT_EQ(b.text, c.label);
      } else {
        EXPECT_EQ(a.text, b.text);
      }
    }
  }
}

// Knob geometry and the amber look of a lock in force.
TEST_F(PaintTest, KnobsShowParameterOrLock) {
  view->selectedPad = 2;
  storeParam(*engine, 58, 0.5f);  // pad 3 "Pitch": 0 semitones
  // The lock sits on step 1, the selected step, with a value unlike the pad's 0.5, so the text
  // shows which of the two is in use.
  setStepLock(cell(2, 0), kPadPitch, 0.75f);
  auto knobCalls = [&](int k) {
    const Rect r = knobRect(k);
    std::vector<DrawCall> inside;
    for (const DrawCall& c : canvas.calls) {
      // A line keeps its start point in left and top and its end in right and bottom, so the end
      // may lie above or left of the start. Only the start is tested for lines; other calls must
      // fit inside entirely.
      const bool within = c.kind == Kind::kLine ? (c.rect.left >= r.left && c.rect.left < r.right && c.rect.top >= r.top && c.rect.top < r.bottom)
                                                : (c.rect.left >= r.left && c.rect.right <= r.right && c.rect.top >= r.top && c.rect.bottom <= r.bottom);
      if (within) inside.push_back(c);
    }
    return inside;
  };
  const Rect pitch = knobRect(2);  // (500, 119), width 87
  const int cx = pitch.left + 43;
  // The centre is 36 units down, halfway between the circle's top at 19 and its bottom at 53.
  const int cy = pitch.top + 36;

  paint();
  std::vector<DrawCall> calls = knobCalls(2);
  ASSERT_EQ(calls.size(), 4u) << "label, body, pointer, value";
  EXPECT_EQ(calls[0].text, "Pitch");
  EXPECT_EQ(calls[0].rect, (Rect{pitch.left, pitch.top, pitch.right, pitch.top + 15}));
  EXPECT_EQ(calls[0].colour, kColorTextDim);
  EXPECT_EQ(calls[1].kind, Kind::kCircle);
  EXPECT_EQ(calls[1].rect, (Rect{cx - 17, pitch.top + 19, cx + 17, pitch.top + 53}));
  EXPECT_EQ(calls[1].colour, kColorControl);
  EXPECT_EQ(calls[1].outline, kColorBorder);
  // From the centre to 13 units above it, as the y axis grows downwards.
  EXPECT_EQ(calls[2].rect, (Rect{cx, cy, cx, cy - 13})) << "0.5 points straight up";
  EXPECT_EQ(calls[2].lineWidth, 2);
  EXPECT_EQ(calls[2].colour, kColorAccent);
  char text[64];
  formatParamValue(58, 0.5f, text);
  // The expected text comes from the formatter itself, so this checks which value is shown and not
  // how it is written.
  EXPECT_EQ(calls[3].text, text);
  EXPECT_EQ(calls[3].rect, (Rect{pitch.left + 2, pitch.top + 55, pitch.right - 2, pitch.top + 70}));
  EXPECT_EQ(calls[3].colour, kColorText);

  // Nothing but the mode changes. The pad's own 0.5 is still stored, yet the knob must now show
  // the lock's 0.75.
  view->editMode = kEditStepLocks;
  paint();
  calls = knobCalls(2);
  // The marker is drawn between the pointer and the value, which moves the value text from index 3
  // to index 4.
  ASSERT_EQ(calls.size(), 5u) << "the lock marker joins";
  EXPECT_EQ(calls[0].colour, kColorLock);
  EXPECT_EQ(calls[2].colour, kColorLock);
  EXPECT_EQ(calls[3].rect, (Rect{pitch.right - 9, pitch.top + 4, pitch.right - 4, pitch.top + 9}));
  EXPECT_EQ(calls[3].colour, kColorLock);
  formatParamValue(58, 0.75f, text);
  EXPECT_EQ(calls[4].text, text);
  EXPECT_EQ(calls[4].colour, kColorLock);
  // A pad knob whose bit is clear looks as in PAD BASE mode.
  EXPECT_EQ(knobCalls(3)[0].colour, kColorTextDim);

  // Pointer ends for 0 and 1: nine units left or right and nine down.
  storeParam(*engine, 448, 0.0f);
  storeParam(*engine, 449, 1.0f);
  paint();
  // The pointer sweeps from lower left at 0 over the top at 0.5 to lower right at 1. At 45 degrees
  // a length of 13 gives 13 * 0.707 = 9.19, so 9 whole units each way.
  for (auto [k, dx] : {std::pair{24, -9}, std::pair{25, 9}}) {
    const Rect r = knobRect(k);
    const std::vector<DrawCall> master = knobCalls(k);
    ASSERT_GE(master.size(), 3u);
    // Master knobs have their centre 40 units in, not 43 as the pad's knobs do.
    const int mx = r.left + 40;
    const int my = r.top + 36;
    EXPECT_EQ(master[2].rect, (Rect{mx, my, mx + dx, my + 9})) << k;
    EXPECT_EQ(master[2].colour, kColorAccent) << "master knobs never show locks";
  }
}

TEST_F(PaintTest, WaveformColumns) {
  auto columns = [&] {
    std::vector<DrawCall> lines;
    for (const DrawCall& c : canvas.calls) {
      // The area is 254 columns wide, x 27 to 280, and each column is one vertical line, so its
      // left equals its right.
      if (c.kind == Kind::kLine && c.colour == kColorAccent && c.rect.left == c.rect.right && c.rect.left >= 27 &&
          c.rect.left <= 280 && c.rect.top >= 316 && c.rect.bottom <= 350) {
        lines.push_back(c);
      }
    }
    return lines;
  };
  // A constant +1.5 clips at full scale: every column from y 319 to 333.
  Sample* loud = createSample(1000, 48000.0);
  ASSERT_TRUE(loud);
  // Frames hold two interleaved channels, so 1000 frames are 2000 values.
  for (int i = 0; i < 2000; ++i) loud->frames[i] = 1.5f;
  publishSample(*engine, 0, loud);
  paint();
  std::vector<DrawCall> lines = columns();
  ASSERT_EQ(lines.size(), 254u);
  // Full scale is 14 units from the centre line at 333, so the clipped top is 333 - 14 = 319. The
  // line reaches down to the centre although no frame is near zero.
  EXPECT_EQ(lines.front().rect, (Rect{27, 319, 27, 333}));
  EXPECT_EQ(lines.back().rect, (Rect{280, 319, 280, 333}));
  EXPECT_EQ(last(Kind::kFill, kWaveformArea), kColorBackground);

  // 100 frames: columns whose range is empty draw nothing; a column holding
  // frame j reads that frame alone. Frame j is -j/100 (so lo goes negative).
  Sample* ramp = createSample(100, 48000.0);
  ASSERT_TRUE(ramp);
  for (int j = 0; j < 100; ++j) ramp->frames[2 * j] = ramp->frames[2 * j + 1] = -static_cast<float>(j) / 100.0f;
  publishSample(*engine, 0, ramp);
  paint();
  lines = columns();
  int expected = 0;
  for (int i = 0; i < 254; ++i) {
    // Column i reads frames a up to but not including b. Column 0 gets 0 to 0 and is empty; column
    // 5 gets 500 / 254 = 1 to 600 / 254 = 2, so frame 1 alone.
    const std::int64_t a = i * 100 / 254;
    const std::int64_t b = (i + 1) * 100 / 254;
    // Heights lose their fraction, and a column of height 0 draws nothing. Frame 7 gives 0.98 and
    // so 0, frame 8 gives 1.12 and so 1; frames 8 to 99 therefore leave 92 lines.
    if (b > a && static_cast<int>(-static_cast<float>(a) / 100.0f * 14.0f) != 0) ++expected;
  }
  EXPECT_EQ(static_cast<int>(lines.size()), expected);
  // 0.99 * 14 = 13.86, cut to 13.
  EXPECT_EQ(lines.back().rect.bottom, 333 + 13) << "the last frame, -0.99, reaches 13 units down";
}

// A long sample costs no more to draw: each column reads at most 47 frames,
// here 25 of a column's 39370 or 39371, 1640 apart.
TEST_F(PaintTest, LongSampleColumnsReadAStrideOfTheirFrames) {
  constexpr std::uint32_t n = 10000000;
  Sample* sample = createSample(n, 48000.0);
  ASSERT_TRUE(sample);
  // Writes both channels alike, so the result does not depend on how the two are combined.
  auto setFrame = [&](std::int64_t j, float v) { sample->frames[2 * j] = sample->frames[2 * j + 1] = v; };
  // Column 0 covers frames 0..39369 (stride 1640): a peak at a read frame
  // shows; column 1 starts at 39370, and a peak beside its read frames does not.
  setFrame(1640 * 24, 0.5f);
  // Column 1 reads 39370, 41010, 42650, 44290 and so on. The two full-scale peaks lie at 39371 and
  // 44295, between those frames.
  setFrame(39370 + 1, 1.0f);
  setFrame(39370 + 1640 * 3 + 5, 1.0f);
  // Column 2 starts at 78740: its first frame is read.
  setFrame(78740, -0.5f);
  publishSample(*engine, 0, sample);
  paint();
  std::vector<DrawCall> lines;
  for (const DrawCall& c : canvas.calls) {
    if (c.kind == Kind::kLine && c.colour == kColorAccent && c.rect.left == c.rect.right && c.rect.left >= 27 &&
        c.rect.left <= 280 && c.rect.top >= 316 && c.rect.bottom <= 350) {
      lines.push_back(c);
    }
  }
  // Only columns 0 and 2 may draw. A third line would mean column 1 had read a frame off its
  // stride.
  ASSERT_EQ(lines.size(), 2u);
  // 0.5 * 14 = 7 units, so the positive peak spans 326 to 333 at x 27, and the negative one spans
  // 333 to 340 at x 29. Column 1 would have been x 28.
  EXPECT_EQ(lines[0].rect, (Rect{27, 326, 27, 333}));
  EXPECT_EQ(lines[1].rect, (Rect{29, 333, 29, 340}));
}

}  // namespace
}  // namespace quor::testing
