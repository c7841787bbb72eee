// What the portable editor needs from the operating system, per attached
// view. The UI library of each OS (ui/win32, ui/linux)
// implements EditorPlatform and registers it once when the module loads
// (registerEditorPlatform); the editor core never links that library and
// never sees a window type.
//
// How a view uses it:
//   attached(parent, type)  -> platformType() compared with type, then
//                              createWindow(view, parent, w, h): child
//                              window, its 50 ms timer (onEditorTimer) and
//                              file-drop acceptance
//   onSize                  -> resizeWindow (move to 0,0, resize, repaint)
//   timer tick, input       -> windowVisible; when visible, the view's
//                              damage is brought up to date (damage.h) and,
//                              when a tile changed, invalidate (the window
//                              paints the damaged tiles soon, without
//                              erasing)
//   knob drag               -> captureMouse / releaseMouse
//   LOAD, LOAD KIT, ...     -> showFileDialog (owned by the window; the
//                              answer arrives through a continuation)
//   DEMO PATTERN, HELP      -> showMessageBox (likewise)
//   removed                 -> destroyWindow (timer stopped, drops refused,
//                              a pending dialog's continuation dropped
//                              unrun, then the window destroyed)
// The window then feeds its input back through the operations of
// editor_view.h (onPointerPress, onPointerMove, ..., paintView).
//
// Dialogs answer later. The command that asks binds what it will do with
// the answer as values at the moment it asks (which pad, load or save) into
// a continuation, never a pointer position: on Windows the continuation
// runs as soon as the modal dialog returns, on X11 when the desktop's
// dialog helper answers, through the host's run loop. Meanwhile the window
// refuses presses and drops, as under a modal dialog, but may be resized,
// painted and ticked; none of that changes where the answer goes.
//
// Every function here is [ui-thread]: called on the thread that runs the
// view, never while another call of the same view is in progress except
// where a modal dialog pumps messages (the view then still gets paints,
// timer ticks and resizes).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace quor {

struct EditorView;

// The OS child window of one attached view; each UI library defines it.
struct PlatformWindow;

// One entry of a file dialog's filter list: shown text and patterns
// separated by ';' ("Audio samples (*.wav;...)", "*.wav;*.aif").
struct FileFilter {
  const char* description;  // UTF-8
  const char* patterns;     // UTF-8
};

enum class FileDialogKind { kOpen, kSave };

// Flag words as the Win32 common dialogs spell them; other platforms map
// them onto their own dialog (must exist, ask before overwriting).
inline constexpr std::uint32_t kDialogOverwritePrompt = 0x00000002;  // OFN_OVERWRITEPROMPT
inline constexpr std::uint32_t kDialogNoChangeDir = 0x00000008;      // OFN_NOCHANGEDIR
inline constexpr std::uint32_t kDialogPathMustExist = 0x00000800;    // OFN_PATHMUSTEXIST
inline constexpr std::uint32_t kDialogFileMustExist = 0x00001000;    // OFN_FILEMUSTEXIST
inline constexpr std::uint32_t kDialogExplorer = 0x00080000;         // OFN_EXPLORER

struct FileDialogRequest {
  FileDialogKind kind;
  const char* title;  // UTF-8
  const FileFilter* filters;
  int filterCount;  // the first filter is preselected
  const char* defaultExtension;  // without the dot: "wav", "quorkit"
  std::uint32_t flags;           // kDialog... bits: 0x81008 to open, 0x8080A to save
};

enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxIcon { kNone, kQuestion };
enum class MessageBoxAnswer { kOk, kYes, kNo, kCancel };

struct MessageBoxRequest {
  const char* caption;  // UTF-8
  const char* text;     // UTF-8, lines separated by '\n'
  MessageBoxButtons buttons;
  MessageBoxIcon icon;
};

// A file dialog's answer: the chosen path, or nothing when the user
// cancelled or no dialog could be shown (which, for the editor, is the same:
// nothing changes).
struct FileDialogAnswer {
  bool chosen = false;
  std::string pathUtf8;  // set when chosen
};

