// The editor's X11 window in the host stand-in: platform type, attaching
// through the host's run loop, painting into the real window, resizing,
// detaching and attaching again.
#include "x11_fixture.h"

#include <functional>

#include "sequencer/pattern_edit.h"

namespace quor::testing {
namespace {

using vst3::kResultFalse;
using vst3::kResultTrue;

TEST_F(X11EditorTest, OnlyTheX11PlatformTypeIsSupported) {
  EXPECT_EQ(plugView->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
  EXPECT_EQ(plugView->isPlatformTypeSupported("HWND"), kResultFalse);
  EXPECT_EQ(plugView->isPlatformTypeSupported("x11embedwindowid"), kResultFalse);
  EXPECT_EQ(plugView->isPlatformTypeSupported("X11EmbedWindowID "), kResultFalse);
  EXPECT_EQ(plugView->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(plugView->attached(reinterpret_cast<void*>(host.parentWindow()), "HWND"), kResultFalse);
  EXPECT_TRUE(host.childWindows().empty());
}

TEST_F(X11EditorTest, AttachMakesAMappedChildAtTheViewSizeInTheHostsRunLoop) {
  vst3::ViewRect size{0, 0, 864, 608};
  plugView->onSize(&size);
  attach();
  const Window window = child();
  ASSERT_NE(window, 0u);
  int x = -1;
  int y = -1;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(host.windowGeometry(window, x, y, w, h));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 864);
  EXPECT_EQ(h, 608);
  XWindowAttributes attributes{};
  XGetWindowAttributes(host.display(), window, &attributes);
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(loop.calls, (std::vector<std::string>{"registerEventHandler", "registerTimer 50"}));
  EXPECT_EQ(loop.eventHandlerCount(), 1u);
  // A second attach is refused and leaves the window alone.
  EXPECT_EQ(plugView->attached(reinterpret_cast<void*>(host.parentWindow()), host::kX11PlatformType), kResultFalse);
  EXPECT_EQ(host.childWindows().size(), 1u);
}

TEST_F(X11EditorTest, WithoutARunLoopOnTheFrameAttachIsRefused) {
  host::X11HostFrame bare(loop, /*offerRunLoop=*/false);
  ASSERT_TRUE(bare.open(kDesignWidth, kDesignHeight));
  EXPECT_EQ(bare.attach(plugView), kResultFalse);
  EXPECT_EQ(view->window, nullptr);
  EXPECT_TRUE(bare.childWindows().empty());
  EXPECT_TRUE(loop.calls.empty());
  plugView->setFrame(nullptr);
  // No frame at all: refused the same way.
  EXPECT_EQ(plugView->attached(reinterpret_cast<void*>(host.parentWindow()), host::kX11PlatformType), kResultFalse);
}

TEST_F(X11EditorTest, AParentThatDoesNotExistIsRefusedWithoutHarm) {
  plugView->setFrame(&host);
  EXPECT_EQ(plugView->attached(reinterpret_cast<void*>(std::uintptr_t{0x7ffffff0}), host::kX11PlatformType), kResultFalse);
  EXPECT_EQ(view->window, nullptr);
  EXPECT_EQ(loop.eventHandlerCount(), 0u);
  EXPECT_EQ(loop.timerCount(), 0u);
  plugView->setFrame(nullptr);
}

// Places of the picture with one colour each, in design units.
struct Probe {
  const char* what;
  double x;
  double y;
  Colour colour;
};

class X11PaintTest : public X11EditorTest {
 protected:
  void check(int width) {
    host.userResize(plugView, width, width * kDesignHeight / kDesignWidth);
    settle();
    const host::WindowImage image = host.capture();
    ASSERT_EQ(image.width, view->width);
    const std::vector<Probe> probes = {
        {"background between the panels", 8, 368, kColorBackground},
        {"pads panel", 20, 200, kColorPanel},
        {"selected pad 3", 26 + 65 * 2 + 57, 152, kColorPadSelected},
        {"unselected pad 1", 26 + 57, 152, kColorControl},
        {"step 1 on", 30, 470, kColorStepOn},
        {"step 2 off", 30 + 64, 470, kColorControl},
        {"left meter level", 850, 624, kColorAccent},
        {"left meter trough", 1040, 624, kColorBackground},
        {"right meter trough", 850, 632, kColorBackground},
    };
    for (const auto& probe : probes) {
      EXPECT_EQ(colourAt(image, probe.x, probe.y), probe.colour)
          << probe.what << " at design (" << probe.x << ", " << probe.y << ") at width " << width;
    }
  }
};

TEST_F(X11PaintTest, ThePaletteShowsAtItsPlacesAt100And80Percent) {
  view->selectedPad = 2;
  setStepOn(engine->pattern.cells[2][0], true);
  engine->peakLeft.store(0.5f);
  engine->peakRight.store(0.0f);
  attach();
  check(1080);
  check(864);
}

TEST_F(X11EditorTest, ResizesFollowOnSizeAndTheZoomButtonAsksTheHost) {
  attach();
  host.userResize(plugView, 1000, 300);  // the width decides: 1000 x 703
  settle();
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(host.windowGeometry(child(), x, y, w, h));
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 703);
  host.calls.clear();
  // The zoom button: 1000 wide goes to 1350 through the host's resizeView.
  click(952 + 55, 18 + 13);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"resizeView 1350 950", "onSize 1350 950"}));
  settle();
  ASSERT_TRUE(host.windowGeometry(child(), x, y, w, h));
  EXPECT_EQ(w, 1350);
  EXPECT_EQ(h, 950);
  const host::WindowImage image = host.capture();
  EXPECT_EQ(colourAt(image, 1075, 755), kColorBackground);  // the far corner is painted too
}

