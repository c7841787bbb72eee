// The command buttons and pattern tools as a user presses them: texts,
// parameter edits with their host gestures, step changes, and the dialogs.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>

#include "editor/buttons.h"
#include "editor/commands.h"
#include "editor/pattern_tools.h"
#include "editor/widgets.h"
#include "editor_fixture.h"
#include "ui/recording_canvas.h"
#include "sequencer/pattern_edit.h"

namespace quor::testing {
namespace {

using namespace vst3;

// Gives the tests below a view that is already attached and has an empty host-call log, plus
// helpers that read back drawn button texts and take exact copies of the engine's data for before
// and after comparisons.
class CommandTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    attach();
    // Reading the log empties it. Tests compare it with complete expected lists, so anything
    // recorded during setup has to be dropped here.
    takeCalls();
  }
  std::string labelOf(ButtonId id) {
    RecordingCanvas canvas;
    paintView(*view, canvas);
    const DrawCall* call = canvas.textIn(buttonLayout(id).rect);
    return call ? call->text : "<none>";
  }
  // Every word of the pattern, for "nothing changed" checks.
  std::vector<std::uint32_t> patternWords() const {
    std::vector<std::uint32_t> words;
    for (const auto& row : engine->pattern.cells) {
      for (const StepCell& c : row) {
        words.push_back(static_cast<std::uint32_t>(c.on.load()));
        words.push_back(c.lockMask.load());
        for (const auto& v : c.lockValues) words.push_back(std::bit_cast<std::uint32_t>(v.load()));
        words.push_back(std::bit_cast<std::uint32_t>(c.chance.load()));
        words.push_back(static_cast<std::uint32_t>(c.ratchets.load()));
      }
    }
    return words;
  }
  // The position in the result is the parameter id, which lets a test patch one entry, such as the
  // edit revision, before comparing two snapshots.
  std::vector<float> params() const {
    std::vector<float> values;
    for (const auto& p : engine->params) values.push_back(p.load());
    return values;
  }
};

TEST_F(CommandTest, EditModeButtonToggles) {
  press(ButtonId::kEditMode);
  EXPECT_EQ(view->editMode, kEditStepLocks);
  EXPECT_EQ(status(), "Editing per-step overrides. Amber knobs are locked; MIDI still uses PAD BASE.");
  EXPECT_EQ(labelOf(ButtonId::kEditMode), "EDIT: STEP LOCKS");
  press(ButtonId::kEditMode);
  EXPECT_EQ(view->editMode, kEditPadBase);
  EXPECT_EQ(status(), "Editing base pad settings. Existing step locks are preserved.");
  // The edit mode is view state: switching it neither edits a parameter nor marks the project as
  // changed.
  EXPECT_TRUE(takeCalls().empty());
}

TEST_F(CommandTest, SequenceSwitches) {
  press(ButtonId::kSequencer);
  EXPECT_EQ(param(kParamInternalSequencer), 1.0f);
  EXPECT_EQ(status(), "Internal sequencer armed. Start the DAW transport; MIDI is also active.");
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 460", "perform 460 1", "end 460"}));
  // The right button toggles this switch just as the left one does; there is no separate backward
  // direction for a two-state button.
  press(ButtonId::kSequencer, PointerPress::kRight);
  EXPECT_EQ(param(kParamInternalSequencer), 0.0f);
  EXPECT_EQ(status(), "MIDI ONLY: the internal sequencer is off. Draw notes 36-51 in your DAW.");

  // Pad parameters are laid out 28 to a pad, so the sequence switch of pad 3 is 3 * 28 + 24 = 108,
  // the id in the gesture below.
  view->selectedPad = 3;
  press(ButtonId::kPadSequence);
  EXPECT_EQ(param(padParamId(3, kPadSequenceEnabled)), 1.0f);
  takeCalls();
  press(ButtonId::kPadSequence);
  EXPECT_EQ(param(padParamId(3, kPadSequenceEnabled)), 0.0f);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 108", "perform 108 0", "end 108"}));
}

TEST_F(CommandTest, PanicStopsTheSequencer) {
  // storeParam writes the engine value without leaving a host call, so the exact list checked
  // after the panic press holds that press's gesture alone.
  storeParam(*engine, kParamInternalSequencer, 1.0f);
  EXPECT_EQ(labelOf(ButtonId::kSequencer), "SEQUENCER ON");
  press(ButtonId::kPanic);
  // Panic takes two routes: a request counter on the engine for voices and tails, and an ordinary
  // parameter gesture that switches 460 off so that the host sees the change.
  EXPECT_EQ(engine->panicRequest.load(), 1);
  EXPECT_EQ(param(kParamInternalSequencer), 0.0f);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 460", "perform 460 0", "end 460"}));
  EXPECT_EQ(status(), "PANIC: voices and effect tails cleared; internal sequencer stopped. MIDI stays available.");
  EXPECT_EQ(labelOf(ButtonId::kSequencer), "MIDI ONLY");
}

