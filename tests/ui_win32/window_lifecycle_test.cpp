// The editor's child window in a real host window: creation, the class and
// styles, the timer, resizing, detaching and attaching again.
#include <cstdio>
#include <string>

#include "window_fixture.h"

namespace quor::testing {
namespace {

std::u16string classNameOf(win32::HWND hwnd) {
  char16_t name[128] = {};
  win32::GetClassNameW(hwnd, name, 128);
  return name;
}

std::u16string textOf(win32::HWND hwnd) {
  char16_t text[128] = {};
  win32::GetWindowTextW(hwnd, text, 128);
  return text;
}

win32::RECT clientRect(win32::HWND hwnd) {
  win32::RECT r{};
  win32::GetClientRect(hwnd, &r);
  return r;
}

using WindowLifecycle = WindowTest;

TEST_F(WindowLifecycle, AttachCreatesTheChildWindowOfTheHostsWindow) {
  attach();
  const win32::HWND child = hwnd();
  EXPECT_TRUE(win32::IsWindow(child));
  EXPECT_EQ(win32::GetParent(child), host.hwnd());
  EXPECT_EQ(classNameOf(child), u"QuorSampler16_v03_View");
  EXPECT_EQ(textOf(child), u"Quor Sampler 16");
  EXPECT_EQ(win32::GetClassLongPtrW(child, win32::GCL_STYLE), win32::CS_DBLCLKS);
  win32::WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(win32::GetClassInfoExW(static_cast<win32::HINSTANCE>(moduleHandle()), kEditorWindowClass, &info));
  EXPECT_EQ(info.lpfnWndProc, &editorWindowProc);
  EXPECT_NE(info.hCursor, nullptr);  // the arrow
  EXPECT_EQ(info.hIcon, nullptr);
  EXPECT_EQ(info.hbrBackground, nullptr);  // nothing erases: the paint covers everything
  EXPECT_EQ(info.lpszMenuName, nullptr);
  EXPECT_EQ(info.cbClsExtra, 0);
  EXPECT_EQ(info.cbWndExtra, 0);
  const auto style = static_cast<std::uint32_t>(win32::GetWindowLongPtrW(child, win32::GWL_STYLE));
  const std::uint32_t wanted = win32::WS_CHILD | win32::WS_VISIBLE | win32::WS_CLIPCHILDREN;
  EXPECT_EQ(style & wanted, wanted);
  // Files dropped from the shell reach it.
  const auto extended = static_cast<std::uint32_t>(win32::GetWindowLongPtrW(child, win32::GWL_EXSTYLE));
  EXPECT_NE(extended & win32::WS_EX_ACCEPTFILES, 0u);
  EXPECT_EQ(reinterpret_cast<EditorView*>(win32::GetWindowLongPtrW(child, win32::GWLP_USERDATA)), view);
  const win32::RECT r = clientRect(child);
  EXPECT_EQ(r.right - r.left, 1080);
  EXPECT_EQ(r.bottom - r.top, 760);
  EXPECT_NE(view->window->fonts.small, nullptr);
  EXPECT_NE(view->window->fonts.label, nullptr);
  EXPECT_NE(view->window->fonts.title, nullptr);
}

TEST_F(WindowLifecycle, RefusesASecondAttachAndWrongArguments) {
  EXPECT_EQ(plugView->attached(host.hwnd(), "hwnd"), vst3::kResultFalse);
  EXPECT_EQ(plugView->attached(nullptr, "HWND"), vst3::kResultFalse);
  EXPECT_EQ(plugView->attached(host.hwnd(), nullptr), vst3::kResultFalse);
  EXPECT_EQ(view->window, nullptr);
  // A parent that no longer exists: no window can be made, and the view
  // stays detached and usable.
  {
    HostWindow gone;
    const win32::HWND dead = gone.hwnd();
    win32::DestroyWindow(dead);
    EXPECT_EQ(plugView->attached(dead, "HWND"), vst3::kResultFalse);
    EXPECT_EQ(view->window, nullptr);
  }
  attach();
  const win32::HWND first = hwnd();
  EXPECT_EQ(plugView->attached(host.hwnd(), "HWND"), vst3::kResultFalse);
  EXPECT_EQ(hwnd(), first);
  EXPECT_TRUE(win32::IsWindow(first));
}

TEST_F(WindowLifecycle, TheWindowIsMadeAtTheCurrentSizeAndFollowsOnSize) {
  vst3::ViewRect zoomed{0, 0, 1350, 950};
  ASSERT_EQ(plugView->onSize(&zoomed), vst3::kResultOk);
  attach();
  win32::RECT r = clientRect(hwnd());
  EXPECT_EQ(r.right, 1350);
  EXPECT_EQ(r.bottom, 950);
  vst3::ViewRect small{0, 0, 864, 608};
  ASSERT_EQ(plugView->onSize(&small), vst3::kResultOk);
  r = clientRect(hwnd());
  EXPECT_EQ(r.right, 864);
  EXPECT_EQ(r.bottom, 608);
  win32::RECT placed{};
  win32::GetWindowRect(hwnd(), &placed);
  win32::RECT hostPlaced{};
  win32::GetWindowRect(host.hwnd(), &hostPlaced);
  EXPECT_EQ(placed.left, hostPlaced.left);  // moved to (0, 0) of the parent
  EXPECT_EQ(placed.top, hostPlaced.top);
  // Clamped side by side, as the view's size is.
  vst3::ViewRect odd{0, 0, 100, 5000};
  ASSERT_EQ(plugView->onSize(&odd), vst3::kResultOk);
  r = clientRect(hwnd());
  EXPECT_EQ(r.right, 648);
  EXPECT_EQ(r.bottom, 1140);
}

// A host frame that answers a resize request as hosts do: by resizing its
// own window and calling onSize.
class ResizingFrame final : public vst3::IPlugFrame {
 public:
  vst3::tresult queryInterface(const vst3::TUID, void** obj) override {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount); }
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* rect) override {
    ++requests;
    return view->onSize(rect);
  }
  int refCount = 1;
  int requests = 0;
};

