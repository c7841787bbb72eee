// The editor's Win32 child window: the window class, the window procedure
// that routes the window's messages to the portable view (editor_view.h),
// the double-buffered paint of what changed, and the EditorPlatform services on top of it
// (capture, repaint requests, dialogs, message boxes).
//
// How a host's "HWND" reaches it:
//   attached(parent, "HWND") -> createWindow: class registered (CS_DBLCLKS,
//       editorWindowProc), the three fonts, CreateWindowExW(WS_CHILD |
//       WS_VISIBLE | WS_CLIPCHILDREN) with the view as creation parameter,
//       DragAcceptFiles, the 50 ms timer
//   messages -> editorWindowProc -> onPointerPress / onPointerMove / ...
//   LOAD, DEMO PATTERN, ... -> showFileDialog / showMessageBox: the modal
//       common dialog or MessageBoxW, then at once the continuation with
//       the answer (dialogs.h)
//   removed -> destroyWindow: timer stopped, drops refused, window
//       destroyed, fonts deleted
// The module entry unregisters the class when the module unloads, so a
// reloaded module registers its own window procedure again.
// Everything here is [ui-thread].
#pragma once
#if defined(_WIN32)
#include <vector>

#include "editor/editor_view.h"
#include "editor/platform.h"
#include "ui/win32/gdi_canvas.h"
#include "ui/win32/win32_ui_api.h"

namespace quor {

// One attached view's window. A plain record: the view and the fonts it
// paints with while attached, and whether a modal dialog of it is open.
// Destroying the window while its dialog is open (a host that calls removed
// from a message the modal loop dispatched) destroys the HWND at once but
// keeps the record, without its view, until the dialog returns; the answer
// then goes nowhere.
struct PlatformWindow {
  win32::HWND hwnd;
  EditorView* view;
  EditorFonts fonts;
  int modalDepth = 0;    // dialogs open on this window (they may nest)
  bool closing = false;  // destroyed; freed when the last dialog returns
  // The back buffer: always a complete frame of the view at its size.
  win32::HBITMAP back = nullptr;
  int backWidth = 0;
  int backHeight = 0;
};

inline constexpr const char16_t* kEditorWindowClass = u"QuorSampler16_v03_View";
inline constexpr int kDropPathUnits = 4096;

// The window procedure: WM_NCCREATE stores the view (the creation
// parameter) in GWLP_USERDATA; with a view stored, paint, erase, timer,
// mouse, capture, wheel and drop messages go to the view, everything else
// (and everything before WM_NCCREATE) to DefWindowProcW.
win32::LRESULT __stdcall editorWindowProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam,
                                          win32::LPARAM lParam);

// Paints the whole editor of `view` into dc at the view's size and leaves
// dc's mapping mode back at MM_TEXT. The window's paint runs this on its
// back buffer; snapshots and tests run it on a memory bitmap.
void paintEditor(EditorView& view, win32::HDC dc, const EditorFonts& fonts);
// Brings dc (a memory bitmap that keeps the view's last painted frame, or
// any bitmap after forgetShownScene) up to date: the damage brought up to
// date (damage.h), each damaged rectangle clipped and played back, the
// damage committed; dc's mapping mode is left at MM_TEXT. `painted` gets
// the changed pixels (conservatively: one pixel more on every side); empty
// when nothing changed.
void paintEditorDamage(EditorView& view, win32::HDC dc, const EditorFonts& fonts, std::vector<win32::RECT>& painted);
// The pixels of a design rectangle at the view's size, one more on every
// side (GDI's own rounding may reach that far).
win32::RECT damagePixels(const EditorView& view, Rect r);

// The EditorPlatform of Windows ("HWND").
class Win32EditorPlatform final : public EditorPlatform {
 public:
  const char* platformType() const override { return "HWND"; }
  PlatformWindow* createWindow(EditorView& view, void* parent, int width, int height) override;
  void destroyWindow(PlatformWindow* window) override;
  void resizeWindow(PlatformWindow* window, int width, int height) override;
  void invalidate(PlatformWindow* window) override;
  bool windowVisible(PlatformWindow* window) override;
  void captureMouse(PlatformWindow* window) override;
  void releaseMouse(PlatformWindow* window) override;
  void showFileDialog(PlatformWindow* window, const FileDialogRequest& request,
                      FileDialogContinuation then) override;
  void showMessageBox(PlatformWindow* window, const MessageBoxRequest& request,
                      MessageBoxContinuation then) override;
};

// The position a mouse message carries in lParam: x in the low 16 bits, y
// in the high 16 bits, each signed (negative left of or above the window
// while the mouse is captured).
inline win32::POINT pointFromLParam(win32::LPARAM lParam) {
  const auto bits = static_cast<std::uint64_t>(lParam);
  return {static_cast<std::int16_t>(bits & 0xFFFFu), static_cast<std::int16_t>((bits >> 16) & 0xFFFFu)};
}

}  // namespace quor
#endif