TEST_F(CommandTest, AuditionPlaysTheSelectedPadOncePerPress) {
  view->selectedPad = 11;
  press(ButtonId::kAudition);
  // The second of two quick clicks arrives as a double click. It has to count as a press of its
  // own, or fast tapping would lose hits; two presses therefore leave a count of 2.
  press(ButtonId::kAudition, PointerPress::kLeftDouble);
  EXPECT_EQ(engine->auditionRequests[11].load(), 2);
}

TEST_F(CommandTest, HelpBox) {
  press(ButtonId::kHelp);
  ASSERT_EQ(platform->boxes.size(), 1u);
  EXPECT_STREQ(platform->boxes[0].caption, "Quor Sampler 16 - Help");
  EXPECT_EQ(platform->boxes[0].buttons, MessageBoxButtons::kOk);
  const std::string text = platform->boxTexts[0];
  // The first line is 66 characters long, and the two newlines after it make 68.
  EXPECT_EQ(text.substr(0, 68), "MIDI: notes 36-51 trigger pads 1-16, even when the DAW is stopped.\n\n");
  // Lines are counted by their separators: 30 newlines and no trailing one, which is checked
  // further down, make 31 lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30) << "31 lines";
  for (const char* named : {"OUT: MAIN / OUT: OWN sets the selected pad's output.", "Shift+drop", "Shift+LOAD",
                            "right-click one to remove it", "CHOKE", "SWING", "RR CYCLE", "RR RANDOM"}) {
    EXPECT_NE(text.find(named), std::string::npos) << named;
  }
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\nCHAOS randomizes the pad/step. Shift+CHAOS randomizes all pads.\n"), std::string::npos);
}

// Presses the three dialog buttons in a row and then reads the recorded requests in the same
// order, so index 0 is the sample, 1 the kit to open and 2 the kit to save.
TEST_F(CommandTest, DialogsCarryTheirTitlesFiltersAndFlags) {
  press(ButtonId::kLoad);
  press(ButtonId::kLoadKit);
  press(ButtonId::kSaveKit);
  // This has to stop the test on failure, because the references below index into the vector.
  ASSERT_EQ(platform->dialogs.size(), 3u);
  const FileDialogRequest& sample = platform->dialogs[0];
  EXPECT_EQ(sample.kind, FileDialogKind::kOpen);
  EXPECT_STREQ(sample.title, "Load a sample into the selected pad");
  ASSERT_EQ(sample.filterCount, 2);
  EXPECT_STREQ(sample.filters[0].description, "Audio samples (*.wav;*.aif;*.aiff;*.aifc;*.flac)");
  EXPECT_STREQ(sample.filters[0].patterns, "*.wav;*.aif;*.aiff;*.aifc;*.flac");
  EXPECT_STREQ(sample.filters[1].description, "All files");
  EXPECT_STREQ(sample.filters[1].patterns, "*.*");
  EXPECT_STREQ(sample.defaultExtension, "wav");
  EXPECT_EQ(sample.flags, 0x81008u);
  const FileDialogRequest& open = platform->dialogs[1];
  EXPECT_EQ(open.kind, FileDialogKind::kOpen);
  EXPECT_STREQ(open.title, "Load Quor kit");
  ASSERT_EQ(open.filterCount, 1);
  EXPECT_STREQ(open.filters[0].description, "Quor Sampler kits (*.quorkit)");
  EXPECT_STREQ(open.filters[0].patterns, "*.quorkit");
  EXPECT_STREQ(open.defaultExtension, "quorkit");
  EXPECT_EQ(open.flags, 0x81008u);
  const FileDialogRequest& save = platform->dialogs[2];
  EXPECT_EQ(save.kind, FileDialogKind::kSave);
  EXPECT_STREQ(save.title, "Save self-contained Quor kit");
  // Both kinds of dialog share the bits 0x80008. The open dialogs add 0x1000, while saving adds
  // 0x802 instead.
  EXPECT_EQ(save.flags, 0x8080Au);
  // All three were cancelled: nothing changed, the status included.
  EXPECT_EQ(status(), "Ready. Play MIDI notes 36-51, or click a pad.");
  EXPECT_TRUE(takeCalls().empty());
}

