// Our own declarations of the windowing, GDI, common-dialog and shell
// drag-and-drop services the editor window uses, with the layout and calling
// convention of the Windows x64 system DLLs (user32, gdi32, comdlg32,
// shell32, kernel32). They extend the declarations of
// platform/win32/win32_api.h and, like them, are never mixed with another
// declaration of the same API. Structure sizes are checked at the end.
#pragma once
#if defined(_WIN32)
#include <cstddef>
#include <cstdint>

#include "platform/win32/win32_api.h"

namespace win32 {

using LONG = std::int32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using ATOM = std::uint16_t;
using SHORT = std::int16_t;
using COLORREF = DWORD;
using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;
using UINT_PTR = std::uint64_t;
using LONG_PTR = std::int64_t;
using SIZE_T = std::uint64_t;

using HWND = struct HWND__*;
using HDC = struct HDC__*;
using HGDIOBJ = void*;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HCURSOR = void*;
using HICON = void*;
using HMENU = void*;
using HDROP = void*;
using HGLOBAL = void*;

using WNDPROC = LRESULT(__stdcall*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(__stdcall*)(HWND, UINT, UINT_PTR, DWORD);

// LONG stays 32 bits wide on x64, so a POINT takes 8 bytes.
struct POINT {
  LONG x;
  LONG y;
};

// The right and bottom edges lie just outside the area, so the width is right - left: 10 to 30
// covers 20 pixels, 10 through 29. paintWindow relies on this for its BitBlt sizes.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

// The members add up to 68 bytes (8 + 4 + 16 + 4 + 4 + 32); the pointer's 8-byte alignment pads
// the struct to 72. BeginPaint fills it in, and EndPaint needs the same one back.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct WNDCLASSEXW {
  // Must hold sizeof(WNDCLASSEXW) before registration, or RegisterClassExW refuses the class.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const WCHAR* lpszMenuName;
  const WCHAR* lpszClassName;
  HICON hIconSm;
};

// lParam of WM_NCCREATE points to one of these. Its first member is the last argument of
// CreateWindowExW, which is how the window procedure receives its EditorView. Note the order of
// the geometry: cy before cx and y before x.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const WCHAR* lpszName;
  const WCHAR* lpszClass;
  DWORD dwExStyle;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
};

// Natural alignment leaves 4-byte gaps after lStructSize, nMaxFile and nMaxFileTitle, which puts
// Flags at 96 and lpstrDefExt at 104. Packing the struct or reordering a member would make
// comdlg32 read the wrong fields. The strings are only pointed to, so they must live until the
// dialog returns.
struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const WCHAR* lpstrFilter;
  WCHAR* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts from 1, so the first filter is 1; 0 stands for the custom filter.
  DWORD nFilterIndex;
  WCHAR* lpstrFile;
  // The capacity of lpstrFile in UTF-16 units, terminator included, not in bytes.
  DWORD nMaxFile;
  WCHAR* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const WCHAR* lpstrInitialDir;
  const WCHAR* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const WCHAR* lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  const WCHAR* lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: negative puts the top row first in memory, positive the bottom
  // row. GdiBitmap passes -height so that row y starts at index y * width.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // The first entry of a table whose length depends on the format. An uncompressed 32-bit bitmap
  // needs no table, so GdiBitmap leaves it zero.
  DWORD bmiColors[1];
};

// The block at the start of the global memory an HDROP names; the file
// names follow it (at pFiles), each zero-terminated, with one more zero at
// the end.
struct DROPFILES {
  // A byte offset from the start of this block, so 20 when the names follow it directly.
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  // Nonzero when the names are UTF-16, zero when they are in the ANSI code page.
  BOOL fWide;
};

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
// Comes back for as long as part of the window is invalid, so a handler has to validate it, as
// BeginPaint does.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
// Arrives while CreateWindowExW is still running, ahead of WM_CREATE. A result of 0 makes the
// creation fail, so editorWindowProc returns what DefWindowProcW answers.
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
// Produced only when the queue holds nothing more urgent, and missed ticks are merged, so ticks
// cannot be counted to measure time.
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
// Replaces the second WM_LBUTTONDOWN of a double click, and only for classes with CS_DBLCLKS: the
// sequence is down, up, double click, up.
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
// The high word of wParam is a signed distance, 120 for one notch away from the user and -120 for
// one towards the user; hence the std::int16_t cast in wheel().
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Also sent when the window itself calls ReleaseCapture, so its handler has to cope with a drag
// that has already ended.
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETLBTEXT = 0x0148;

