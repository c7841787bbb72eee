// Undo and redo of what the user does in the editor, through the keys a host
// forwards to the view (IPlugView::onKeyDown): every gesture kind restores
// the exact state, compared as state streams byte for byte.
#include <functional>

#include "direct/memory_byte_stream.h"
#include "editor/buttons.h"
#include "editor/commands.h"
#include "editor_fixture.h"
#include "engine/default_kit.h"
#include "host/memory_stream.h"
#include "kit/demo_pattern.h"
#include "kit/state_stream.h"
#include "support/audio_files.h"
#include "support/temp_dir.h"

namespace quor::testing {
namespace {

using namespace vst3;
using Bytes = std::vector<std::uint8_t>;

// Every test here starts with an attached window, and a state is compared as the bytes writeState
// produces from the engine alone. The view's selection and edit mode lie outside those bytes, so a
// gesture may change them freely.
class UndoTest : public EditorTest {
 public:
  void SetUp() override {
    EditorTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before attaching to a half-built fixture.
    if (HasFatalFailure()) return;
    attach();
  }
  Bytes state() {
    direct::MemoryByteStream stream;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(writeState(*engine, &stream));
    return stream.bytes();
  }
  tresult key(char16 c, int16 modifiers) { return plugView->onKeyDown(c, 0, modifiers); }
  // The key is answered with kResultTrue even when the history is empty, so callers check status()
  // or state() to learn whether anything was undone.
  void undo() { ASSERT_EQ(key(u'z', kKeyCommand), kResultTrue); }
  void redoShiftZ() { ASSERT_EQ(key(u'Z', kKeyCommand | kKeyShift), kResultTrue); }
  void redoY() { ASSERT_EQ(key(u'y', kKeyCommand), kResultTrue); }
  Rect knob(int k) const { return knobRect(k); }
  // The knob's centre is in design coordinates, while the wheel handler takes window pixels, hence
  // the conversion.
  void wheelOn(int k, int delta) {
    const Rect r = knob(k);
    const DesignPoint p = pixelsFor((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(onPointerWheel(*view, p.x, p.y, delta));
  }
  std::string wavFile(const std::string& name) {
    std::vector<std::int16_t> samples(2 * 2400, 3000);
    const auto path = dir.file(name);
    EXPECT_TRUE(audiofiles::writeFile(path.string(), audiofiles::makeWav16(2, 44100, samples)));
    return path.string();
  }

  // Uses the session's own reaction to a restored host state to empty the history without loading
  // anything.
  void clearHistory() { hostStateRestored(instance->session); }

  test::TempDir dir;
};

// Each case takes the state before and after its gesture, then walks undo, redo, undo, redo, undo
// between the two, so both redo keys are tried and the case ends where it began.
TEST_F(UndoTest, EveryGestureUndoesAndRedoesThroughTheHostsKeys) {
  const std::string sample = wavFile("snare.wav");
  const std::string kit = dir.file("groove.quorkit").string();
  {
    // A kit that differs in samples, parameters and steps.
    EnginePtr other = newEngine();
    // The kit is built in a second engine with its own session, so the engine under test does not
    // change while the file is made.
    loadDefaultKit(*other);
    writeDemoGroove(*other);
    Session scratch;
    ASSERT_TRUE(initSession(scratch, *other, nullptr));
    Edit load;
    load.op = EditOp::kLoadSample;
    load.pad = 9;
    const PathString path = platformPathFromUtf8(sample);
    // The edit only borrows this pointer, so the local path has to stay alive until applyEdit has
    // returned.
    load.path = path.c_str();
    ASSERT_TRUE(applyEdit(scratch, load));
    char text[kSessionStatusBytes];
    ASSERT_TRUE(saveKitFile(scratch, platformPathFromUtf8(kit).c_str(), text));
    // The session was set up on the second engine, so it is torn down before the closing brace
    // lets that engine go.
    destroySession(scratch);
  }
  struct Case {
    const char* what;
    // Expected status after undo; the redo text is derived from it. Pads and steps count from 1
    // here but from 0 in the code, so selectedPad 4 reads as "pad 5" and stepCellRect(8) as "Step
    // 9".
    const char* undoText;
    std::function<void()> gesture;
    // Its effects are not undone: the history is cleared after it, so whatever it changes in the
    // engine carries over into the later cases.
    std::function<void()> prepare = [] {};  // before the state to come back to
  };
  const Case cases[] = {
      {"knob drag", "Undo: Pad 01 Pitch",
       [this] {
         const Rect r = knob(kPadPitch);
         const int x = (r.left + r.right) / 2;
         const int y = (r.top + r.bottom) / 2;
         pressAt(x, y);
         moveTo(x, y - 20);
         // A second move within the same press; the check for one entry below proves that a drag's
         // moves merge.
         moveTo(x, y - 45);
         releaseAt(x, y - 45);
       }},
      {"lock drag in STEP LOCKS", "Undo: Pad 01 Pan lock, step 1",
       [this] {
         const Rect r = knob(kPadPan);
         const int x = (r.left + r.right) / 2;
         const int y = (r.top + r.bottom) / 2;
         pressAt(x, y);
         moveTo(x, y + 30);
         releaseAt(x, y + 30);
       },
       [this] { view->editMode = kEditStepLocks; }},
      {"wheel burst", "Undo: Master Output",
       [this] {
         // Five separate wheel events on one knob must also end up as a single entry. The index is
         // the first one past the lockable parameters, which is a master knob.
         for (int i = 0; i < 5; ++i) wheelOn(kNumLockableParams, 120);
       }},
      {"step toggle", "Undo: Step 9 of pad 1 on", [this] { pressIn(stepCellRect(8)); }},
      {"CHAOS", "Undo: CHAOS pad 5",
       [this] {
         view->selectedPad = 4;
         press(ButtonId::kChaos);
       }},
      {"CHAOS all pads", "Undo: CHAOS all pads", [this] { press(ButtonId::kChaos, PointerPress::kLeft, true); }},
      {"RANDOM ROW", "Undo: RANDOM ROW pad 1", [this] { press(ButtonId::kRandomRow); }},
      {"paste", "Undo: Paste, step 3 of pad 2",
       [this] {
         // The target differs from the copied cell in both pad and step: step 6 of pad 1 goes to
         // step 3 of pad 2.
         view->selectedPad = 1;
         view->selectedStep = 2;
         press(ButtonId::kPaste);
       },
       [this] {
         // COPY takes the selected cell, so the selection must match the cell filled below. Lock,
         // chance and on state are all set so that the paste carries more than a plain step.
         view->selectedStep = 5;
         setStepLock(cell(0, 5), 3, 0.7f);
         setStepChance(cell(0, 5), 0.25f);
         setStepOn(cell(0, 5), true);
         press(ButtonId::kCopy);
       }},
      {"CAPTURE", "Undo: CAPTURE, step 1 of pad 1", [this] { press(ButtonId::kCapture); }},
      {"OUT", "Undo: Pad 04 Output",
       [this] {
         view->selectedPad = 3;
         press(ButtonId::kOutput);
       }},
      {"CLEAR ROW", "Undo: CLEAR ROW pad 1", [this] { press(ButtonId::kClearRow); },
       [this] {
         // Gives CLEAR ROW something to remove; the lock and ratchets on step 8 make undo bring
         // back more than on and off.
         press(ButtonId::kRandomRow);
         setStepLock(cell(0, 7), 1, 0.4f);
         setStepRatchets(cell(0, 7), 3);
       }},
      {"sample load", "Undo: Sample into pad 1",
       [this, &sample] {
         // Set before the press, since the dialog is answered while the button is being handled.
         platform->dialogAnswer = sample;
         press(ButtonId::kLoad);
         platform->dialogAnswer.clear();
       }},
      {"kit load", "Undo: Load kit",
       [this, &kit] {
         platform->dialogAnswer = kit;
         press(ButtonId::kLoadKit);
         platform->dialogAnswer.clear();
       }},
      {"demo pattern", "Undo: Demo pattern",
       [this] {
         platform->boxAnswer = MessageBoxAnswer::kYes;
         press(ButtonId::kDemoPattern);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Drops entries that prepare made through buttons, which would otherwise break the count of
    // one below.
    clearHistory();
    const Bytes before = state();
    c.gesture();
    const Bytes after = state();
    // With equal streams, an undo that did nothing would pass the comparisons that follow.
    ASSERT_TRUE(after != before) << c.what << ": the gesture changed nothing";
    ASSERT_EQ(undoCount(instance->session), 1u) << "one entry per gesture";
    // Discards the calls made by the gesture, so that the last call read below belongs to the
    // undo.
    takeCalls();
    undo();
    EXPECT_EQ(status(), c.undoText);
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(takeCalls().back(), "dirty 1") << "the host hears the project changed";
    redoShiftZ();
    // Dropping the first four characters turns "Undo: CHAOS pad 5" into "Redo: CHAOS pad 5".
    EXPECT_EQ(status(), "Redo" + std::string(c.undoText).substr(4));
    EXPECT_TRUE(state() == after);
    undo();
    redoY();
    EXPECT_TRUE(state() == after);
    undo();
    EXPECT_TRUE(state() == before);
    // The gestures set these fields directly and later cases count on the defaults: CAPTURE, for
    // one, expects step 1 of pad 1.
    view->editMode = kEditPadBase;
    view->selectedPad = 0;
    view->selectedStep = 0;
  }
}

TEST_F(UndoTest, KeysTheEditorDoesNotUseGoBackToTheHost) {
  // kResultFalse tells the host that the key was not used, so it may act on it itself; z and y
  // count only together with the command modifier.
  EXPECT_EQ(key(u'z', 0), kResultFalse);
  EXPECT_EQ(key(u'a', kKeyCommand), kResultFalse);
  EXPECT_EQ(key(u'y', kKeyShift), kResultFalse);
  EXPECT_EQ(key(0x1A, kKeyCommand), kResultTrue) << "the control character of Ctrl+Z";
  EXPECT_EQ(status(), "Nothing to undo");
  redoY();
  EXPECT_EQ(status(), "Nothing to redo");
}

// The host's own changes through the instance: a restored state clears the
// history; a parameter the host sets leaves the history.
TEST_F(UndoTest, HostStateAndParametersLeaveTheHistory) {
  press(ButtonId::kRandomRow);
  host::MemoryStream saved;
  ASSERT_EQ(static_cast<IComponent*>(instance)->getState(&saved), kResultOk);
  press(ButtonId::kPadChance);
  ASSERT_EQ(undoCount(instance->session), 2u);
  // Writing left the stream's position at its end, so it must go back before setState can read.
  saved.rewind();
  ASSERT_EQ(static_cast<IComponent*>(instance)->setState(&saved), kResultOk);
  EXPECT_EQ(undoCount(instance->session), 0u);
  undo();
  EXPECT_EQ(status(), "Nothing to undo");

  const ParamId chance = padParamId(0, kPadProbability);
  press(ButtonId::kPadChance);
  // Made after PAD CHANCE, so the host's value has to take out the older entry from beneath this
  // one and leave this one usable.
  press(ButtonId::kRandomRow);
  ASSERT_EQ(instance->setParamNormalized(chance, 0.3), kResultOk);
  ASSERT_EQ(undoCount(instance->session), 1u) << "the entry of PAD CHANCE went with the host's value";
  undo();
  EXPECT_EQ(status(), "Undo: RANDOM ROW pad 1");
  undo();
  EXPECT_EQ(status(), "Nothing to undo");
  // The second undo found no entry, so the host's 0.3 stands and is not replaced by the value from
  // before PAD CHANCE.
  EXPECT_FLOAT_EQ(param(chance), 0.3f);

  // A terminate and a new initialize start from the default kit afresh.
  press(ButtonId::kRandomRow);
  ASSERT_EQ(instance->terminate(), kResultOk);
  ASSERT_EQ(instance->initialize(nullptr), kResultOk);
  EXPECT_EQ(undoCount(instance->session), 0u);
}

}  // namespace
}  // namespace quor::testing
