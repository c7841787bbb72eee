// Undo and redo through the editor window's own keys: a press gives the
// window the focus, and Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y typed through the X
// server (XTest) restore the exact state, compared as state streams.
#include <X11/keysym.h>

#include <functional>

#include "direct/memory_byte_stream.h"
#include "editor/commands.h"
#include "host/memory_stream.h"
#include "host/module_loader.h"
#include "host/wav_writer.h"
#include "kit/state_stream.h"
#include "support/temp_dir.h"
#include "x11_fixture.h"

namespace quor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that undo and redo bring back the engine's state byte for byte, first through keys typed
// into the editor window, then through onKeyDown on the view of the loaded module. The first test
// runs a table of gestures, takes the state before and after each one, and steps between the two
// with the undo and redo keys. The second plays a host: it creates the component, attaches its
// view, clicks a step and compares what getState writes.
class X11UndoKeysTest : public X11EditorTest {
 protected:
  void SetUp() override {
    X11EditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    attach();
  }
  Bytes state() {
    direct::MemoryByteStream stream;
    EXPECT_TRUE(writeState(*engine, &stream));
    return stream.bytes();
  }
  void keyEvent(KeySym sym, bool down) {
    // XTest takes keycodes, so the keysym is looked up in the server's keyboard map. The flush
    // below sends the event at once instead of leaving it in Xlib's buffer.
    XTestFakeKeyEvent(host.display(), XKeysymToKeycode(host.display(), sym), down ? True : False, CurrentTime);
    XFlush(host.display());
  }
  // Ctrl (+ Shift) + the key, typed.
  void type(KeySym sym, bool withShift) {
    // Modifiers go down before the key and come up after it, so both key events carry them. The
    // wait at the end lets the editor handle the keys before a test reads the state.
    keyEvent(XK_Control_L, true);
    if (withShift) keyEvent(XK_Shift_L, true);
    keyEvent(sym, true);
    keyEvent(sym, false);
    if (withShift) keyEvent(XK_Shift_L, false);
    keyEvent(XK_Control_L, false);
    settle(80ms);
  }
  std::string status() const { return view->statusText; }

  test::TempDir dir;
};