// Window classes and styles.
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
// A pointer-sized slot per window that starts as 0, which is why viewOf gives null until
// WM_NCCREATE has stored the view.
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010u;
inline constexpr int GCL_STYLE = -26;
// 0x80000000 is too large for a positive int; the cast keeps its bits and gives -2147483648.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_HIDE = 0;
inline constexpr UINT GW_CHILD = 5;
// A resource number carried in a pointer, never to be dereferenced. The reinterpret_cast is not a
// constant expression, so this cannot be constexpr like its neighbours.
inline const WCHAR* IDC_ARROW = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(32512));
inline constexpr UINT PM_REMOVE = 0x0001;

// GDI.
inline constexpr int MM_TEXT = 1;
// Scales x and y independently, so a view with other proportions than the design space stretches
// the drawing instead of leaving margins.
inline constexpr int MM_ANISOTROPIC = 8;
inline constexpr UINT GA_ROOT = 2;
inline constexpr DWORD SRCCOPY = 0x00CC0020u;
inline constexpr int PS_SOLID = 0;
inline constexpr int TRANSPARENT = 1;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLEARTYPE_QUALITY = 5;
inline constexpr DWORD DEFAULT_PITCH = 0;
inline constexpr DWORD FF_DONTCARE = 0;
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
// Takes effect only together with DT_SINGLELINE.
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
// Cannot be mistaken for a pixel, because a plain RGB COLORREF has a zero top byte.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Common dialogs and message boxes.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002u;
// The current directory belongs to the whole process, host included, so a dialog should not leave
// it changed.
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008u;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800u;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000u;
inline constexpr DWORD OFN_EXPLORER = 0x00080000u;
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Keys, global memory.
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

// Swaps red and blue, because a COLORREF keeps red in the low byte: 0x112233 becomes 0x11 | 0x2200
// | 0x330000 = 0x332211. Bits above the low 24 are dropped.
inline constexpr COLORREF colorRef(std::uint32_t rrggbb) {
  return ((rrggbb >> 16) & 0xFFu) | (rrggbb & 0xFF00u) | ((rrggbb & 0xFFu) << 16);
}

extern "C" {
// user32
__declspec(dllimport) ATOM __stdcall RegisterClassExW(const WNDCLASSEXW* windowClass);
__declspec(dllimport) HWND __stdcall CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* windowName,
                                                     DWORD style, int x, int y, int width, int height, HWND parent,
                                                     HMENU menu, HINSTANCE instance, LPVOID param);