TEST_F(X11EditorTest, DetachUnregistersBeforeTheWindowGoesAndAttachWorksAgain) {
  attach();
  const Window first = child();
  ASSERT_NE(first, 0u);
  view->selectedPad = 9;
  std::vector<bool> windowAtUnregister;
  loop.onCall = [&](const std::string& call) {
    if (call.rfind("unregister", 0) == 0) {
      int x = 0, y = 0, w = 0, h = 0;
      windowAtUnregister.push_back(host.windowGeometry(first, x, y, w, h));
    }
  };
  host.detach(plugView);  // setFrame(nullptr) first, as the example host does
  loop.onCall = nullptr;
  EXPECT_EQ(windowAtUnregister, (std::vector<bool>{true, true}));
  EXPECT_TRUE(host.childWindows().empty());
  EXPECT_EQ(loop.eventHandlerCount(), 0u);
  EXPECT_EQ(loop.timerCount(), 0u);
  EXPECT_EQ(loop.refCount.load(), 1);  // every reference the view took is back

  // Again, closing the other way round (removed before setFrame(nullptr)).
  loop.calls.clear();
  attach();
  EXPECT_EQ(view->selectedPad, 9);
  const host::WindowImage image = host.capture();
  EXPECT_EQ(colourAt(image, 26 + 65 + 57, 115 + 46 * 2 + 37), kColorPadSelected);  // pad 10
  host.detach(plugView, /*frameFirst=*/false);
  EXPECT_EQ(loop.calls, (std::vector<std::string>{"registerEventHandler", "registerTimer 50", "unregisterTimer",
                                                  "unregisterEventHandler"}));
  EXPECT_TRUE(host.childWindows().empty());
}

TEST_F(X11EditorTest, TheTimerCountsDownFlashesAndRepaints) {
  attach();
  engine->padFlash[4].store(5);
  // Five ticks of 50 ms, however busy the machine is.
  EXPECT_TRUE(loop.runUntil([&] { return engine->padFlash[4].load() == 0; }, 3s));
}

