#include "window_fixture.h"

namespace quor::testing {

namespace {

constexpr const char16_t* kHostClass = u"QuorTestHostWindow";

win32::LRESULT __stdcall hostWindowProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam,
                                        win32::LPARAM lParam) {
  if (message == win32::WM_NCCREATE) {
    const auto* create = reinterpret_cast<const win32::CREATESTRUCTW*>(lParam);
    win32::SetWindowLongPtrW(hwnd, win32::GWLP_USERDATA, reinterpret_cast<win32::LONG_PTR>(create->lpCreateParams));
  } else if (message == win32::WM_MOUSEWHEEL) {
    if (auto* host = reinterpret_cast<HostWindow*>(win32::GetWindowLongPtrW(hwnd, win32::GWLP_USERDATA)))
      ++host->wheelMessages;
    return 0;
  }
  return win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

win32::HINSTANCE processInstance() { return static_cast<win32::HINSTANCE>(win32::GetModuleHandleW(nullptr)); }

void registerHostClass() {
  win32::WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = hostWindowProc;
  windowClass.hInstance = processInstance();
  windowClass.lpszClassName = kHostClass;
  win32::RegisterClassExW(&windowClass);
}

// One borderless top-level window for the whole program, standing for the
// host's main window. Unmapping a top-level window under wine without a
// window manager waits two seconds, so each test's parent is a child of
// this one (as a DAW's plug-in frame usually is).
win32::HWND topLevel() {
  static win32::HWND window = [] {
    registerHostClass();
    // The pointer is parked far away so that no real mouse message
    // interferes with the posted ones.
    win32::SetCursorPos(1900, 1060);
    return win32::CreateWindowExW(0, kHostClass, u"Quor test host", win32::WS_POPUP | win32::WS_VISIBLE, 40, 30,
                                  1700, 1200, nullptr, nullptr, processInstance(), nullptr);
  }();
  return window;
}

}  // namespace

HostWindow::HostWindow() {
  hwnd_ = win32::CreateWindowExW(0, kHostClass, u"Quor plug-in frame", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0,
                                 1700, 1200, topLevel(), nullptr, processInstance(), this);
  pumpMessages();
}

HostWindow::~HostWindow() {
  if (hwnd_) win32::DestroyWindow(hwnd_);
  pumpMessages();
}

void pumpMessages() {
  win32::MSG msg{};
  while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
    win32::TranslateMessage(&msg);
    win32::DispatchMessageW(&msg);
  }
}

void pumpFor(int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 5) {
    pumpMessages();
    win32::Sleep(5);
  }
  pumpMessages();
}

void WindowTest::SetUp() {
  // The test program is the module here: its window class belongs to the
  // program's own instance handle.
  if (!moduleHandle()) setModuleHandle(processInstance());
  ASSERT_NE(host.hwnd(), nullptr);
  registerEditorPlatform(&platform);
  instance = createPluginInstance();
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->initialize(nullptr), vst3::kResultOk);
  instance->setComponentHandler(&handler);
  plugView = instance->createView("editor");
  ASSERT_NE(plugView, nullptr);
  view = &editorOf(plugView);
  engine = instance->engine;
}

void WindowTest::TearDown() {
  if (plugView) plugView->release();
  if (instance) {
    instance->terminate();
    instance->release();
  }
  pumpMessages();
  registerEditorPlatform(osEditorPlatform());
}

void WindowTest::attach() {
  ASSERT_EQ(plugView->attached(host.hwnd(), "HWND"), vst3::kResultOk);
  ASSERT_NE(hwnd(), nullptr);
  pumpMessages();
}

void WindowTest::post(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  ASSERT_NE(hwnd(), nullptr);
  ASSERT_TRUE(win32::PostMessageW(hwnd(), message, wParam, lParam));
  pumpMessages();
}

}  // namespace quor::testing