// Works only on the thread that created the window, and sends messages to its procedure before
// returning. destroyWindow therefore clears the stored view first.
__declspec(dllimport) BOOL __stdcall DestroyWindow(HWND window);
__declspec(dllimport) BOOL __stdcall IsWindow(HWND window);
__declspec(dllimport) HWND __stdcall GetParent(HWND window);
__declspec(dllimport) LRESULT __stdcall DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
__declspec(dllimport) LONG_PTR __stdcall SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
__declspec(dllimport) LONG_PTR __stdcall GetWindowLongPtrW(HWND window, int index);
__declspec(dllimport) BOOL __stdcall MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
__declspec(dllimport) BOOL __stdcall ShowWindow(HWND window, int command);
__declspec(dllimport) BOOL __stdcall UpdateWindow(HWND window);
__declspec(dllimport) BOOL __stdcall GetClientRect(HWND window, RECT* rect);
__declspec(dllimport) BOOL __stdcall GetWindowRect(HWND window, RECT* rect);
// Adds to the area waiting to be painted and draws nothing itself; a null rect means the whole
// client area.
__declspec(dllimport) BOOL __stdcall InvalidateRect(HWND window, const RECT* rect, BOOL erase);
__declspec(dllimport) BOOL __stdcall GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Validates the update region and clips the DC to it. Drawing outside that region is lost, so
// paintWindow copies its other changed tiles through GetDC.
__declspec(dllimport) HDC __stdcall BeginPaint(HWND window, PAINTSTRUCT* paint);
__declspec(dllimport) BOOL __stdcall EndPaint(HWND window, const PAINTSTRUCT* paint);
__declspec(dllimport) HDC __stdcall GetDC(HWND window);
__declspec(dllimport) int __stdcall ReleaseDC(HWND window, HDC dc);
// With a null proc the ticks arrive as WM_TIMER. Reusing an id on the same window replaces the
// timer instead of adding one.
__declspec(dllimport) UINT_PTR __stdcall SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
__declspec(dllimport) BOOL __stdcall KillTimer(HWND window, UINT_PTR id);
__declspec(dllimport) HWND __stdcall SetCapture(HWND window);
__declspec(dllimport) BOOL __stdcall ReleaseCapture();
__declspec(dllimport) HWND __stdcall GetCapture();
// The top bit is set while the key is down, which makes the SHORT negative: hence the tests for <
// 0. The low bit is the toggle state, so a test for nonzero would be wrong.
__declspec(dllimport) SHORT __stdcall GetKeyState(int key);
__declspec(dllimport) HWND __stdcall SetFocus(HWND window);
__declspec(dllimport) HWND __stdcall GetFocus();
__declspec(dllimport) BOOL __stdcall GetKeyboardState(BYTE* keys);
__declspec(dllimport) BOOL __stdcall SetKeyboardState(BYTE* keys);
__declspec(dllimport) BOOL __stdcall ScreenToClient(HWND window, POINT* point);
__declspec(dllimport) BOOL __stdcall ClientToScreen(HWND window, POINT* point);
__declspec(dllimport) int __stdcall MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);
__declspec(dllimport) HCURSOR __stdcall LoadCursorW(HINSTANCE instance, const WCHAR* name);
__declspec(dllimport) int __stdcall FillRect(HDC dc, const RECT* rect, HBRUSH brush);
__declspec(dllimport) int __stdcall FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
__declspec(dllimport) int __stdcall DrawTextW(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format);
__declspec(dllimport) BOOL __stdcall PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
__declspec(dllimport) BOOL __stdcall TranslateMessage(const MSG* msg);
__declspec(dllimport) LRESULT __stdcall DispatchMessageW(const MSG* msg);
__declspec(dllimport) BOOL __stdcall PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
__declspec(dllimport) LRESULT __stdcall SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
__declspec(dllimport) HWND __stdcall FindWindowW(const WCHAR* className, const WCHAR* windowName);
__declspec(dllimport) int __stdcall GetClassNameW(HWND window, WCHAR* name, int size);
__declspec(dllimport) int __stdcall GetWindowTextW(HWND window, WCHAR* text, int size);
__declspec(dllimport) std::uint64_t __stdcall GetClassLongPtrW(HWND window, int index);
__declspec(dllimport) BOOL __stdcall GetClassInfoExW(HINSTANCE instance, const WCHAR* className, WNDCLASSEXW* info);
__declspec(dllimport) HWND __stdcall GetDlgItem(HWND dialog, int id);
__declspec(dllimport) UINT __stdcall GetDlgItemTextW(HWND dialog, int id, WCHAR* text, int size);
__declspec(dllimport) BOOL __stdcall SetDlgItemTextW(HWND dialog, int id, const WCHAR* text);
__declspec(dllimport) HWND __stdcall GetForegroundWindow();
__declspec(dllimport) BOOL __stdcall SetCursorPos(int x, int y);
__declspec(dllimport) HWND __stdcall GetWindow(HWND window, UINT command);
__declspec(dllimport) HWND __stdcall FindWindowExW(HWND parent, HWND after, const WCHAR* className,
                                                   const WCHAR* windowName);
__declspec(dllimport) BOOL __stdcall IsWindowVisible(HWND window);
__declspec(dllimport) BOOL __stdcall IsIconic(HWND window);
__declspec(dllimport) HWND __stdcall GetAncestor(HWND window, UINT flags);

// gdi32
__declspec(dllimport) HDC __stdcall CreateCompatibleDC(HDC dc);
__declspec(dllimport) BOOL __stdcall DeleteDC(HDC dc);
// The bitmap takes the colour format of dc. A fresh memory DC holds a monochrome bitmap, so
// paintWindow passes the window's DC to get a colour back buffer.
__declspec(dllimport) HBITMAP __stdcall CreateCompatibleBitmap(HDC dc, int width, int height);
// The pixel memory belongs to the bitmap when section is null: DeleteObject frees it and the
// pointer stored in bits goes stale.
__declspec(dllimport) HBITMAP __stdcall CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                                        HANDLE section, DWORD offset);
__declspec(dllimport) HGDIOBJ __stdcall SelectObject(HDC dc, HGDIOBJ object);
__declspec(dllimport) BOOL __stdcall DeleteObject(HGDIOBJ object);
__declspec(dllimport) int __stdcall SetMapMode(HDC dc, int mode);
__declspec(dllimport) int __stdcall GetMapMode(HDC dc);
__declspec(dllimport) BOOL __stdcall SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
__declspec(dllimport) BOOL __stdcall SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
// Positions and sizes are in each DC's logical units. paintEditorDamage returns its DC to MM_TEXT
// so that the copies that follow are in pixels.
__declspec(dllimport) BOOL __stdcall BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                                            int sourceY, DWORD rop);
__declspec(dllimport) HBRUSH __stdcall CreateSolidBrush(COLORREF colour);
__declspec(dllimport) HPEN __stdcall CreatePen(int style, int width, COLORREF colour);
__declspec(dllimport) BOOL __stdcall MoveToEx(HDC dc, int x, int y, POINT* previous);
// Leaves out the end point: with a one-pixel pen, a line from 0 to 10 at a scale of 1 covers 0 to
// 9.
__declspec(dllimport) BOOL __stdcall LineTo(HDC dc, int x, int y);
__declspec(dllimport) BOOL __stdcall Ellipse(HDC dc, int left, int top, int right, int bottom);
__declspec(dllimport) HFONT __stdcall CreateFontW(int height, int width, int escapement, int orientation, int weight,
                                                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                                                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                                                  DWORD pitchAndFamily, const WCHAR* face);