TEST_F(X11EditorTest, AHostThatDestroysItsWindowFirstDoesNotFallOver) {
  attach();
  host.destroyParent();
  settle(100ms);  // the view's connection sees errors for its window
  plugView->removed();
  EXPECT_EQ(view->window, nullptr);
  EXPECT_EQ(loop.eventHandlerCount(), 0u);
  plugView->setFrame(nullptr);
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

// A host that closes the editor as soon as an edit begins.
class ClosingHandler final : public vst3::IComponentHandler {
 public:
  explicit ClosingHandler(std::function<void()> close) : close_(std::move(close)) {}
  vst3::tresult queryInterface(const vst3::TUID, void** obj) override {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return 2; }
  vst3::uint32 release() override { return 1; }
  vst3::tresult beginEdit(vst3::ParamID) override {
    ++begins;
    if (close_) close_();
    return vst3::kResultOk;
  }
  vst3::tresult performEdit(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
  vst3::tresult endEdit(vst3::ParamID) override {
    ++ends;
    return vst3::kResultOk;
  }
  vst3::tresult restartComponent(vst3::int32) override { return vst3::kResultOk; }
  int begins = 0;
  int ends = 0;

 private:
  std::function<void()> close_;
};

TEST_F(X11EditorTest, AHostThatClosesTheEditorDuringAnEditIsServed) {
  ClosingHandler closing([this] { host.detach(plugView); });
  instance->setComponentHandler(&closing);
  attach();
  // A press on the first master knob starts a drag, whose beginEdit closes
  // the editor from inside the window's own event handling.
  pointerTo(26 + 40, 643 + 35);
  button(Button1, true);
  button(Button1, false);
  settle(100ms);
  EXPECT_EQ(closing.begins, 1);
  EXPECT_EQ(closing.ends, 1);  // the drag ended with the removal
  EXPECT_EQ(view->window, nullptr);
  EXPECT_TRUE(host.childWindows().empty());
  EXPECT_EQ(loop.eventHandlerCount(), 0u);
  EXPECT_EQ(loop.timerCount(), 0u);
  instance->setComponentHandler(&handler);
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

TEST_F(X11EditorTest, AHostThatReportsWritableDescriptorsFindsTheHandlerCoping) {
  // Like the example host, the loop calls the handler whenever the X
  // connection is writable, which is nearly always: nothing may block.
  loop.alsoWhenWritable = true;
  attach();
  const Rect pad = padTileRect(11);
  click(pad.left + 5, pad.top + 30);
  EXPECT_EQ(view->selectedPad, 11);
  EXPECT_EQ(colourAt(host.capture(), pad.left + 57, pad.top + 37), kColorPadSelected);
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

TEST_F(X11EditorTest, TwoViewsOfOneInstanceLiveSideBySide) {
  attach();
  host::X11HostFrame second(loop);
  ASSERT_TRUE(second.open(kDesignWidth, kDesignHeight));
  // Beside the first window, not over it (part of it off the screen).
  XMoveWindow(second.display(), second.parentWindow(), 1100, 0);
  second.sync();
  vst3::IPlugView* otherView = instance->createView("editor");
  ASSERT_NE(otherView, nullptr);
  EditorView* other = &editorOf(otherView);
  ASSERT_EQ(second.attach(otherView), vst3::kResultOk);
  settle();
  EXPECT_EQ(loop.eventHandlerCount(), 2u);  // a connection each
  EXPECT_EQ(loop.timerCount(), 2u);
  // Each view has its own context: a press in the first selects there only.
  const Rect pad = padTileRect(13);
  click(pad.left + 5, pad.top + 30);
  EXPECT_EQ(view->selectedPad, 13);
  EXPECT_EQ(other->selectedPad, 0);
  second.detach(otherView);
  otherView->release();
  EXPECT_EQ(loop.eventHandlerCount(), 1u);
  click(padTileRect(2).left + 5, padTileRect(2).top + 30);
  EXPECT_EQ(view->selectedPad, 2);
  EXPECT_EQ(colourAt(host.capture(), padTileRect(2).left + 57, padTileRect(2).top + 37), kColorPadSelected);
}

}  // namespace
}  // namespace quor::testing