TEST_F(WindowLifecycle, TheZoomButtonResizesTheWindowThroughTheHostFrame) {
  ResizingFrame frame;
  ASSERT_EQ(plugView->setFrame(&frame), vst3::kResultOk);
  attach();
  const int sizes[][2] = {{1350, 950}, {864, 608}, {1080, 760}};  // 125 %, 80 %, 100 %
  for (const auto& size : sizes) {
    // The zoom button (952, 18) to (1062, 45), pressed where it is at the
    // current size.
    const int x = 1000 * view->width / kDesignWidth, y = 30 * view->height / kDesignHeight;
    post(win32::WM_LBUTTONDOWN, 0, packPoint(x, y));
    post(win32::WM_LBUTTONUP, 0, packPoint(x, y));
    const win32::RECT r = clientRect(hwnd());
    EXPECT_EQ(r.right, size[0]);
    EXPECT_EQ(r.bottom, size[1]);
  }
  EXPECT_EQ(frame.requests, 3);
  plugView->setFrame(nullptr);
  EXPECT_EQ(frame.refCount, 1);
}

TEST_F(WindowLifecycle, TheTimerCountsDownFlashesWhileAttachedOnly) {
  attach();
  engine->padFlash[3].store(5);
  pumpFor(400);  // about eight ticks of 50 ms
  EXPECT_LT(engine->padFlash[3].load(), 5);
  ASSERT_EQ(plugView->removed(), vst3::kResultOk);
  engine->padFlash[3].store(5);
  pumpFor(200);
  EXPECT_EQ(engine->padFlash[3].load(), 5);
}

TEST_F(WindowLifecycle, RemovedDestroysTheWindowAndAttachAgainKeepsTheContext) {
  attach();
  const win32::HWND first = hwnd();
  view->selectedPad = 9;
  view->selectedStep = 37;
  view->editMode = kEditStepLocks;
  view->clipboardValid = 1;
  view->stepClipboard.on = 1;
  std::snprintf(view->statusText, sizeof(view->statusText), "%s", "Kit saved.");

  ASSERT_EQ(plugView->removed(), vst3::kResultOk);
  EXPECT_EQ(view->window, nullptr);
  EXPECT_FALSE(win32::IsWindow(first));
  EXPECT_EQ(plugView->removed(), vst3::kResultOk);  // twice is harmless

  attach();
  EXPECT_TRUE(win32::IsWindow(hwnd()));
  EXPECT_EQ(win32::GetParent(hwnd()), host.hwnd());
  EXPECT_EQ(view->selectedPad, 9);
  EXPECT_EQ(view->selectedStep, 37);
  EXPECT_EQ(view->editMode, kEditStepLocks);
  EXPECT_EQ(view->clipboardValid, 1);
  EXPECT_EQ(view->stepClipboard.on, 1);
  EXPECT_STREQ(view->statusText, "Kit saved.");
}

TEST_F(WindowLifecycle, ReleasingTheAttachedViewDestroysItsWindow) {
  attach();
  const win32::HWND child = hwnd();
  plugView->release();
  plugView = nullptr;
  view = nullptr;
  EXPECT_FALSE(win32::IsWindow(child));
  pumpFor(100);  // no timer tick reaches a dead view
}

TEST_F(WindowLifecycle, AHostThatDestroysItsWindowFirstLeavesTheViewUsable) {
  attach();
  const win32::HWND child = hwnd();
  // Some hosts close their frame before calling removed: the child goes
  // with it and no later message may reach the view.
  win32::DestroyWindow(host.hwnd());
  EXPECT_FALSE(win32::IsWindow(child));
  pumpFor(100);
  EXPECT_EQ(plugView->removed(), vst3::kResultOk);
  EXPECT_EQ(view->window, nullptr);
}

}  // namespace
}  // namespace quor::testing