__declspec(dllimport) COLORREF __stdcall SetTextColor(HDC dc, COLORREF colour);
__declspec(dllimport) int __stdcall SetBkMode(HDC dc, int mode);
__declspec(dllimport) COLORREF __stdcall GetPixel(HDC dc, int x, int y);
__declspec(dllimport) BOOL __stdcall GdiFlush();
__declspec(dllimport) int __stdcall SaveDC(HDC dc);
// Brings back the clip region along with the other state. IntersectClipRect can only shrink the
// clip, so without this the second damaged rectangle would be cut down by the first.
__declspec(dllimport) BOOL __stdcall RestoreDC(HDC dc, int saved);
__declspec(dllimport) int __stdcall IntersectClipRect(HDC dc, int left, int top, int right, int bottom);

// comdlg32
__declspec(dllimport) BOOL __stdcall GetOpenFileNameW(OPENFILENAMEW* dialog);
__declspec(dllimport) BOOL __stdcall GetSaveFileNameW(OPENFILENAMEW* dialog);
// A 0 from either dialog function means cancel or failure; this tells them apart, being 0 after a
// cancel.
__declspec(dllimport) DWORD __stdcall CommDlgExtendedError();

// shell32
__declspec(dllimport) void __stdcall DragAcceptFiles(HWND window, BOOL accept);
// Index 0xFFFFFFFF returns the number of files instead of a name. The size counts UTF-16 units
// with the terminator, and a longer path is cut to fit.
__declspec(dllimport) UINT __stdcall DragQueryFileW(HDROP drop, UINT index, WCHAR* file, UINT size);
__declspec(dllimport) BOOL __stdcall DragQueryPoint(HDROP drop, POINT* point);
__declspec(dllimport) void __stdcall DragFinish(HDROP drop);

// kernel32
__declspec(dllimport) HGLOBAL __stdcall GlobalAlloc(UINT flags, SIZE_T bytes);
// Memory allocated with GMEM_MOVEABLE is named by a handle; its address comes from here and holds
// until the matching GlobalUnlock.
__declspec(dllimport) LPVOID __stdcall GlobalLock(HGLOBAL memory);
__declspec(dllimport) BOOL __stdcall GlobalUnlock(HGLOBAL memory);
__declspec(dllimport) HGLOBAL __stdcall GlobalFree(HGLOBAL memory);
// Adds no reference, so the result must not be passed to FreeLibrary. A null name gives the
// process's executable, even when called from a DLL.
__declspec(dllimport) HMODULE __stdcall GetModuleHandleW(const WCHAR* name);
__declspec(dllimport) void __stdcall Sleep(DWORD milliseconds);
__declspec(dllimport) DWORD __stdcall GetCurrentDirectoryW(DWORD size, WCHAR* buffer);
}

// The x64 layouts of the system headers.
static_assert(sizeof(PAINTSTRUCT) == 72);
static_assert(sizeof(WNDCLASSEXW) == 80);
static_assert(sizeof(CREATESTRUCTW) == 80);
static_assert(sizeof(MSG) == 48);
static_assert(sizeof(OPENFILENAMEW) == 152);
// Size alone would not notice two members of equal size changing places, so two offsets late in
// the struct are checked as well.
static_assert(offsetof(OPENFILENAMEW, Flags) == 96);
static_assert(offsetof(OPENFILENAMEW, lpstrDefExt) == 104);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(DROPFILES) == 20);

}  // namespace win32
#endif
