// The editor's window on Linux: an X11 child window of the host's parent
// window, driven entirely from the host's run loop.
//
// Life of one attached view:
//   createWindow  the host's IRunLoop from the view's host (none: no
//                 window), a display connection of the view's own, a child
//                 window of the parent id at the view's size with its input
//                 selected, XdndAware and _XEMBED_INFO set, mapped; then an
//                 event handler on the connection's descriptor and a 50 ms
//                 timer registered with the run loop
//   onFDIsSet     drains every pending X event: exposures, buttons, motion,
//                 wheel, keys, drag-and-drop; then paints once if anything
//                 asked. A left or right press takes the keyboard focus;
//                 Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y then undo and redo, and
//                 every other key is sent on to the host's parent window
//   onTimer       the editor's timer tick (and a drain, for events Xlib
//                 queued during other calls)
//   destroyWindow timer and handlers unregistered, a running dialog helper
//                 ended, then the window destroyed and the connection closed
//
// Painting keeps an off-screen image of the window's size that always
// holds a complete frame: a paint redraws, through the cairo canvas, only
// the tiles that changed (paintViewDamage) and copies just those to the
// window; an exposure copies the whole image, without drawing. Nothing is
// recorded or drawn while the window cannot be seen: unmapped, under an
// unmapped ancestor (a host that hides its editor window unmaps a
// top-level window: the window listens to the structure events of its
// ancestors) or fully obscured (VisibilityNotify); becoming visible again
// paints what changed meanwhile.
//
// Dialogs: the host's thread must never wait, so a dialog is zenity or
// kdialog run as a child process, and the call that asks for it returns at
// once, keeping the editor's continuation. While the helper runs the window
// takes no presses and no drops, as a window under a modal dialog does, but
// it still paints, ticks and follows the host's resizes. When the helper's
// output has ended and it has exited (seen from the run loop), its answer
// goes to the continuation. Removing the window ends a running helper and
// frees the continuation unrun.
//
// [ui-thread] Every function, on the host's UI thread (the run loop's).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_view.h"
#include "editor/platform.h"
#include "ui/linux/cairo_canvas.h"
#include "ui/linux/dialog_helper.h"
#include "ui/linux/xdnd.h"
#include "vst3/run_loop.h"

struct _XDisplay;
union _XEvent;

namespace quor {

namespace x11 {
class RunLoopClient;
}

struct PlatformWindow {
  EditorView* view = nullptr;
  _XDisplay* display = nullptr;
  unsigned long parent = 0;
  unsigned long window = 0;  // 0 once the window is gone
  unsigned long cursor = 0;
  int width = 0;
  int height = 0;
  vst3::IRunLoop* runLoop = nullptr;  // one counted reference
  x11::RunLoopClient* events = nullptr;  // the display descriptor and the timer
  x11::RunLoopClient* dialogPipe = nullptr;  // a running helper's output
  std::unique_ptr<CairoFonts> fonts;
  cairo_surface_t* backBuffer = nullptr;  // the window's size
  cairo_surface_t* windowSurface = nullptr;
  void* visual = nullptr;   // the window's Visual
  int depth = 0;
  bool directCopy = false;  // the back buffer's words are the visual's pixels
  x11::XdndTarget xdnd;
  bool dirty = false;    // a paint is due: damage, an exposure, visibility
  bool exposed = false;  // a new back buffer: copy all of it
  std::vector<PixelRect> exposures;  // what the server asked to be copied
  bool viewable = false;  // mapped, and every ancestor too
  bool obscured = false;  // fully covered by other windows
  std::vector<unsigned long> ancestors;  // parent up to the root's child
  std::vector<PixelRect> painted;        // the last paint's rectangles
  bool captured = false;
  int busy = 0;          // handler calls in progress
  bool closing = false;  // destroyed; freed when the last handler call returns

  // Double presses, by the desktop's double-click time.
  int doubleClickMs = 400;
  unsigned long lastLeftTime = 0;
  int lastLeftX = 0;
  int lastLeftY = 0;
  bool lastLeftValid = false;
  unsigned long lastRightTime = 0;
  int lastRightX = 0;
  int lastRightY = 0;
  bool lastRightValid = false;

  // A dialog helper in progress and what its answer is for.
  enum class Pending { kNone, kFile, kQuestion, kInformation };
  Pending pending = Pending::kNone;
  bool pendingSave = false;
  std::string pendingDefaultExtension;
  FileDialogContinuation fileThen;  // kFile
  MessageBoxContinuation boxThen;   // kQuestion, kInformation
  x11::HelperProcess helper;
  bool helperOutputDone = false;
};

namespace x11 {

// The services of platform.h for X11; one object for the module.
class X11Platform final : public EditorPlatform {
 public:
  const char* platformType() const override { return "X11EmbedWindowID"; }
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

// Status texts when no helper program exists.
inline constexpr const char* kNoFileDialogText =
    "No file dialog on this desktop: install zenity or kdialog, or drop files onto a pad.";
inline constexpr const char* kNoMessageBoxText = "No message box on this desktop: install zenity or kdialog.";
inline constexpr const char* kDialogFailedText = "The dialog helper could not be started.";

}  // namespace x11

}  // namespace quor
