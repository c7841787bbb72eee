// Undo and redo through the editor window's own keys: a click gives the
// window the focus, and WM_KEYDOWN for Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y
// restores the exact state, compared as state streams.
#include <functional>

#include "direct/memory_byte_stream.h"
#include "editor/commands.h"
#include "editor/layout.h"
#include "host/wav_writer.h"
#include "kit/state_stream.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

namespace quor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the editor window attached for each test and drives it with posted messages, then judges
// undo and redo by comparing serialized states byte for byte.
class UndoKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // attach would run on a half-built fixture.
    if (HasFatalFailure()) return;
    attach();
  }
  void TearDown() override {
    // The key table belongs to the thread and outlives the test, so a modifier left down would
    // reach the next one.
    holdKeys(false, false);
    WindowTest::TearDown();
  }
  Bytes state() {
    direct::MemoryByteStream stream;
    EXPECT_TRUE(writeState(*engine, &stream));
    return stream.bytes();
  }
  // The thread's keyboard state as GetKeyState reads it.
  static void holdKeys(bool control, bool shift) {
    win32::BYTE keys[256] = {};
    // Read first so that only Ctrl and Shift change; 0x80 is the high bit that marks a key as
    // down.
    win32::GetKeyboardState(keys);
    keys[win32::VK_CONTROL] = control ? 0x80 : 0;
    keys[win32::VK_SHIFT] = shift ? 0x80 : 0;
    win32::SetKeyboardState(keys);
  }
  // The letter doubles as the virtual-key code, so it must be upper case. The modifiers stay down
  // until post returns and are released afterwards.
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

  test::TempDir dir;
};

// Every gesture kind, made with the pointer where a pointer makes it and
// through the editor's own commands where a dialog would answer.
TEST_F(UndoKeysTest, CtrlZAndItsRedosRestoreTheStateOfEachGesture) {
  const std::string sample = (dir.path() / "clap.wav").string();
  {
    // Interleaved stereo: 4800 floats make 2400 frames, which is 50 ms at 48000 Hz.
    std::vector<float> frames(2 * 2400, 0.25f);
    ASSERT_TRUE(host::writeWavFloatStereo(sample, frames.data(), frames.size() / 2, 48000));
  }
  const std::string kit = (dir.path() / "before.quorkit").string();
  auto button = [this](ButtonId id) { clickAt(buttonLayout(id).rect); };
  auto rightClick = [this](Rect r) {
    rightPress(px((r.left + r.right) / 2), py((r.top + r.bottom) / 2));
    post(win32::WM_RBUTTONUP, 0, packPoint(px((r.left + r.right) / 2), py((r.top + r.bottom) / 2)));
  };
  // The label is the text expected after "Undo: " and "Redo: " in the status. Edits made by
  // prepare belong to the state that undo must return to.
  struct Case {
    const char* what;
    const char* label;
    std::function<void()> gesture;
    std::function<void()> prepare = [] {};  // before the state to come back to
  };
  const Rect knob = knobRect(kPadPitch);
  // The cases share one engine and run in order, so whatever a prepare step changed is still there
  // for the cases after it.
  const Case cases[] = {
      {"step toggle", "Step 9 of pad 1 on", [&] { clickAt(stepCellRect(8)); }},
      {"knob drag", "Pad 01 Pitch",
       [&] {
         const int x = px((knob.left + knob.right) / 2);
         const int y = py((knob.top + knob.bottom) / 2);
         leftPress(x, y);
         // Two moves within one press must still end up as a single undo entry.
         move(x, y - 20);
         move(x, y - 40);
         leftRelease(x, y - 40);
       }},
      {"wheel burst", "Pad 01 Pitch",
       [&] {
         // The wheel carries screen coordinates.
         win32::POINT at{px((knob.left + knob.right) / 2), py((knob.top + knob.bottom) / 2)};
         win32::ClientToScreen(hwnd(), &at);
         // Three separate notches, each 120 in the high word, must also merge into one entry.
         for (int i = 0; i < 3; ++i) post(win32::WM_MOUSEWHEEL, static_cast<win32::WPARAM>(120) << 16, packPoint(at.x, at.y));
       }},
      {"CHAOS", "CHAOS pad 1", [&] { button(ButtonId::kChaos); }},
      {"CHAOS all pads", "CHAOS all pads",
       [&] {
         // Shift has to be down while the click is handled; it widens CHAOS from the selected pad
         // to all pads.
         holdKeys(false, true);
         button(ButtonId::kChaos);
         holdKeys(false, false);
       }},
      {"RANDOM ROW", "RANDOM ROW pad 1", [&] { button(ButtonId::kRandomRow); }},
      {"CLEAR ROW", "CLEAR ROW pad 1", [&] { button(ButtonId::kClearRow); }, [&] { button(ButtonId::kRandomRow); }},
      {"paste", "Paste, step 4 of pad 1",
       [&] {
         rightClick(stepCellRect(3));  // selects it
         button(ButtonId::kPaste);
       },
       [&] {
         // Gives the paste something to insert, copied before the gesture selects step 4.
         button(ButtonId::kCapture);
         button(ButtonId::kCopy);
       }},
      {"CAPTURE", "CAPTURE, step 7 of pad 1",
       [&] {
         rightClick(stepCellRect(6));
         button(ButtonId::kCapture);
       }},
      {"sample load", "Sample into pad 1", [&] { loadSampleIntoPad(*view, 0, sample.c_str()); }},
      {"kit load", "Load kit", [&] { runKitFile(*view, kit.c_str(), false); },
       [&] {
         // Passing true writes the kit file that the gesture loads. The two edits after it move
         // the state away from that file, so loading has something to change.
         runKitFile(*view, kit.c_str(), true);
         button(ButtonId::kRandomRow);
         button(ButtonId::kChaos);
       }},
      {"demo pattern", "Demo pattern",
       [&] {
         Edit demo;
         demo.op = EditOp::kDemoPattern;
         demo.label = "Demo pattern";
         applyViewEdit(*view, demo);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Empties the undo history, so the edits from prepare are not counted and the gesture's entry
    // is the only one.
    hostStateRestored(instance->session);
    const Bytes before = state();
    c.gesture();
    const Bytes after = state();
    ASSERT_TRUE(after != before) << c.what << ": the gesture changed nothing";
    ASSERT_EQ(undoCount(instance->session), 1u) << "one entry per gesture";
    EXPECT_EQ(win32::GetFocus(), hwnd()) << "a click took the focus";
    type('Z', false);
    EXPECT_EQ(status(), std::string("Undo: ") + c.label);
    EXPECT_TRUE(state() == before);
    type('Z', true);
    EXPECT_EQ(status(), std::string("Redo: ") + c.label);
    EXPECT_TRUE(state() == after);
    type('Z', false);
    // Ctrl+Y must reach the same state as Ctrl+Shift+Z did above.
    type('Y', false);
    EXPECT_TRUE(state() == after);
    type('Z', false);
    EXPECT_TRUE(state() == before);
    // Right clicks on steps leave step-lock editing on and another step selected; the next case
    // expects pad values and the first step.
    view->editMode = kEditPadBase;
    view->selectedStep = 0;
  }
  // Without Ctrl the letter is no command.
  post(win32::WM_KEYDOWN, 'Z', 1);
  // The message of the loop's last undo still stands, which shows that the bare letter did
  // nothing.
  EXPECT_EQ(status(), "Undo: Demo pattern");
  // The last case's single entry is already undone, so nothing is left.
  type('Z', false);
  EXPECT_EQ(status(), "Nothing to undo");
}

}  // namespace
}  // namespace quor::testing
