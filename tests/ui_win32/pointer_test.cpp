// Mouse messages posted to the editor window as Windows delivers them
// (positions packed into 16-bit halves, negative while captured), and what
// they do to parameters, steps, the selection and the host's handler.
#include <algorithm>
#include <string>

#include "window_fixture.h"

namespace quor::testing {
namespace {

constexpr int kSequenceEnabled = 24;  // pad setting index
constexpr int kReverse = 6;
constexpr int kPitch = 2;
constexpr int kOutput = 448;

class Pointer : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    setShift(false);
  }
  void TearDown() override {
    setShift(false);
    WindowTest::TearDown();
  }

  // Window pixels of a design point at the view's current size.
  int px(int x) const { return x * view->width / kDesignWidth; }
  int py(int y) const { return y * view->height / kDesignHeight; }

  // The thread's keyboard state as GetKeyState reads it.
  static void setShift(bool down) {
    win32::BYTE keys[256] = {};
    win32::GetKeyboardState(keys);
    keys[win32::VK_SHIFT] = down ? 0x80 : 0;
    win32::SetKeyboardState(keys);
  }

  float param(int id) const { return engine->params[id].load(); }
  int padParam(int setting) const { return view->selectedPad * 28 + setting; }

  bool called(const std::vector<std::string>& calls, const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST_F(Pointer, PadPressesSelectAuditionAndOpenTheSampleDialog) {
  vst3::ViewRect zoomed{0, 0, 1620, 1140};  // 150 %
  plugView->onSize(&zoomed);
  attach();
  // Pad 6 (index 5), the middle of its tile.
  leftPress(px(121), py(181));
  leftRelease(px(121), py(181));
  EXPECT_EQ(view->selectedPad, 5);
  EXPECT_EQ(engine->auditionRequests[5].load(), 1);

  rightPress(px(251), py(273));  // pad 16: selected silently
  EXPECT_EQ(view->selectedPad, 15);
  EXPECT_EQ(engine->auditionRequests[15].load(), 0);
  post(win32::WM_RBUTTONDBLCLK, 0, packPoint(px(121), py(181)));  // the default handling: nothing
  EXPECT_EQ(view->selectedPad, 15);

  // A double click on pad 1: one audition, then the sample dialog (cancelled).
  leftPress(px(56), py(135));
  leftRelease(px(56), py(135));
  post(win32::WM_LBUTTONDBLCLK, 0, packPoint(px(56), py(135)));
  EXPECT_EQ(view->selectedPad, 0);
  EXPECT_EQ(engine->auditionRequests[0].load(), 1);
  ASSERT_EQ(platform.dialogs.size(), 1u);
  EXPECT_STREQ(platform.dialogs[0].request.title, "Load a sample into the selected pad");
  EXPECT_EQ(platform.dialogs[0].window, view->window);
}

TEST_F(Pointer, APressAsksForARepaintAtOnceOfWhatItChanged) {
  attach();
  pumpMessages();
  win32::RECT pending{};
  ASSERT_FALSE(win32::GetUpdateRect(hwnd(), &pending, 0));
  win32::SendMessageW(hwnd(), win32::WM_LBUTTONDOWN, 0, packPoint(600, 70));  // on nothing
  EXPECT_FALSE(win32::GetUpdateRect(hwnd(), &pending, 0)) << "nothing changed, nothing to paint";
  // A right press on pad 2 selects it: its tile, pad 1's, the captions and
  // the pad knobs change, the header and the sequencer below do not.
  win32::SendMessageW(hwnd(), win32::WM_RBUTTONDOWN, 0, packPoint(120, 135));
  ASSERT_EQ(view->selectedPad, 1);
  ASSERT_TRUE(win32::GetUpdateRect(hwnd(), &pending, 0));
  EXPECT_LE(pending.left, 26);
  EXPECT_GE(pending.top, 70);
  EXPECT_LE(pending.bottom, 420) << "above the step grid";
}

TEST_F(Pointer, MasterKnobDragFollowsTheCapturedPointerAboveTheWindow) {
  attach();
  const float start = param(kOutput);
  // "Output", the first master knob (26, 643) to (106, 714).
  leftPress(66, 680);
  EXPECT_EQ(view->dragKnob, 24);
  EXPECT_EQ(win32::GetCapture(), hwnd());
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"begin 448"});

  move(66, 630);  // 50 units up
  EXPECT_FLOAT_EQ(param(kOutput), std::min(1.0f, start + 50 * 0.006f));
  move(-30, 630);  // left of the window: x does not matter
  EXPECT_FLOAT_EQ(param(kOutput), std::min(1.0f, start + 50 * 0.006f));
  setShift(true);
  move(66, 630);  // Shift rescales the whole distance
  EXPECT_FLOAT_EQ(param(kOutput), start + 50 * 0.001f);
  setShift(false);
  move(66, 700);  // below the start
  EXPECT_FLOAT_EQ(param(kOutput), start - 20 * 0.006f);
  move(40, -20);  // above the window, a negative y: the top of the range
  EXPECT_FLOAT_EQ(param(kOutput), 1.0f);
  std::vector<std::string> calls = takeCalls();
  ASSERT_EQ(calls.size(), 5u);
  for (const std::string& call : calls) EXPECT_EQ(call.rfind("perform 448 ", 0), 0u) << call;

  leftRelease(40, -20);
  EXPECT_EQ(view->dragKnob, -1);
  EXPECT_EQ(win32::GetCapture(), nullptr);
  calls = takeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "end 448");
  EXPECT_TRUE(called(calls, "dirty 1"));
  move(66, 600);  // no drag: nothing changes
  EXPECT_FLOAT_EQ(param(kOutput), 1.0f);
}