// Every gesture kind, made with the pointer where a pointer makes it and
// through the editor's own commands where a dialog would answer.
TEST_F(X11UndoKeysTest, CtrlZAndItsRedosRestoreTheStateOfEachGesture) {
  const std::string sample = (dir.path() / "clap.wav").string();
  {
    std::vector<float> frames(2 * 2400, 0.25f);
    ASSERT_TRUE(host::writeWavFloatStereo(sample, frames.data(), frames.size() / 2, 48000));
  }
  const std::string kit = (dir.path() / "before.quorkit").string();
  auto centre = [this](Rect r) { click((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0); };
  // This local name hides the fixture's button(), which is why the knob drag below calls
  // this->button.
  auto button = [centre](ButtonId id) { centre(buttonLayout(id).rect); };
  struct Case {
    const char* what;
    const char* label;
    std::function<void()> gesture;
    // Needed where a gesture would otherwise change nothing: CLEAR ROW wants a filled row and
    // paste wants something copied. Cases that leave it out get the empty function.
    std::function<void()> prepare = [] {};  // before the state to come back to
  };
  const Rect knob = knobRect(kPadPitch);
  const Case cases[] = {
      {"step toggle", "Step 9 of pad 1 on", [&] { centre(stepCellRect(8)); }},
      {"knob drag", "Pad 01 Pitch",
       [&] {
         const double x = (knob.left + knob.right) / 2;
         const double y = (knob.top + knob.bottom) / 2;
         pointerTo(x, y);
         this->button(Button1, true);
         settle(40ms);
         pointerTo(x, y - 30);
         settle(40ms);
         this->button(Button1, false);
         settle(60ms);
       }},
      {"wheel burst", "Pad 01 Pitch",
       [&] {
         // Button4 is the wheel turned up; the three notches must merge into one undo entry, as
         // the count below demands.
         for (int i = 0; i < 3; ++i) click((knob.left + knob.right) / 2.0, (knob.top + knob.bottom) / 2.0, Button4);
       }},
      {"CHAOS", "CHAOS pad 1", [&] { button(ButtonId::kChaos); }},
      {"CHAOS all pads", "CHAOS all pads",
       [&] {
         shift(true);
         button(ButtonId::kChaos);
         shift(false);
       }},
      {"RANDOM ROW", "RANDOM ROW pad 1", [&] { button(ButtonId::kRandomRow); }},
      {"CLEAR ROW", "CLEAR ROW pad 1", [&] { button(ButtonId::kClearRow); }, [&] { button(ButtonId::kRandomRow); }},
      {"paste", "Paste, step 4 of pad 1",
       [&] {
         const Rect step = stepCellRect(3);
         click((step.left + step.right) / 2.0, (step.top + step.bottom) / 2.0, Button3);  // selects it
         button(ButtonId::kPaste);
       },
       [&] {
         button(ButtonId::kCapture);
         button(ButtonId::kCopy);
       }},
      {"CAPTURE", "CAPTURE, step 7 of pad 1",
       [&] {
         const Rect step = stepCellRect(6);
         click((step.left + step.right) / 2.0, (step.top + step.bottom) / 2.0, Button3);
         button(ButtonId::kCapture);
       }},
      {"sample load", "Sample into pad 1", [&] { loadSampleIntoPad(*view, 0, sample.c_str()); }},
      {"kit load", "Load kit", [&] { runKitFile(*view, kit.c_str(), false); },
       [&] {
         // Saves the kit first and then changes pattern and sound, so that loading it back makes a
         // difference.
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
    // The sample load and the demo pattern make no press of their own, so the window must already
    // have the focus the typed keys need.
    pressElsewhere();
    c.prepare();
    // Clears the undo history left by prepare and by earlier cases, so the count of 1 below
    // belongs to the gesture alone. It has to come after prepare.
    hostStateRestored(instance->session);
    const Bytes before = state();
    c.gesture();
    const Bytes after = state();
    // Without a change the undo checks would pass for nothing, so the test stops here.
    ASSERT_TRUE(after != before) << c.what << ": the gesture changed nothing";
    ASSERT_EQ(undoCount(instance->session), 1u) << "one entry per gesture";
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host.display(), &focus, &revert);
    EXPECT_EQ(focus, child()) << "a press took the focus";
    type(XK_z, false);
    EXPECT_EQ(status(), std::string("Undo: ") + c.label);
    EXPECT_TRUE(state() == before);
    type(XK_z, true);
    EXPECT_EQ(status(), std::string("Redo: ") + c.label);
    EXPECT_TRUE(state() == after);
    type(XK_z, false);
    type(XK_y, false);
    EXPECT_TRUE(state() == after);
    type(XK_z, false);
    EXPECT_TRUE(state() == before);
    // Selecting a step for paste or CAPTURE changes the view, which undo does not put back. The
    // next case expects to edit the pad itself.
    view->editMode = kEditPadBase;
    view->selectedStep = 0;
  }
  // Each case ends on an undo of its single entry, so only a redo is left.
  type(XK_z, false);
  EXPECT_EQ(status(), "Nothing to undo");
}

// The keys a host forwards to the real module's view undo and redo what was
// clicked in its window; the host's getState shows the exact state.
TEST(X11ModuleUndo, OnKeyDownUndoesAndRedoesThroughTheModulesView) {
  host::RunLoop loop;
  host::X11HostFrame frame(loop);
  QUOR_REQUIRE_DISPLAY(frame, kDesignWidth, kDesignHeight);
  host::LoadedModule module;
  ASSERT_TRUE(module.load(QUOR_MODULE_PATH)) << module.error();
  vst3::IPluginFactory* factory = module.factory();
  ASSERT_NE(factory, nullptr);
  auto iid = [](const vst3::Uid& id) { return reinterpret_cast<const char*>(id.bytes); };
  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(iid(kPluginClassId), iid(vst3::kIComponentIid), &obj), vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  ASSERT_EQ(component->initialize(nullptr), vst3::kResultOk);
  // The controller is asked for on the component itself and comes with a reference of its own,
  // released at the end.
  ASSERT_EQ(component->queryInterface(iid(vst3::kIEditControllerIid), &obj), vst3::kResultOk);
  auto* controller = static_cast<vst3::IEditController*>(obj);
  auto state = [&] {
    host::MemoryStream stream;
    EXPECT_EQ(component->getState(&stream), vst3::kResultOk);
    return stream.bytes();
  };
  vst3::IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(frame.attach(view), vst3::kResultOk);
  loop.runFor(150ms);

  const Bytes before = state();
  const Rect step = stepCellRect(12);
  Window unused = 0;
  int rootX = 0;
  int rootY = 0;
  // The frame was opened at the design size, so design units are pixels here and need no scaling;
  // XTest wants the position relative to the root window.
  XTranslateCoordinates(frame.display(), frame.parentWindow(), DefaultRootWindow(frame.display()),
                        (step.left + step.right) / 2, (step.top + step.bottom) / 2, &rootX, &rootY, &unused);
  XTestFakeMotionEvent(frame.display(), -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(frame.display(), Button1, True, CurrentTime);
  XTestFakeButtonEvent(frame.display(), Button1, False, CurrentTime);
  XFlush(frame.display());
  loop.runFor(150ms);
  const Bytes after = state();
  ASSERT_NE(after, before);

  EXPECT_EQ(view->onKeyDown(u'z', 0, kKeyCommand), vst3::kResultTrue);
  EXPECT_TRUE(state() == before);
  EXPECT_EQ(view->onKeyDown(u'Z', 0, kKeyCommand | kKeyShift), vst3::kResultTrue);
  EXPECT_TRUE(state() == after);
  EXPECT_EQ(view->onKeyDown(u'z', 0, kKeyCommand), vst3::kResultTrue);
  EXPECT_EQ(view->onKeyDown(u'y', 0, kKeyCommand), vst3::kResultTrue);
  EXPECT_TRUE(state() == after);
  EXPECT_EQ(view->onKeyDown(u'q', 0, kKeyCommand), vst3::kResultFalse) << "the host keeps its own keys";

  // The order matters: the view goes before the objects behind it, and the module is unloaded last
  // because their code lives in it.
  frame.detach(view);
  EXPECT_EQ(view->release(), 0u);
  controller->release();
  component->terminate();
  component->release();
  factory->release();
  module.unload();
}

}  // namespace
}  // namespace quor::testing