// The button works from the current width: below 1000 it asks for 1080, from 1000 to 1249 for
// 1350, and from 1250 up for 864. Starting at 1080 this gives the round 1350, 864, 1080.
TEST_F(CommandTest, ZoomAsksTheHostForTheNextSize) {
  press(ButtonId::kZoom);
  EXPECT_EQ(view->width, 1080) << "without a frame nothing happens";
  RecordingFrame frame;
  plugView->setFrame(&frame);
  // Heights keep the 1080 x 760 proportions: 1.25 times gives 1350 x 950 and 0.8 times gives 864 x
  // 608.
  struct Step {
    int width, height;
  } steps[] = {{1350, 950}, {864, 608}, {1080, 760}, {1350, 950}};
  for (const Step& s : steps) {
    press(ButtonId::kZoom);
    ASSERT_FALSE(frame.requests.empty());
    EXPECT_EQ(frame.requests.back().right, s.width);
    EXPECT_EQ(frame.requests.back().bottom, s.height);
    EXPECT_EQ(view->width, s.width);
    EXPECT_EQ(window()->width, s.width);
  }
  EXPECT_EQ(labelOf(ButtonId::kZoom), "125%");
  struct From {
    int width, next;
  } others[] = {{648, 1080}, {999, 1080}, {1000, 1350}, {1249, 1350}, {1250, 864}, {1620, 864}};
  for (const From& f : others) {
    resize(f.width, 760);
    press(ButtonId::kZoom);
    EXPECT_EQ(frame.requests.back().right, f.next) << f.width;
  }
  // The frame is a local object, so the view has to let go of it before this function returns.
  plugView->setFrame(nullptr);
}

TEST_F(CommandTest, CopyAndPasteMoveOneStep) {
  press(ButtonId::kPaste);
  EXPECT_EQ(status(), "Ready. Play MIDI notes 36-51, or click a pad.") << "nothing to paste yet";
  EXPECT_TRUE(takeCalls().empty());

  StepCell& source = cell(2, 5);
  // Settings 3 and 23 are locked; 23 is the last of the 24 lockable ones, so the top bit of the
  // mask is covered too.
  setStepLock(source, 3, 0.25f);
  setStepLock(source, 23, 0.75f);
  setStepChance(source, 0.4f);
  setStepRatchets(source, 3);
  setStepOn(source, true);
  view->selectedPad = 2;
  view->selectedStep = 5;
  press(ButtonId::kCopy);
  EXPECT_EQ(status(), "Step copied, including locks, probability and ratchets.");
  EXPECT_EQ(view->clipboardValid, 1);
  EXPECT_EQ(view->stepClipboard.lockMask, (1u << 3) | (1u << 23));
  EXPECT_EQ(view->stepClipboard.ratchets, 3);
  EXPECT_EQ(view->stepClipboard.chance, 0.4f);

  // A different pad and step show that paste goes to the current selection and not back to where
  // the copy was made.
  view->selectedPad = 9;
  view->selectedStep = 60;
  press(ButtonId::kPaste);
  EXPECT_EQ(status(), "Step pasted.");
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"dirty 1"})) << "no parameter changes";
  const StepCell& target = cell(9, 60);
  EXPECT_EQ(target.on.load(), 1);
  EXPECT_EQ(target.lockMask.load(), source.lockMask.load());
  EXPECT_EQ(target.chance.load(), 0.4f);
  EXPECT_EQ(target.ratchets.load(), 3);
  // The whole value array is copied, including values whose mask bit is clear, not just settings 3
  // and 23.
  for (int k = 0; k < kNumLockableParams; ++k) EXPECT_EQ(target.lockValues[k].load(), source.lockValues[k].load()) << k;
  // Pasting a step that is on leaves the pad's sequence switch alone, unlike a knob edit in STEP
  // LOCKS mode, which turns it on.
  EXPECT_EQ(param(padParamId(9, kPadSequenceEnabled)), 0.0f);

  // Out-of-range words are clamped on the way in.
  view->stepClipboard.ratchets = 7;
  view->stepClipboard.chance = -3.0f;
  // Only the low 24 bits name lockable settings, so 0xFF000001 is reduced to 1. In the same paste,
  // ratchets 7 become 4, chance -3 becomes -1 and the lock value 2 becomes 1.
  view->stepClipboard.lockMask = 0xFF000001u;
  view->stepClipboard.lockValues[0] = 2.0f;
  press(ButtonId::kPaste);
  EXPECT_EQ(target.ratchets.load(), 4);
  EXPECT_EQ(target.chance.load(), -1.0f);
  EXPECT_EQ(target.lockMask.load(), 1u);
  EXPECT_EQ(target.lockValues[0].load(), 1.0f);

  // The clipboard belongs to its view.
  IPlugView* other = instance->createView("editor");
  EXPECT_EQ(editorOf(other).clipboardValid, 0);
  // createView hands over a reference, which has to be given back here.
  other->release();
}

