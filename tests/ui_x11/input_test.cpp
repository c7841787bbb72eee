// Pointer input through the X server (XTest) into the editor's window:
// knob drags with and without Shift and their host gestures, the capture
// outside the window, pad and step presses, the wheel, right presses.
#include "x11_fixture.h"

#include <algorithm>

#include "params/params.h"

namespace quor::testing {
namespace {

constexpr int kOutputKnob = 24;  // the first master knob
constexpr vst3::ParamID kOutputId = 448;

double knobCentreX(int knob) { return (knobRect(knob).left + knobRect(knob).right) / 2; }
double knobCentreY(int knob) { return (knobRect(knob).top + knobRect(knob).bottom) / 2; }

// Begin at the press, performs while moving, end and the project marked
// edited at the release: the gesture the Windows window produces too.
void expectDragGesture(const std::vector<std::string>& calls, vst3::ParamID id, float finalValue) {
  // The shortest gesture is begin, one perform, end and dirty. The indices counted from the back
  // below rely on these four.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls.front(), "begin " + std::to_string(id));
  EXPECT_EQ(calls[calls.size() - 2], "end " + std::to_string(id));
  EXPECT_EQ(calls.back(), "dirty 1");
  // Covers what lies between begin and end: with six calls, indices 1 to 3. rfind from position 0
  // tests for a prefix, and the blank after the id keeps 448 from matching 4480.
  for (std::size_t i = 1; i + 2 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].rfind("perform " + std::to_string(id) + " ", 0), 0u) << calls[i];
  }
  // Nine significant digits tell any two floats apart, so this text comparison demands the exact
  // value, not a close one.
  char last[64];
  std::snprintf(last, sizeof last, "perform %u %.9g", static_cast<unsigned>(id), static_cast<double>(finalValue));
  EXPECT_EQ(calls[calls.size() - 3], last);
}

class X11InputTest : public X11EditorTest {
 protected:
  void SetUp() override {
    X11EditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    attach();
  }
  // Narrowed to float, the precision in which the tests work out their expected values.
  float param(vst3::ParamID id) const { return static_cast<float>(instance->getParamNormalized(id)); }

  // Presses the knob, moves up by `units`, optionally with Shift, releases.
  void dragKnob(int knob, int units, bool withShift) {
    // Shift goes down after the press and comes up after the release, so the drag has to notice it
    // while moving and the whole travel counts at one rate. The two moves aim at absolute heights,
    // so 50 units go to 25 and then 50, not to 75. The pauses let each step be handled before the
    // next.
    pointerTo(knobCentreX(knob), knobCentreY(knob));
    button(Button1, true);
    settle(40ms);
    if (withShift) shift(true);
    pointerTo(knobCentreX(knob), knobCentreY(knob) - units / 2);
    settle(30ms);
    pointerTo(knobCentreX(knob), knobCentreY(knob) - units);
    settle(40ms);
    button(Button1, false);
    if (withShift) shift(false);
    settle(60ms);
  }
};

TEST_F(X11InputTest, KnobDragWithAndWithoutShiftSendsOneGestureEach) {
  struct Case {
    bool shift;
    // Change of the normalized value per unit of height. From 0.2, a drag of 50 units ends at 0.5
    // without Shift and at 0.25 with it.
    float perUnit;
  } cases[] = {{false, 0.006f}, {true, 0.001f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift ? "with Shift" : "without Shift");
    vst3::ParamValue start = 0.2;
    instance->setParamNormalized(kOutputId, start);
    // Empties the log, so that only the calls of the drag are compared.
    takeCalls();
    dragKnob(kOutputKnob, 50, c.shift);
    // EXPECT_FLOAT_EQ would forgive a few units in the last place, but expectDragGesture compares
    // the printed digits. Keep this in float and in this order, or the rounding may differ from
    // the editor's.
    const float expected = static_cast<float>(50) * c.perUnit + static_cast<float>(start);
    EXPECT_FLOAT_EQ(param(kOutputId), expected);
    expectDragGesture(takeCalls(), kOutputId, expected);
    EXPECT_EQ(view->dragKnob, -1);
    // Keeps the next case's press on the same knob from counting as the second half of a double
    // press, which would reset the knob.
    pressElsewhere();
  }
}

TEST_F(X11InputTest, TheCaptureKeepsTheDragGoingOutsideTheWindow) {
  instance->setParamNormalized(kOutputId, 0.2);
  takeCalls();
  pointerTo(knobCentreX(kOutputKnob), knobCentreY(kOutputKnob));
  button(Button1, true);
  settle(40ms);
  // Far to the right of the 1080-pixel window, 78 units higher.
  pointerTo(1500, knobCentreY(kOutputKnob) - 78);
  settle(40ms);
  // Only the height counts: 78 * 0.006 + 0.2 = 0.668, however far the pointer went sideways.
  EXPECT_FLOAT_EQ(param(kOutputId), static_cast<float>(78) * 0.006f + 0.2f);
  button(Button1, false);
  settle(60ms);
  EXPECT_EQ(view->dragKnob, -1);
  const auto calls = takeCalls();
  // Must stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "dirty 1");
}