// What becomes of an answer. The platform runs a continuation at most once,
// on the UI thread, with the view of the window that asked, and frees it
// afterwards:
//   - with the answer, when the dialog closes (Windows: when the modal call
//     returns; X11: when the helper has answered);
//   - with "cancelled" (no path, kCancel), when the dialog cannot be shown
//     (X11: at once, when there is no helper program or another dialog of
//     the window is still open; Windows: when the dialog call fails);
//   - never, when the window goes first (removed, or the view destroyed) or
//     there is no window: the continuation is then only freed.
// So a continuation never meets a view that has gone, and never needs to
// hold one: it captures values (a pad index, a save flag), not pointers.
// An empty continuation is allowed (an information box needs no answer).
using FileDialogContinuation = std::function<void(EditorView& view, const FileDialogAnswer& answer)>;
using MessageBoxContinuation = std::function<void(EditorView& view, MessageBoxAnswer answer)>;

inline constexpr int kEditorTimerPeriodMs = 50;

class EditorPlatform {
 public:
  // The one platform type this OS attaches to, compared byte for byte with
  // the host's text: "HWND" on Windows, "X11EmbedWindowID" on Linux.
  virtual const char* platformType() const = 0;

  // Creates the child window of `parent` at (0, 0) with the given pixel
  // size, starts its repeating timer of kEditorTimerPeriodMs (each tick
  // calls onEditorTimer(view)) and accepts dropped files. Null when the
  // window cannot be made; nothing is left behind then. The Linux window
  // finds the host's run loop through the view's host (acquireRunLoop).
  virtual PlatformWindow* createWindow(EditorView& view, void* parent, int width, int height) = 0;
  // Stops the timer and file drops, then destroys the window. The view has
  // already forgotten the window when this runs.
  virtual void destroyWindow(PlatformWindow* window) = 0;
  // Moves the window to (0, 0) with the new size and repaints it.
  virtual void resizeWindow(PlatformWindow* window, int width, int height) = 0;
  // Asks for a repaint, without erasing, of the tiles the view's damage
  // lists as waiting (damageRects); the paint itself brings the damage up
  // to date again before it draws.
  virtual void invalidate(PlatformWindow* window) = 0;
  // False while nobody can see the window (X11: unmapped, under an
  // unmapped parent or fully obscured; Windows: hidden or minimised): the
  // view then neither records frames nor asks for paints. A platform that
  // cannot tell answers true.
  virtual bool windowVisible(PlatformWindow*) { return true; }

  // Pointer capture while a knob is dragged: moves and the release keep
  // arriving when the pointer leaves the window. Losing the capture to
  // anyone else is reported with onCaptureLost; releaseMouse itself does
  // not need to be reported (the view has already ended its drag).
  virtual void captureMouse(PlatformWindow* window) = 0;
  virtual void releaseMouse(PlatformWindow* window) = 0;

  // An open or save dialog owned by the window, with a path buffer of 4096
  // UTF-16 units that starts empty and no initial folder; `then` gets the
  // answer as described at FileDialogContinuation. The request's texts are
  // read during this call only.
  virtual void showFileDialog(PlatformWindow* window, const FileDialogRequest& request,
                              FileDialogContinuation then) = 0;
  // A message box owned by the window; `then` gets the button pressed once
  // the box is closed (an OK box answers kOk however it was closed), or
  // kCancel.
  virtual void showMessageBox(PlatformWindow* window, const MessageBoxRequest& request,
                              MessageBoxContinuation then) = 0;

 protected:
  ~EditorPlatform() = default;
};

// [ui-thread] Registers the OS's services and the editor itself, so that a
// face offers views (the VST 3 shell answers createView("editor")). Called
// once when the module loads, before any instance exists; a null platform
// still registers the editor, whose views then refuse every platform type.
// The object must outlive the module.
void registerEditorPlatform(EditorPlatform* platform);
// [ui-thread] The registered services, or null.
EditorPlatform* editorPlatform();
// [ui-thread] True once registerEditorPlatform was called.
bool editorRegistered();

}  // namespace quor