TEST_F(CommandTest, ClearRowKeepsStoredLockValues) {
  view->selectedPad = 1;
  // The first step, one in the middle and the last one, so that a loop ending too early would be
  // noticed.
  for (int n : {0, 7, 63}) {
    setStepLock(cell(1, n), 4, 0.9f);
    setStepChance(cell(1, n), 0.5f);
    setStepRatchets(cell(1, n), 2);
    setStepOn(cell(1, n), true);
  }
  setStepOn(cell(2, 0), true);
  // Clearing drops the on state and the lock mask and puts chance and ratchets back to -1 and 0,
  // the values that mean the pad's own setting applies. Stored lock values stay, and have no
  // effect while their mask bit is clear.
  press(ButtonId::kClearRow);
  for (int n : {0, 7, 63}) {
    EXPECT_EQ(cell(1, n).on.load(), 0);
    EXPECT_EQ(cell(1, n).lockMask.load(), 0u);
    EXPECT_EQ(cell(1, n).chance.load(), -1.0f);
    EXPECT_EQ(cell(1, n).ratchets.load(), 0);
    EXPECT_EQ(cell(1, n).lockValues[4].load(), 0.9f);
  }
  EXPECT_EQ(cell(2, 0).on.load(), 1) << "other pads keep their rows";
  // The project is marked once for the whole row, not once for each step.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"dirty 1"}));
  // Knobs then show the pad values, although old lock values are stored.
  pressIn(stepCellRect(7));
  press(ButtonId::kEditMode);
  EXPECT_EQ(knobValue(*view, 4), param(padParamId(1, 4)));
}

TEST_F(CommandTest, RandomRowFromTheRevisionSeed) {
  // The seed is the revision times 10000000, plus 4268852, plus the pad: pad 4 at revision 0 gives
  // 4268856. The revision is read before it advances by 0.001; from 0.995 it starts again at 0.
  // The third case reuses pad 0, so steps left on by the first must be switched off where the new
  // draw says so.
  struct Case {
    int pad;
    float revision, after;
    std::uint32_t seed;
  } cases[] = {{0, 0.0f, 0.001f, 4268852u}, {4, 0.0f, 0.001f, 4268856u}, {0, 0.995f, 0.0f, 9950000u + 4268852u}};
  for (const Case& c : cases) {
    view->selectedPad = c.pad;
    storeParam(*engine, kParamKitEditRevision, c.revision);
    takeCalls();
    press(ButtonId::kRandomRow);
    std::uint32_t x = c.seed;
    int on = 0;
    for (int n = 0; n < kStepsPerPad; ++n) {
      // A 32-bit xorshift generator, advanced once for each step. The shifts and their order must
      // match the code under test, since one difference changes the rest of the row.
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      // The low 24 bits divided by 2^24 give a value from 0 up to but not including 1. Being below
      // 0.25 turns on about 16 of the 64 steps, well inside the loose limits checked after the
      // loop.
      const int expected = static_cast<float>(x & 0xFFFFFFu) / 16777216.0f < 0.25f ? 1 : 0;
      EXPECT_EQ(cell(c.pad, n).on.load(), expected) << "pad " << c.pad << " step " << n;
      on += expected;
    }
    EXPECT_GT(on, 4);
    EXPECT_LT(on, 32);
    EXPECT_EQ(param(kParamKitEditRevision), c.after);
    EXPECT_EQ(param(padParamId(c.pad, kPadSequenceEnabled)), 1.0f);
    // The revision changes without a gesture, so it does not appear here. The sequence switch is
    // sent even when it is already on, as in the third case.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin " + std::to_string(c.pad * 28 + 24),
                                                     "perform " + std::to_string(c.pad * 28 + 24) + " 1",
                                                     "end " + std::to_string(c.pad * 28 + 24), "dirty 1"}));
  }
}

