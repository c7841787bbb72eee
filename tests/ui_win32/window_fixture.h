// A host stand-in for the Windows editor: a real top-level window as the
// host's parent HWND, an instance with a recording component handler, and
// the editor attached to that window through the real Win32 platform. Only
// the dialogs and message boxes answer as the test tells them (the one test
// of the real calls uses the Win32 platform as it is).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_view.h"
#include "shell/plug_view.h"
#include "editor/platform.h"
#include "host/component_handler.h"
#include "ui/os_platform.h"
#include "ui/win32/editor_window.h"
#include "ui/win32/gdi_bitmap.h"
#include "shell/module_handle.h"
#include "shell/plugin_instance.h"

namespace quor::testing {

// The Win32 platform with its dialogs and message boxes replaced by answers.
class AnsweringPlatform final : public EditorPlatform {
 public:
  const char* platformType() const override { return real().platformType(); }
  PlatformWindow* createWindow(EditorView& view, void* parent, int w, int h) override {
    return real().createWindow(view, parent, w, h);
  }
  void destroyWindow(PlatformWindow* window) override { real().destroyWindow(window); }
  void resizeWindow(PlatformWindow* window, int w, int h) override { real().resizeWindow(window, w, h); }
  void invalidate(PlatformWindow* window) override { real().invalidate(window); }
  bool windowVisible(PlatformWindow* window) override { return real().windowVisible(window); }
  void captureMouse(PlatformWindow* window) override { real().captureMouse(window); }
  void releaseMouse(PlatformWindow* window) override { real().releaseMouse(window); }
  void showFileDialog(PlatformWindow* window, const FileDialogRequest& request, FileDialogContinuation then) override {
    dialogs.push_back(Dialog{window, request});
    if (window && then) then(*window->view, FileDialogAnswer{!dialogAnswer.empty(), dialogAnswer});
  }
  void showMessageBox(PlatformWindow* window, const MessageBoxRequest& request, MessageBoxContinuation then) override {
    boxes.push_back(Box{window, request.caption ? request.caption : "", request.text ? request.text : "",
                        request.buttons, request.icon});
    if (window && then) then(*window->view, boxAnswer);
  }

  static EditorPlatform& real() { return *osEditorPlatform(); }

  struct Dialog {
    PlatformWindow* window;
    FileDialogRequest request;  // its texts are the editor's constants
  };
  struct Box {
    PlatformWindow* window;
    std::string caption;
    std::string text;
    MessageBoxButtons buttons;
    MessageBoxIcon icon;
  };
  std::string dialogAnswer;  // empty: cancelled
  std::vector<Dialog> dialogs;
  MessageBoxAnswer boxAnswer = MessageBoxAnswer::kNo;
  std::vector<Box> boxes;
};

// The host's window: a plain top-level window that records the wheel
// messages that reach it (the editor hands on a wheel over no knob).
class HostWindow {
 public:
  HostWindow();
  ~HostWindow();
  win32::HWND hwnd() const { return hwnd_; }
  int wheelMessages = 0;

 private:
  win32::HWND hwnd_ = nullptr;
};

// A mouse message's position argument: x low, y high, 16 bits each.
inline win32::LPARAM packPoint(int x, int y) {
  return static_cast<win32::LPARAM>((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16 |
                                    (static_cast<std::uint32_t>(x) & 0xFFFFu));
}

// Dispatches every message waiting for this thread's windows.
void pumpMessages();
// Pumps for about the given time (timers need real time to fire).
void pumpFor(int milliseconds);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Attaches the view to the host window: kResultOk expected.
  void attach();
  win32::HWND hwnd() const { return view->window ? view->window->hwnd : nullptr; }
  // Posts one message to the editor window and lets it arrive.
  void post(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
  // Posts a press/release at client pixels (x, y).
  void leftPress(int x, int y) { post(win32::WM_LBUTTONDOWN, 0, packPoint(x, y)); }
  void leftRelease(int x, int y) { post(win32::WM_LBUTTONUP, 0, packPoint(x, y)); }
  void rightPress(int x, int y) { post(win32::WM_RBUTTONDOWN, 0, packPoint(x, y)); }
  void move(int x, int y) { post(win32::WM_MOUSEMOVE, 0, packPoint(x, y)); }
  std::vector<std::string> takeCalls() {
    std::vector<std::string> calls;
    calls.swap(handler.calls);
    return calls;
  }

  AnsweringPlatform platform;
  HostWindow host;
  host::RecordingHandler handler;
  PluginInstance* instance = nullptr;
  vst3::IPlugView* plugView = nullptr;  // the host's side
  EditorView* view = nullptr;           // the editor behind it
  Engine* engine = nullptr;
};

}  // namespace quor::testing