TEST_F(Pointer, LosingTheCaptureEndsTheDrag) {
  attach();
  leftPress(66, 680);
  ASSERT_EQ(view->dragKnob, 24);
  takeCalls();
  win32::SetCapture(host.hwnd());  // another window takes the mouse
  pumpMessages();
  EXPECT_EQ(view->dragKnob, -1);
  const std::vector<std::string> calls = takeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "end 448");
  win32::ReleaseCapture();
}

TEST_F(Pointer, StepPressesToggleAndSelectForLocks) {
  vst3::ViewRect small{0, 0, 864, 608};  // 80 %
  plugView->onSize(&small);
  attach();
  view->selectedPad = 4;
  // Step 3 (index 2): (154, 452) to (213, 477).
  leftPress(px(183), py(465));
  EXPECT_EQ(engine->pattern.cells[4][2].on.load(), 1);
  EXPECT_EQ(view->selectedStep, 2);
  EXPECT_FLOAT_EQ(param(padParam(kSequenceEnabled)), 1.0f);
  const std::string id = std::to_string(padParam(kSequenceEnabled));
  const std::vector<std::string> calls = takeCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "begin " + id);
  EXPECT_EQ(calls[1], "perform " + id + " 1");
  EXPECT_EQ(calls[2], "end " + id);

  // Step 12 (index 11), right press: selected for locks.
  rightPress(px(26 + 64 * 11 + 30), py(465));
  EXPECT_EQ(view->selectedStep, 11);
  EXPECT_EQ(view->editMode, kEditStepLocks);
  EXPECT_EQ(engine->pattern.cells[4][11].on.load(), 0);
}

TEST_F(Pointer, ASwitchKnobTogglesAndADoubleClickResetsIt) {
  attach();
  // "Reverse", pad knob 6: (868, 119) to (955, 190).
  leftPress(910, 150);
  leftRelease(910, 150);
  EXPECT_FLOAT_EQ(param(padParam(kReverse)), 1.0f);
  EXPECT_EQ(view->dragKnob, -1);  // a switch starts no drag
  post(win32::WM_LBUTTONDBLCLK, 0, packPoint(910, 150));
  EXPECT_FLOAT_EQ(param(padParam(kReverse)), 0.0f);
}

TEST_F(Pointer, TheWheelTurnsTheKnobUnderThePointerOrGoesToTheParent) {
  attach();
  // The wheel carries screen coordinates; the host window sits away from
  // the screen's corner, so they differ from the client's.
  win32::POINT pitch{543, 154};  // pad knob 2, "Pitch"
  win32::ClientToScreen(hwnd(), &pitch);
  ASSERT_NE(pitch.x, 543);
  const float start = param(padParam(kPitch));
  post(win32::WM_MOUSEWHEEL, static_cast<win32::WPARAM>(120) << 16, packPoint(pitch.x, pitch.y));
  EXPECT_FLOAT_EQ(param(padParam(kPitch)), start + 1.0f / 48.0f);
  // One notch down (a negative delta in the high word).
  post(win32::WM_MOUSEWHEEL, static_cast<win32::WPARAM>(static_cast<std::uint16_t>(-120)) << 16,
       packPoint(pitch.x, pitch.y));
  EXPECT_FLOAT_EQ(param(padParam(kPitch)), start);
  EXPECT_EQ(host.wheelMessages, 0);

  win32::POINT nothing{600, 70};
  win32::ClientToScreen(hwnd(), &nothing);
  post(win32::WM_MOUSEWHEEL, static_cast<win32::WPARAM>(120) << 16, packPoint(nothing.x, nothing.y));
  pumpMessages();
  EXPECT_EQ(host.wheelMessages, 1);
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

struct MouseInput {
  win32::DWORD type;  // INPUT_MOUSE = 0
  win32::DWORD unionAlignment;
  win32::LONG dx;
  win32::LONG dy;
  win32::DWORD mouseData;
  win32::DWORD dwFlags;
  win32::DWORD time;
  std::uint64_t dwExtraInfo;
};
static_assert(sizeof(MouseInput) == 40);  // INPUT with its MOUSEINPUT

extern "C" __declspec(dllimport) win32::UINT __stdcall SendInput(win32::UINT count, MouseInput* inputs, int size);

// Two real presses through the system's input queue: the window class's
// CS_DBLCLKS turns the second into WM_LBUTTONDBLCLK, which opens the sample
// dialog of the pad.
TEST_F(Pointer, RealInputTurnsTheSecondPressIntoADoubleClick) {
  attach();
  win32::POINT pad{56, 135};  // pad 1
  win32::ClientToScreen(hwnd(), &pad);
  win32::SetCursorPos(pad.x, pad.y);
  pumpFor(50);
  MouseInput clicks[4] = {};
  const win32::DWORD flags[4] = {0x2, 0x4, 0x2, 0x4};  // left down, up, down, up
  for (int i = 0; i < 4; ++i) clicks[i].dwFlags = flags[i];
  EXPECT_EQ(SendInput(4, clicks, sizeof(MouseInput)), 4u);
  pumpFor(200);
  win32::SetCursorPos(1900, 1060);
  pumpFor(20);
  EXPECT_EQ(view->selectedPad, 0);
  EXPECT_EQ(engine->auditionRequests[0].load(), 1);  // the first press only
  ASSERT_EQ(platform.dialogs.size(), 1u);
  EXPECT_STREQ(platform.dialogs[0].request.title, "Load a sample into the selected pad");
}

}  // namespace
}  // namespace quor::testing