TEST_F(CommandTest, PadCycles) {
  auto chanceLabels = [&](std::vector<PointerPress> presses) {
    std::vector<std::string> labels;
    for (PointerPress p : presses) {
      press(ButtonId::kPadChance, p);
      labels.push_back(labelOf(ButtonId::kPadChance));
    }
    return labels;
  };
  const auto L = PointerPress::kLeft;
  const auto R = PointerPress::kRight;
  // The left button walks down from 100% and wraps after 0%; the right button goes one place back,
  // here from 75% to 100%.
  EXPECT_EQ(chanceLabels({L, L, L, L, L, L, R}),
            (std::vector<std::string>{"PAD CHANCE 75%", "PAD CHANCE 50%", "PAD CHANCE 25%", "PAD CHANCE 0%",
                                      "PAD CHANCE 100%", "PAD CHANCE 75%", "PAD CHANCE 100%"}));
  takeCalls();
  std::vector<std::string> ratchets;
  for (PointerPress p : {L, L, L, L, L, R}) {
    press(ButtonId::kPadRatchet, p);
    ratchets.push_back(labelOf(ButtonId::kPadRatchet));
  }
  EXPECT_EQ(ratchets, (std::vector<std::string>{"PAD RATCHET 2", "PAD RATCHET 3", "PAD RATCHET 4", "PAD RATCHET 1",
                                                "PAD RATCHET 2", "PAD RATCHET 1"}));
  // Six presses with begin, perform and end make 18 calls.
  EXPECT_EQ(shapes(takeCalls()).size(), 18u) << "one complete gesture per press";

  std::vector<std::string> lengths;
  for (PointerPress p : {L, L, R}) {
    press(ButtonId::kLength, p);
    lengths.push_back(labelOf(ButtonId::kLength));
  }
  // Length has no backward direction: the right button moves from 32 on to 64, where a step back
  // would have given 16.
  EXPECT_EQ(lengths, (std::vector<std::string>{"LENGTH 16", "LENGTH 32", "LENGTH 64"}));
  const ParamId length = padParamId(0, kPadPatternLength);
  // The button picks the next stop above the current length, so 20 leads to 32 and 40 leads to 64.
  storeParam(*engine, length, toNormalized(length, 20.0f));
  press(ButtonId::kLength);
  EXPECT_EQ(labelOf(ButtonId::kLength), "LENGTH 32") << "a length set by the host joins the cycle";
  storeParam(*engine, length, toNormalized(length, 40.0f));
  press(ButtonId::kLength);
  EXPECT_EQ(labelOf(ButtonId::kLength), "LENGTH 64");
}

// A step has one more position than a pad, the one that follows the pad's setting. The left button
// cycles through it, while the right button jumps straight to it: from 75% it gives PAD, not 100%.
TEST_F(CommandTest, StepCycles) {
  const auto L = PointerPress::kLeft;
  const auto R = PointerPress::kRight;
  std::vector<std::string> chance;
  for (PointerPress p : {L, L, L, L, L, L, L, L, R}) {
    press(ButtonId::kStepChance, p);
    chance.push_back(labelOf(ButtonId::kStepChance));
  }
  EXPECT_EQ(chance, (std::vector<std::string>{"STEP CHANCE 100%", "STEP CHANCE 75%", "STEP CHANCE 50%",
                                              "STEP CHANCE 25%", "STEP CHANCE 0%", "STEP CHANCE: PAD",
                                              "STEP CHANCE 100%", "STEP CHANCE 75%", "STEP CHANCE: PAD"}));
  std::vector<std::string> ratchet;
  for (PointerPress p : {L, L, L, L, L, L, L, R}) {
    press(ButtonId::kStepRatchet, p);
    ratchet.push_back(labelOf(ButtonId::kStepRatchet));
  }
  EXPECT_EQ(ratchet, (std::vector<std::string>{"STEP RATCHET 1", "STEP RATCHET 2", "STEP RATCHET 3", "STEP RATCHET 4",
                                               "STEP RATCHET: PAD", "STEP RATCHET 1", "STEP RATCHET 2",
                                               "STEP RATCHET: PAD"}));
  // Each press marks the project; no parameter changes.
  for (const std::string& call : takeCalls()) EXPECT_EQ(call, "dirty 1");
}

TEST_F(CommandTest, ClearStepLocksAndCapture) {
  view->selectedPad = 6;
  view->selectedStep = 17;
  StepCell& c = cell(6, 17);
  // The step starts off, so the later check shows that capturing switches it on.
  EXPECT_EQ(c.on.load(), 0);
  storeParam(*engine, padParamId(6, kPadPan), 0.125f);
  press(ButtonId::kCapture);
  EXPECT_EQ(status(), "All 24 pad settings captured into the selected step.");
  EXPECT_EQ(view->editMode, kEditStepLocks);
  EXPECT_EQ(c.on.load(), 1);
  // 0xFFFFFF is 24 set bits, one for each lockable setting.
  EXPECT_EQ(c.lockMask.load(), 0xFFFFFFu);
  for (int j = 0; j < kNumLockableParams; ++j) {
    EXPECT_EQ(c.lockValues[j].load(), param(padParamId(6, j))) << j;
    EXPECT_TRUE(knobLocked(*view, j)) << "all 24 knobs amber";
  }
  // The step keeps the captured value after the pad changes.
  storeParam(*engine, padParamId(6, kPadPan), 0.9f);
  EXPECT_EQ(knobValue(*view, kPadPan), 0.125f);

  setStepChance(c, 0.5f);
  setStepRatchets(c, 2);
  // Chance and ratchets count as overrides and are reset with the mask. The on state and the
  // stored lock values survive, so the 0.125 captured for pan is still there, though no longer in
  // use.
  press(ButtonId::kClearStepLocks);
  EXPECT_EQ(status(), "All overrides removed from the selected step; its on/off state is unchanged.");
  EXPECT_EQ(c.lockMask.load(), 0u);
  EXPECT_EQ(c.chance.load(), -1.0f);
  EXPECT_EQ(c.ratchets.load(), 0);
  EXPECT_EQ(c.on.load(), 1);
  EXPECT_EQ(c.lockValues[kPadPan].load(), 0.125f);
}