TEST_F(X11InputTest, PadPressesSelectAndAuditionStepPressesToggle) {
  const Rect pad2 = padTileRect(1);
  click(pad2.left + 5, pad2.top + 30);
  EXPECT_EQ(view->selectedPad, 1);
  EXPECT_EQ(engine->auditionRequests[1].load(), 1);
  // A right press selects without a sound.
  const Rect pad3 = padTileRect(2);
  click(pad3.left + 5, pad3.top + 30, Button3);
  EXPECT_EQ(view->selectedPad, 2);
  EXPECT_EQ(engine->auditionRequests[2].load(), 0);

  takeCalls();
  const Rect step5 = stepCellRect(4);
  // Row 2 because the right press above selected pad 3; column 4 is step 5. A step press edits the
  // pattern of the selected pad.
  StepCell& cell = engine->pattern.cells[2][4];
  click(step5.left + 3, step5.top + 20);
  EXPECT_EQ(view->selectedStep, 4);
  EXPECT_EQ(cell.on.load(), 1);
  // 28 ids per pad and offset 24 within the pad: 2 * 28 + 24 = 80. Switching the step on also
  // sends this parameter to the host as 1, as a complete gesture.
  const std::string sequenceEnabled = std::to_string(2 * 28 + 24);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin " + sequenceEnabled, "perform " + sequenceEnabled + " 1",
                                                   "end " + sequenceEnabled, "dirty 1"}));
  // Separates the two presses on the same cell, so that the second one is a plain press and
  // toggles the step off.
  pressElsewhere();
  click(step5.left + 3, step5.top + 20);
  EXPECT_EQ(cell.on.load(), 0);
}

TEST_F(X11InputTest, TheWheelMovesAKnobOneStepAndPassesOnElsewhere) {
  instance->setParamNormalized(kOutputId, 0.5);
  const ParamDescriptor* descriptor = findParamDescriptor(static_cast<ParamId>(kOutputId));
  ASSERT_NE(descriptor, nullptr);
  // A stepped parameter moves by one of its steps, a continuous one by 0.025, which takes 0.5 to
  // 0.525.
  const float step = descriptor->stepCount > 0 ? 1.0f / static_cast<float>(descriptor->stepCount) : 0.025f;
  takeCalls();
  // X reports the wheel as buttons: 4 is up, 5 is down.
  click(knobCentreX(kOutputKnob), knobCentreY(kOutputKnob), Button4);
  EXPECT_FLOAT_EQ(param(kOutputId), 0.5f + step);
  // Each notch is a whole gesture of its own. Unlike a drag, it does not end with "dirty 1".
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 448", "perform 448 " + [&] {
                                                     char text[32];
                                                     std::snprintf(text, sizeof text, "%.9g",
                                                                   static_cast<double>(0.5f + step));
                                                     return std::string(text);
                                                   }(),
                                                   "end 448"}));
  click(knobCentreX(kOutputKnob), knobCentreY(kOutputKnob), Button5);
  EXPECT_FLOAT_EQ(param(kOutputId), 0.5f);

  // Over no knob the wheel goes on to the host's window.
  XSelectInput(host.display(), host.parentWindow(), ButtonPressMask);
  // The server must know that this window wants button presses before the wheel turns. The second
  // sync, after the click, brings the forwarded event into the queue that the loop below empties.
  host.sync();
  click(1070, 70, Button4);
  host.sync();
  bool forwarded = false;
  while (XPending(host.display()) > 0) {
    XEvent event;
    XNextEvent(host.display(), &event);
    // The event must name the host's window as its own; a press reported for another window does
    // not count.
    forwarded = forwarded || (event.type == ButtonPress && event.xbutton.button == Button4 &&
                              event.xbutton.window == host.parentWindow());
  }
  EXPECT_TRUE(forwarded);
  EXPECT_FLOAT_EQ(param(kOutputId), 0.5f);
}

TEST_F(X11InputTest, ASecondRightPressWithinTheDoubleClickTimeDoesNothing) {
  instance->setParamNormalized(kOutputId, 0.2);
  takeCalls();
  // Both presses in quick succession: one reset to the default, not two.
  pointerTo(knobCentreX(kOutputKnob), knobCentreY(kOutputKnob));
  // No pause between the presses, which keeps them within the double-click time.
  button(Button3, true);
  button(Button3, false);
  button(Button3, true);
  button(Button3, false);
  settle(100ms);
  const auto calls = takeCalls();
  // Counts gestures because the value cannot tell: a second reset would give the same default
  // again.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin 448"), 1) << ::testing::PrintToString(calls);
  EXPECT_NE(param(kOutputId), 0.2f);
}

TEST_F(X11InputTest, ALeftDoublePressResetsAKnobAndAThirdPressIsSingleAgain) {
  instance->setParamNormalized(kOutputId, 0.2);
  pointerTo(knobCentreX(kOutputKnob), knobCentreY(kOutputKnob));
  for (int i = 0; i < 2; ++i) {
    button(Button1, true);
    button(Button1, false);
  }
  settle(100ms);
  const float reset = param(kOutputId);
  EXPECT_NE(reset, 0.2f);
  // The third press only starts (and ends) a drag: no change.
  takeCalls();
  // Comes soon after the second press. If that one were still remembered, this would pair with it
  // and reset the knob again.
  button(Button1, true);
  button(Button1, false);
  settle(100ms);
  EXPECT_EQ(param(kOutputId), reset);
  // No perform, because the pointer did not move between press and release.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 448", "end 448", "dirty 1"}));
}

}  // namespace
}  // namespace quor::testing
