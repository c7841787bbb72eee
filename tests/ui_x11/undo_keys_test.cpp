// Undo and redo through the editor window's own keys: a press gives the
// window the focus, and Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y typed through the X
// server (XTest) restore the exact state, compared as state streams.
#include <X11/keysym.h>

#include <functional>

#include "host/memory_stream.h"
#include "host/module_loader.h"
#include "kit/state_stream.h"
#include "x11_fixture.h"

namespace quor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class X11UndoKeysTest : public X11EditorTest {
 protected:
  void SetUp() override {
    X11EditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    attach();
  }
  Bytes state() {
    host::MemoryStream stream;
    EXPECT_TRUE(writeState(*engine, &stream));
    return stream.bytes();
  }
  void keyEvent(KeySym sym, bool down) {
    XTestFakeKeyEvent(host.display(), XKeysymToKeycode(host.display(), sym), down ? True : False, CurrentTime);
    XFlush(host.display());
  }
  // Ctrl (+ Shift) + the key, typed.
  void type(KeySym sym, bool withShift) {
    keyEvent(XK_Control_L, true);
    if (withShift) keyEvent(XK_Shift_L, true);
    keyEvent(sym, true);
    keyEvent(sym, false);
    if (withShift) keyEvent(XK_Shift_L, false);
    keyEvent(XK_Control_L, false);
    settle(80ms);
  }
  std::string status() const { return view->statusText; }
};

TEST_F(X11UndoKeysTest, CtrlZAndItsRedosRestoreTheStateOfEachGesture) {
  struct Case {
    const char* what;
    const char* label;
    std::function<void()> gesture;
  };
  const Rect step = stepCellRect(8);
  const Rect knob = knobRect(kPadPitch);
  const Case cases[] = {
      {"step toggle", "Step 9 of pad 1 on", [&] { click((step.left + step.right) / 2, (step.top + step.bottom) / 2); }},
      {"knob drag", "Pad 01 Pitch",
       [&] {
         const double x = (knob.left + knob.right) / 2;
         const double y = (knob.top + knob.bottom) / 2;
         pointerTo(x, y);
         button(Button1, true);
         settle(40ms);
         pointerTo(x, y - 30);
         settle(40ms);
         button(Button1, false);
         settle(60ms);
       }},
      {"CHAOS", "CHAOS pad 1", [&] {
         const Rect r = buttonLayout(ButtonId::kChaos).rect;
         click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pressElsewhere();
    const Bytes before = state();
    c.gesture();
    const Bytes after = state();
    ASSERT_NE(after, before);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host.display(), &focus, &revert);
    EXPECT_EQ(focus, child()) << "the press took the focus";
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
  }
  type(XK_z, false);
  type(XK_z, false);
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