TEST_F(CommandTest, KnobEditsByMode) {
  view->selectedPad = 15;
  // The last argument asks for a complete gesture. Without it just the perform call is sent, as
  // during a drag whose begin and end come from elsewhere. Pad 15 starts at 15 * 28 = 420.
  setKnobValue(*view, 0, 0.3f, true);
  EXPECT_EQ(param(420), 0.3f);
  EXPECT_EQ(shapes(takeCalls()), (std::vector<std::string>{"begin 420", "perform 420", "end 420"}));
  // Values are clamped to the range 0 to 1 before they are stored: -0.5 becomes 0 and 2.0 becomes
  // 1.
  setKnobValue(*view, 0, -0.5f, false);
  EXPECT_EQ(param(420), 0.0f);
  setKnobValue(*view, 0, 2.0f, false);
  EXPECT_EQ(param(420), 1.0f);
  EXPECT_EQ(shapes(takeCalls()), (std::vector<std::string>{"perform 420", "perform 420"}));

  view->selectedPad = 0;
  view->editMode = kEditStepLocks;
  view->selectedStep = 3;
  // In this mode the edit sets the lock bit, stores the value and turns the step on. It also
  // enables the pad's sequence, parameter 24 for pad 0, with a complete gesture although the last
  // argument is false.
  setKnobValue(*view, kPadRelease, 0.6f, false);
  EXPECT_EQ(cell(0, 3).lockMask.load(), 1u << kPadRelease);
  EXPECT_EQ(cell(0, 3).lockValues[kPadRelease].load(), 0.6f);
  EXPECT_EQ(cell(0, 3).on.load(), 1);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 24", "perform 24 1", "end 24", "dirty 1"}));
  const auto before = cell(0, 3).lockMask.load();
  // Knob 30 lies beyond the 24 lockable settings, so it goes to parameter 454 and leaves the
  // step's mask as it was.
  setKnobValue(*view, 30, 0.4f, false);
  EXPECT_EQ(param(454), 0.4f) << "master knobs edit parameters in STEP LOCKS mode too";
  EXPECT_EQ(cell(0, 3).lockMask.load(), before);
}

TEST_F(CommandTest, StatusTextIsCutAt191Bytes) {
  const std::string longText(250, 'x');
  setStatusText(*view, longText.c_str());
  EXPECT_EQ(status(), longText.substr(0, 191));
  // A null text is accepted and clears the status.
  setStatusText(*view, nullptr);
  EXPECT_EQ(status(), "");
  // A cut never leaves half a character behind.
  const std::string accents = std::string(190, 'a') + "\xC3\xA9" + "tail";
  setStatusText(*view, accents.c_str());
  EXPECT_EQ(status(), std::string(190, 'a'));
}

