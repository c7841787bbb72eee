// Undo and redo through the editor window's own keys: a click gives the
// window the focus, and WM_KEYDOWN for Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y
// restores the exact state, compared as state streams.
#include <functional>

#include "editor/layout.h"
#include "host/memory_stream.h"
#include "kit/state_stream.h"
#include "window_fixture.h"

namespace quor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class UndoKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    attach();
  }
  void TearDown() override {
    holdKeys(false, false);
    WindowTest::TearDown();
  }
  Bytes state() {
    host::MemoryStream stream;
    EXPECT_TRUE(writeState(*engine, &stream));
    return stream.bytes();
  }
  // The thread's keyboard state as GetKeyState reads it.
  static void holdKeys(bool control, bool shift) {
    win32::BYTE keys[256] = {};
    win32::GetKeyboardState(keys);
    keys[win32::VK_CONTROL] = control ? 0x80 : 0;
    keys[win32::VK_SHIFT] = shift ? 0x80 : 0;
    win32::SetKeyboardState(keys);
  }
  void type(char letter, bool shift) {
    holdKeys(true, shift);
    post(win32::WM_KEYDOWN, static_cast<win32::WPARAM>(letter), 1);
    holdKeys(false, false);
  }
  int px(double x) const { return static_cast<int>(x * view->width / kDesignWidth); }
  int py(double y) const { return static_cast<int>(y * view->height / kDesignHeight); }
  void clickAt(Rect r) {
    const int x = px((r.left + r.right) / 2);
    const int y = py((r.top + r.bottom) / 2);
    leftPress(x, y);
    leftRelease(x, y);
  }
  std::string status() const { return view->statusText; }
};

TEST_F(UndoKeysTest, CtrlZAndItsRedosRestoreTheStateOfEachGesture) {
  struct Case {
    const char* what;
    const char* label;
    std::function<void()> gesture;
  };
  const Case cases[] = {
      {"step toggle", "Step 9 of pad 1 on", [this] { clickAt(stepCellRect(8)); }},
      {"knob drag", "Pad 01 Pitch",
       [this] {
         const Rect r = knobRect(kPadPitch);
         const int x = px((r.left + r.right) / 2);
         const int y = py((r.top + r.bottom) / 2);
         leftPress(x, y);
         move(x, y - 20);
         move(x, y - 40);
         leftRelease(x, y - 40);
       }},
      {"CHAOS", "CHAOS pad 1", [this] { clickAt(buttonLayout(ButtonId::kChaos).rect); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = state();
    c.gesture();
    const Bytes after = state();
    ASSERT_TRUE(after != before) << c.what << ": the gesture changed nothing";
    EXPECT_EQ(win32::GetFocus(), hwnd()) << "the click took the focus";
    type('Z', false);
    EXPECT_EQ(status(), std::string("Undo: ") + c.label);
    EXPECT_TRUE(state() == before);
    type('Z', true);
    EXPECT_EQ(status(), std::string("Redo: ") + c.label);
    EXPECT_TRUE(state() == after);
    type('Z', false);
    type('Y', false);
    EXPECT_TRUE(state() == after);
    type('Z', false);
    EXPECT_TRUE(state() == before);
  }
  // Without Ctrl the letter is no command.
  post(win32::WM_KEYDOWN, 'Z', 1);
  EXPECT_EQ(status(), "Undo: CHAOS pad 1");
}

}  // namespace
}  // namespace quor::testing
