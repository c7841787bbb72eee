// An instance with its editor attached to a real X11 parent window of the
// host stand-in, input sent with XTest through the X server, and pixels
// read back from the screen.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "display.h"
#include "editor/editor_view.h"
#include "editor/layout.h"
#include "editor/platform.h"
#include "host/component_handler.h"
#include "host/linux/run_loop.h"
#include "host/linux/x11_host_frame.h"
#include "shell/plug_view.h"
#include "shell/plugin_instance.h"
#include "ui/os_platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quor::testing {

using namespace std::chrono_literals;

class X11EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerEditorPlatform(osEditorPlatform());
    // An X server resets when its last client leaves, and refuses new
    // clients meanwhile; one connection kept for the whole program stops
    // that between tests.
    static Display* keepServerUp = XOpenDisplay(nullptr);
    (void)keepServerUp;
    QUOR_REQUIRE_DISPLAY(host, kDesignWidth, kDesignHeight);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    ASSERT_TRUE(XTestQueryExtension(host.display(), &eventBase, &errorBase, &major, &minor)) << "no XTest";
    instance = createPluginInstance();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->initialize(nullptr), vst3::kResultOk);
    instance->setComponentHandler(&handler);
    plugView = instance->createView("editor");
    ASSERT_TRUE(plugView);
    view = &editorOf(plugView);
    engine = instance->engine;
  }
  void TearDown() override {
    if (view) {
      if (view->window) host.detach(plugView);
      plugView->release();
    }
    if (instance) {
      instance->terminate();
      instance->release();
    }
  }

  // Attaches as the example host does and lets the first paint happen.
  void attach() {
    ASSERT_EQ(host.attach(plugView), vst3::kResultOk);
    ASSERT_NE(view->window, nullptr);
    settle();
  }
  // Lets the run loop dispatch for a while (paints, input, timers).
  void settle(std::chrono::milliseconds time = 150ms) { loop.runFor(time); }

  // The view's window (the parent's only child).
  Window child() const {
    const auto children = host.childWindows();
    return children.size() == 1 ? children.front() : 0;
  }

  // The pixel a design coordinate falls on at the view's size (the middle
  // of that design unit).
  int pixelX(double x) const { return static_cast<int>((x + 0.5) * view->width / kDesignWidth); }
  int pixelY(double y) const { return static_cast<int>((y + 0.5) * view->height / kDesignHeight); }
  std::uint32_t colourAt(const host::WindowImage& image, double x, double y) const {
    return image.at(pixelX(x), pixelY(y));
  }

  // XTest input at design coordinates. The parent sits at the root's origin.
  void pointerTo(double x, double y) {
    Window unused = 0;
    int rootX = 0;
    int rootY = 0;
    XTranslateCoordinates(host.display(), host.parentWindow(), DefaultRootWindow(host.display()), pixelX(x),
                          pixelY(y), &rootX, &rootY, &unused);
    XTestFakeMotionEvent(host.display(), -1, rootX, rootY, CurrentTime);
    XFlush(host.display());
  }
  void button(unsigned number, bool down) {
    XTestFakeButtonEvent(host.display(), number, down ? True : False, CurrentTime);
    XFlush(host.display());
  }
  void click(double x, double y, unsigned number = Button1) {
    pointerTo(x, y);
    button(number, true);
    button(number, false);
    settle(60ms);
  }
  void shift(bool down) {
    const KeyCode code = XKeysymToKeycode(host.display(), XK_Shift_L);
    XTestFakeKeyEvent(host.display(), code, down ? True : False, CurrentTime);
    XFlush(host.display());
  }
  // A press somewhere harmless, so that the next press is not a double.
  void pressElsewhere() { click(1070, 70); }

  std::vector<std::string> takeCalls() {
    std::vector<std::string> calls;
    calls.swap(handler.calls);
    return calls;
  }

  host::RunLoop loop;
  host::X11HostFrame host{loop};
  host::RecordingHandler handler;
  PluginInstance* instance = nullptr;
  vst3::IPlugView* plugView = nullptr;  // the host's side
  EditorView* view = nullptr;           // the editor behind it
  Engine* engine = nullptr;
};

}  // namespace quor::testing