// CHAOS, computed here independently from the seed and the draw table.
struct ChaosDraws {
  // The generator's running state, seeded by whoever creates the object. It carries over from one
  // pad() call to the next, and a seed of zero would stay zero for good.
  std::uint32_t x;
  std::uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  // A float holds 24-bit integers exactly, so the division loses nothing and the result stays
  // below 1.
  float u() { return static_cast<float>(next() & 0xFFFFFF) / 16777216.0f; }
  // Setting index and value, in draw order.
  std::vector<std::pair<int, float>> pad() {
    // Zero is listed twice, which gives it two chances in seven.
    static const int pitches[7] = {-12, -7, 0, 0, 5, 7, 12};
    std::vector<std::pair<int, float>> out;
    // This draw is thrown away, as is the one after setting 6. Both must stay, because the values
    // that follow depend on how many draws came before them.
    next();
    // Maps -24 to 24 semitones onto 0 to 1: -12 becomes 0.25, 0 becomes 0.5 and 12 becomes 0.75.
    out.push_back({2, static_cast<float>(pitches[next() % 7] + 24) / 48.0f});
    out.push_back({1, u()});
    out.push_back({8, 0.65f * u()});
    out.push_back({9, 0.4f + 0.6f * u()});
    out.push_back({13, u()});
    out.push_back({12, u()});
    out.push_back({17, 0.4f * u()});
    out.push_back({16, u()});
    out.push_back({6, u() > 0.75f ? 1.0f : 0.0f});
    next();
    const float u2 = u();
    // The extra draw happens only when u2 is at least 0.65, giving 1/6 to 6/6 in steps of one
    // sixth. One pad therefore uses 13 or 14 draws, and when several pads share a stream this
    // shifts the values of those that follow.
    out.push_back({22, u2 < 0.65f ? 0.0f : static_cast<float>(next() % 6 + 1) / 6.0f});
    out.push_back({20, 0.4f * u()});
    return out;
  }
};

TEST_F(CommandTest, ChaosRandomizesTheSelectedPad) {
  EXPECT_EQ(chaosSeed(0, 0, 0.0f), 6532421u);
  view->selectedPad = 3;
  view->selectedStep = 10;
  press(ButtonId::kChaos);
  EXPECT_EQ(status(), "CHAOS PAD: selected pad effects randomized.");
  EXPECT_EQ(param(kParamKitEditRevision), 0.001f);
  // The selected pad and step both enter the seed: 3 * 997 + 10 * 71 + 6532421 = 6536122 at
  // revision 0.
  ChaosDraws draws{3u * 997u + 10u * 71u + 6532421u};
  const auto expected = draws.pad();
  for (auto [k, v] : expected) EXPECT_EQ(param(padParamId(3, k)), v) << "setting " << k;
  const std::vector<std::string> calls = takeCalls();
  // Eleven settings with three calls each, plus the project mark, make 34. The revision moves
  // without a gesture here too.
  ASSERT_EQ(calls.size(), 11u * 3u + 1u) << "a complete gesture per setting, then the project marked";
  EXPECT_EQ(calls[0], "begin " + std::to_string(3 * 28 + 2));
  EXPECT_EQ(calls.back(), "dirty 1");

  // The next press starts from the advanced revision.
  press(ButtonId::kChaos);
  ChaosDraws second{chaosSeed(3, 10, 0.001f)};
  for (auto [k, v] : second.pad()) EXPECT_EQ(param(padParamId(3, k)), v) << "setting " << k;
  // Different end states confirm that the second press did not simply repeat the first sequence.
  EXPECT_NE(second.x, draws.x);

  storeParam(*engine, kParamKitEditRevision, 0.995f);
  press(ButtonId::kChaos);
  // From 0.995 CHAOS wraps to 0.001, whereas the random row goes from the same revision to 0.
  EXPECT_EQ(param(kParamKitEditRevision), 0.001f);
}

TEST_F(CommandTest, ChaosInStepLocksModeLocksTheSelectedStep) {
  view->selectedPad = 1;
  view->selectedStep = 2;
  view->editMode = kEditStepLocks;
  const std::vector<float> before = params();
  press(ButtonId::kChaos);
  EXPECT_EQ(status(), "CHAOS STEP: selected step locks randomized. Pad base settings are unchanged.");
  // The eleven settings of the draw table; the other 13 lockable ones stay unlocked.
  const std::uint32_t bits = (1u << 1) | (1u << 2) | (1u << 6) | (1u << 8) | (1u << 9) | (1u << 12) | (1u << 13) |
                             (1u << 16) | (1u << 17) | (1u << 20) | (1u << 22);
  EXPECT_EQ(cell(1, 2).lockMask.load(), bits);
  EXPECT_EQ(cell(1, 2).on.load(), 1);
  ChaosDraws draws{chaosSeed(1, 2, 0.0f)};
  for (auto [k, v] : draws.pad()) EXPECT_EQ(cell(1, 2).lockValues[k].load(), v) << k;
  std::vector<float> after = params();
  // The revision is the one parameter expected to move, so its old value is put back before the
  // full comparison. This also shows that the pad's sequence switch stays untouched, unlike after
  // a knob edit in this mode.
  after[kParamKitEditRevision] = before[kParamKitEditRevision];
  EXPECT_EQ(after, before) << "no parameter but the revision changes";
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"dirty 1"}));
}

