#include "ui/win32/editor_window.h"

#include <new>
#include <string>

#include "platform/text.h"
#include "ui/win32/dialogs.h"
#include "shell/module_handle.h"

namespace quor {

namespace {

// The class the module entry unregisters at unload is the editor's one.
constexpr bool sameName(const char16_t* wide, const char* narrow) {
  for (; *wide || *narrow; ++wide, ++narrow)
    if (*wide != static_cast<char16_t>(*narrow)) return false;
  return true;
}
static_assert(sameName(kEditorWindowClass, kEditorWindowClassName));

win32::HINSTANCE moduleInstance() { return static_cast<win32::HINSTANCE>(moduleHandle()); }

bool shiftDown() { return win32::GetKeyState(win32::VK_SHIFT) < 0; }
bool controlDown() { return win32::GetKeyState(win32::VK_CONTROL) < 0; }

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y while the window has the focus; every
// other key goes on to the host's window, whose shortcuts it is.
win32::LRESULT keyDown(win32::HWND hwnd, EditorView& view, win32::WPARAM wParam, win32::LPARAM lParam) {
  const char32_t key = wParam == 'Z' ? U'z' : (wParam == 'Y' ? U'y' : 0);
  if (key && onEditorKey(view, key, controlDown(), shiftDown())) return 0;
  if (win32::HWND parent = win32::GetParent(hwnd)) win32::PostMessageW(parent, win32::WM_KEYDOWN, wParam, lParam);
  return 0;
}

EditorView* viewOf(win32::HWND hwnd) {
  return reinterpret_cast<EditorView*>(win32::GetWindowLongPtrW(hwnd, win32::GWLP_USERDATA));
}

void registerWindowClass() {
  win32::WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = win32::CS_DBLCLKS;
  windowClass.lpfnWndProc = editorWindowProc;
  windowClass.hInstance = moduleInstance();
  windowClass.hCursor = win32::LoadCursorW(nullptr, win32::IDC_ARROW);
  windowClass.lpszClassName = kEditorWindowClass;
  // Fails harmlessly when an earlier attach registered it already.
  win32::RegisterClassExW(&windowClass);
}

// The back buffer keeps a complete frame between paints: a paint draws the
// tiles that changed into it, then copies what the system asks for (our
// own invalidations and any exposure) and, through the window's own DC, the
// tiles it drew, which a paint started by an exposure alone may not cover.
void paintWindow(win32::HWND hwnd, EditorView& view) {
  win32::PAINTSTRUCT paint{};
  win32::HDC dc = win32::BeginPaint(hwnd, &paint);
  if (!dc) return;
  PlatformWindow* window = view.window;
  win32::HDC memory = window ? win32::CreateCompatibleDC(dc) : nullptr;
  if (memory && (!window->back || window->backWidth != view.width || window->backHeight != view.height)) {
    if (window->back) win32::DeleteObject(window->back);
    window->back = win32::CreateCompatibleBitmap(dc, view.width, view.height);
    window->backWidth = view.width;
    window->backHeight = view.height;
    forgetShownScene(view);
  }
  std::vector<win32::RECT> painted;
  if (memory && window->back) {
    win32::HGDIOBJ previous = win32::SelectObject(memory, window->back);
    paintEditorDamage(view, memory, window->fonts, painted);
    const win32::RECT& r = paint.rcPaint;
    win32::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, win32::SRCCOPY);
    win32::EndPaint(hwnd, &paint);
    if (!painted.empty()) {
      if (win32::HDC own = win32::GetDC(hwnd)) {
        for (const win32::RECT& p : painted) {
          win32::BitBlt(own, p.left, p.top, p.right - p.left, p.bottom - p.top, memory, p.left, p.top,
                        win32::SRCCOPY);
        }
        win32::ReleaseDC(hwnd, own);
      }
    }
    win32::SelectObject(memory, previous);
  } else {
    win32::EndPaint(hwnd, &paint);
  }
  if (memory) win32::DeleteDC(memory);
}

// Up to 16 dropped paths (no drop can fill more pads than that), as UTF-8.
void dropFiles(EditorView& view, win32::HDROP drop) {
  win32::POINT point{};
  win32::DragQueryPoint(drop, &point);
  const win32::UINT count = win32::DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  std::string paths[kNumPads];
  const char* pointers[kNumPads];
  int used = 0;
  auto* buffer = new (std::nothrow) char16_t[kDropPathUnits];
  for (win32::UINT j = 0; buffer && j < count && used < kNumPads; ++j) {
    buffer[0] = u'\0';
    win32::DragQueryFileW(drop, j, buffer, kDropPathUnits);
    paths[used] = utf16ToUtf8(buffer, kDropPathUnits);
    pointers[used] = paths[used].c_str();
    ++used;
  }
  delete[] buffer;
  onFileDrop(view, point.x, point.y, pointers, used, shiftDown());
  win32::DragFinish(drop);
}

win32::LRESULT wheel(win32::HWND hwnd, EditorView& view, win32::UINT message, win32::WPARAM wParam,
                     win32::LPARAM lParam) {
  // The wheel's position is in screen coordinates.
  win32::POINT point = pointFromLParam(lParam);
  win32::ScreenToClient(hwnd, &point);
  const auto delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFFu);
  if (onPointerWheel(view, point.x, point.y, delta)) return 0;
  // Over no knob: DefWindowProcW hands the wheel on to the parent.
  return win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void paintEditor(EditorView& view, win32::HDC dc, const EditorFonts& fonts) {
  {
    GdiCanvas canvas(dc, fonts, view.width, view.height);
    paintView(view, canvas);
  }
  win32::SetMapMode(dc, win32::MM_TEXT);
}

win32::RECT damagePixels(const EditorView& view, Rect r) {
  auto low = [](int v, int pixels, int units) {
    return static_cast<int>(static_cast<std::int64_t>(v) * pixels / units) - 1;
  };
  auto high = [](int v, int pixels, int units) {
    return static_cast<int>((static_cast<std::int64_t>(v) * pixels + units - 1) / units) + 1;
  };
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  return win32::RECT{clamp(low(r.left, view.width, kDesignWidth), view.width),
                     clamp(low(r.top, view.height, kDesignHeight), view.height),
                     clamp(high(r.right, view.width, kDesignWidth), view.width),
                     clamp(high(r.bottom, view.height, kDesignHeight), view.height)};
}

void paintEditorDamage(EditorView& view, win32::HDC dc, const EditorFonts& fonts, std::vector<win32::RECT>& painted) {
  painted.clear();
  if (!updateDamage(view)) return;
  {
    GdiCanvas canvas(dc, fonts, view.width, view.height);
    for (const Rect& r : damageRects(view)) {
      // In logical units: GDI maps the clip exactly as it maps a fill of r.
      const int saved = win32::SaveDC(dc);
      win32::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      paintDamage(view, canvas, r);
      win32::RestoreDC(dc, saved);
      painted.push_back(damagePixels(view, r));
    }
  }
  win32::SetMapMode(dc, win32::MM_TEXT);
  commitDamage(view);
}

win32::LRESULT __stdcall editorWindowProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam,
                                          win32::LPARAM lParam) {
  if (message == win32::WM_NCCREATE) {
    const auto* create = reinterpret_cast<const win32::CREATESTRUCTW*>(lParam);
    win32::SetWindowLongPtrW(hwnd, win32::GWLP_USERDATA, reinterpret_cast<win32::LONG_PTR>(create->lpCreateParams));
    return win32::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  EditorView* view = viewOf(hwnd);
  if (!view) return win32::DefWindowProcW(hwnd, message, wParam, lParam);
  const win32::POINT at = pointFromLParam(lParam);
  switch (message) {
    case win32::WM_PAINT:
      paintWindow(hwnd, *view);
      return 0;
    case win32::WM_ERASEBKGND:
      return 1;  // the paint covers the whole window
    case win32::WM_TIMER:
      onEditorTimer(*view);
      return 0;
    case win32::WM_MOUSEMOVE:
      onPointerMove(*view, at.x, at.y, shiftDown());
      return 0;
    case win32::WM_LBUTTONDOWN:
      // A click gives the window the keyboard focus, as hosts expect of an
      // editor: its undo keys then arrive here.
      win32::SetFocus(hwnd);
      onPointerPress(*view, at.x, at.y, PointerPress::kLeft, shiftDown());
      return 0;
    case win32::WM_LBUTTONDBLCLK:
      onPointerPress(*view, at.x, at.y, PointerPress::kLeftDouble, shiftDown());
      return 0;
    case win32::WM_RBUTTONDOWN:
      win32::SetFocus(hwnd);
      onPointerPress(*view, at.x, at.y, PointerPress::kRight, shiftDown());
      return 0;
    case win32::WM_LBUTTONUP:
      onPointerRelease(*view, at.x, at.y);
      return 0;
    case win32::WM_CAPTURECHANGED:
      onCaptureLost(*view);
      return 0;
    case win32::WM_KEYDOWN:
      return keyDown(hwnd, *view, wParam, lParam);
    case win32::WM_MOUSEWHEEL:
      return wheel(hwnd, *view, message, wParam, lParam);
    case win32::WM_DROPFILES:
      dropFiles(*view, reinterpret_cast<win32::HDROP>(wParam));
      return 0;
    case win32::WM_NCDESTROY:
      // A host that destroys its own window first takes ours with it: no
      // message may reach the view after this one.
      win32::SetWindowLongPtrW(hwnd, win32::GWLP_USERDATA, 0);
      return win32::DefWindowProcW(hwnd, message, wParam, lParam);
    default:
      return win32::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

PlatformWindow* Win32EditorPlatform::createWindow(EditorView& view, void* parent, int width, int height) {
  registerWindowClass();
  auto* window = new (std::nothrow) PlatformWindow{nullptr, &view, createEditorFonts(), 0, false};
  if (!window) return nullptr;
  window->hwnd = win32::CreateWindowExW(0, kEditorWindowClass, u"Quor Sampler 16",
                                        win32::WS_CHILD | win32::WS_VISIBLE | win32::WS_CLIPCHILDREN, 0, 0, width,
                                        height, static_cast<win32::HWND>(parent), nullptr, moduleInstance(), &view);
  if (!window->hwnd) {
    deleteEditorFonts(window->fonts);
    delete window;
    return nullptr;
  }
  win32::DragAcceptFiles(window->hwnd, 1);
  win32::SetTimer(window->hwnd, static_cast<win32::UINT_PTR>(kEditorTimerId), kEditorTimerPeriodMs, nullptr);
  return window;
}

void Win32EditorPlatform::destroyWindow(PlatformWindow* window) {
  if (!window || window->closing) return;
  window->closing = true;
  win32::KillTimer(window->hwnd, static_cast<win32::UINT_PTR>(kEditorTimerId));
  win32::DragAcceptFiles(window->hwnd, 0);
  // The view has let go of the window: whatever destroying it sends
  // (capture changes among them) goes to DefWindowProcW.
  win32::SetWindowLongPtrW(window->hwnd, win32::GWLP_USERDATA, 0);
  win32::DestroyWindow(window->hwnd);
  window->hwnd = nullptr;
  window->view = nullptr;
  deleteEditorFonts(window->fonts);
  window->fonts = EditorFonts{};
  if (window->back) win32::DeleteObject(window->back);
  window->back = nullptr;
  // A dialog still open on it frees the record when it returns.
  if (window->modalDepth == 0) delete window;
}

void Win32EditorPlatform::resizeWindow(PlatformWindow* window, int width, int height) {
  if (window) win32::MoveWindow(window->hwnd, 0, 0, width, height, 1);
}

void Win32EditorPlatform::invalidate(PlatformWindow* window) {
  if (!window || window->closing || !window->view) return;
  for (const Rect& r : damageRects(*window->view)) {
    const win32::RECT pixels = damagePixels(*window->view, r);
    win32::InvalidateRect(window->hwnd, &pixels, 0);
  }
}

bool Win32EditorPlatform::windowVisible(PlatformWindow* window) {
  if (!window || window->closing || !window->hwnd) return false;
  // Hidden itself or under a hidden parent; or its top-level window
  // minimised. (Windows sends no WM_PAINT then either.)
  if (!win32::IsWindowVisible(window->hwnd)) return false;
  win32::HWND root = win32::GetAncestor(window->hwnd, win32::GA_ROOT);
  return !(root && win32::IsIconic(root));
}

void Win32EditorPlatform::captureMouse(PlatformWindow* window) {
  if (window) win32::SetCapture(window->hwnd);
}

void Win32EditorPlatform::releaseMouse(PlatformWindow*) { win32::ReleaseCapture(); }

namespace {

// A modal dialog of the window in progress. The window may be destroyed
// while the dialog pumps messages; the record then outlives the dialog
// call, and the one that ends last frees it.
class ModalScope {
 public:
  explicit ModalScope(PlatformWindow& window) : window_(window) { ++window_.modalDepth; }
  ~ModalScope() {
    if (--window_.modalDepth == 0 && window_.closing) delete &window_;
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
  // The view to answer, or null once the window has gone.
  EditorView* view() const { return window_.closing ? nullptr : window_.view; }

 private:
  PlatformWindow& window_;
};

}  // namespace

void Win32EditorPlatform::showFileDialog(PlatformWindow* window, const FileDialogRequest& request,
                                         FileDialogContinuation then) {
  if (!window || window->closing || !window->view) return;
  ModalScope modal(*window);
  FileDialogAnswer answer;
  answer.chosen = runFileDialog(window->hwnd, request, answer.pathUtf8);
  if (EditorView* view = modal.view(); view && then) then(*view, answer);
}

void Win32EditorPlatform::showMessageBox(PlatformWindow* window, const MessageBoxRequest& request,
                                         MessageBoxContinuation then) {
  if (!window || window->closing || !window->view) return;
  ModalScope modal(*window);
  const MessageBoxAnswer answer = runMessageBox(window->hwnd, request);
  if (EditorView* view = modal.view(); view && then) then(*view, answer);
}

}  // namespace quor