TEST_F(CommandTest, ShiftChaosRandomizesAllPadsEvenInStepLocksMode) {
  view->editMode = kEditStepLocks;
  view->selectedPad = 5;
  const std::vector<std::uint32_t> pattern = patternWords();
  press(ButtonId::kChaos, PointerPress::kLeft, true);
  EXPECT_EQ(status(), "CHAOS ALL: effects randomized on all 16 pads.");
  EXPECT_EQ(patternWords(), pattern) << "no step is touched";
  // One stream serves the 16 pads in order, starting from the selected pad's seed, 5 * 997 +
  // 6532421 = 6537406. Reseeding for each pad, or visiting them in another order, would give
  // different values.
  ChaosDraws draws{chaosSeed(5, 0, 0.0f)};
  for (int pad = 0; pad < kNumPads; ++pad) {
    for (auto [k, v] : draws.pad()) EXPECT_EQ(param(padParamId(pad, k)), v) << pad << " " << k;
  }
}

TEST_F(CommandTest, ChaosValuesStayInTheirRanges) {
  std::set<int> pitches;
  int reversed = 0;
  int pitchZero = 0;
  const int presses = 400;
  for (int i = 0; i < presses; ++i) {
    view->selectedPad = i % 16;
    view->selectedStep = i % 64;
    // Calls the command directly instead of through pointer events; the two flags are off, so this
    // is a plain press without Shift.
    pressButton(*view, ButtonId::kChaos, false, false);
    const int pad = view->selectedPad;
    const int semitones = static_cast<int>(toPlain(padParamId(pad, kPadPitch), param(padParamId(pad, kPadPitch))));
    pitches.insert(semitones);
    pitchZero += semitones == 0;
    EXPECT_GE(toPlain(padParamId(pad, kPadBitCrush), param(padParamId(pad, kPadBitCrush))), 8.0f);
    EXPECT_LE(param(padParamId(pad, kPadDistortion)), 0.65f);
    reversed += param(padParamId(pad, kPadReverse)) > 0.5f;
  }
  EXPECT_EQ(pitches, (std::set<int>{-12, -7, 0, 5, 7, 12}));
  // Two chances in seven over 400 presses come to 114 in whole numbers, so counts from 75 to 153
  // pass. Reverse has one chance in four, so 61 to 139 pass around 100. The seeds are fixed, so
  // the outcome repeats from run to run.
  EXPECT_GT(pitchZero, presses * 2 / 7 - 40);
  EXPECT_LT(pitchZero, presses * 2 / 7 + 40);
  EXPECT_GT(reversed, presses / 4 - 40);
  EXPECT_LT(reversed, presses / 4 + 40);
}

TEST_F(CommandTest, DemoPatternAsksFirst) {
  // An existing step gives the No answer something to preserve, and the Yes answer something to
  // replace.
  setStepOn(cell(0, 1), true);
  const std::vector<std::uint32_t> pattern = patternWords();
  const std::vector<float> before = params();
  platform->boxAnswer = MessageBoxAnswer::kNo;
  press(ButtonId::kDemoPattern);
  ASSERT_EQ(platform->boxes.size(), 1u);
  EXPECT_STREQ(platform->boxes[0].caption, "Quor Sampler 16");
  EXPECT_EQ(platform->boxTexts[0],
            "Replace the current patterns and step locks with the demo?\nSamples and base pad effects will be kept.");
  EXPECT_EQ(platform->boxes[0].buttons, MessageBoxButtons::kYesNo);
  EXPECT_EQ(platform->boxes[0].icon, MessageBoxIcon::kQuestion);
  EXPECT_EQ(patternWords(), pattern);
  EXPECT_EQ(params(), before);
  EXPECT_TRUE(takeCalls().empty());

  platform->boxAnswer = MessageBoxAnswer::kYes;
  press(ButtonId::kDemoPattern);
  EXPECT_EQ(status(), "Demo pattern loaded. Start the DAW transport. MIDI input remains active.");
  int on = 0;
  for (const auto& row : engine->pattern.cells) {
    for (const StepCell& c : row) on += c.on.load() != 0;
  }
  // The sum is 64 steps over the whole pattern. A step left over from the old pattern outside the
  // demo's own would push the count above it.
  EXPECT_EQ(on, 16 + 8 + 32 + 8);
  // Pad 11 ends each group of 16 steps with a ratchet of 3.
  for (int n : {15, 31, 47, 63}) EXPECT_EQ(cell(11, n).ratchets.load(), 3) << n;
  EXPECT_EQ(param(kParamInternalSequencer), 1.0f);
  const std::vector<std::string> calls = takeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "dirty 1");
  // Every parameter edit is a complete gesture: 16 x 2 pad settings and 460.
  EXPECT_EQ(calls.size(), (16u * 2u + 1u) * 3u + 1u);
}

}  // namespace
}  // namespace quor::testing
