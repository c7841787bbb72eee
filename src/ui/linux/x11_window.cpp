#include "ui/linux/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "editor/commands.h"
#include "ui/linux/xsettings.h"

namespace quor {

using namespace vst3;

namespace x11 {

namespace {

// --- X errors -------------------------------------------------------------
// Xlib's default error handler ends the process. A host may destroy its
// parent window before it calls removed, and the errors that our requests
// then cause must not take the host down: every call on a view's connection
// runs inside a trap that swallows that connection's errors and hands those
// of any other connection to the handler that was there before.

std::atomic<XErrorHandler> previousErrorHandler{nullptr};
thread_local Display* trappedDisplay = nullptr;
thread_local int trapDepth = 0;
thread_local int lastErrorCode = 0;

int trapErrors(Display* display, XErrorEvent* error) {
  if (display == trappedDisplay) {
    lastErrorCode = error->error_code;
    return 0;
  }
  const XErrorHandler previous = previousErrorHandler.load();
  return previous ? previous(display, error) : 0;
}

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) {
    if (trapDepth++ > 0) return;
    trappedDisplay = display;
    lastErrorCode = 0;
    previousErrorHandler.store(XSetErrorHandler(trapErrors));
  }
  ~ErrorTrap() {
    if (--trapDepth > 0) return;
    XSetErrorHandler(previousErrorHandler.load());
    trappedDisplay = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server and tells whether any request so far failed.
  bool failedAfterSync(Display* display) {
    XSync(display, False);
    return lastErrorCode != 0;
  }
};

unsigned long elapsed(unsigned long now, unsigned long then) { return (now - then) & 0xFFFFFFFFul; }

}  // namespace

// --- Run-loop handlers ----------------------------------------------------
// Counted objects the host holds while they are registered. The window
// forgets them when it goes; a host that releases late finds an object
// without an owner, never a freed one.
class RunLoopClient final : public IEventHandler, public ITimerHandler {
 public:
  enum class Role { kDisplay, kDialogPipe };
  RunLoopClient(PlatformWindow* window, Role role) : owner(window), role_(role) {}

  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIEventHandlerIid)) {
      *obj = static_cast<IEventHandler*>(this);
    } else if (role_ == Role::kDisplay && sameUid(iid, kITimerHandlerIid)) {
      *obj = static_cast<ITimerHandler*>(this);
    } else {
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return static_cast<uint32>(refs_.fetch_add(1) + 1); }
  uint32 release() override {
    const int count = refs_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
  }
  void onFDIsSet(FileDescriptor fd) override;
  void onTimer() override;

  PlatformWindow* owner;

 private:
  ~RunLoopClient() = default;
  Role role_;
  std::atomic<int> refs_{1};
};

namespace {

// A handler call may end in the view's removal (a host that closes the
// editor in answer to an edit); the window record then outlives the call
// and is freed when the outermost call returns.
struct BusyScope {
  explicit BusyScope(PlatformWindow& w) : window(w) { ++window.busy; }
  ~BusyScope() {
    if (--window.busy == 0 && window.closing) delete &window;
  }
  PlatformWindow& window;
};

void unregisterPipe(PlatformWindow& w) {
  if (!w.dialogPipe) return;
  w.runLoop->unregisterEventHandler(w.dialogPipe);
  w.dialogPipe->owner = nullptr;
  w.dialogPipe->release();
  w.dialogPipe = nullptr;
}

// The top-level window that contains ours, for dialogs to stay above.
Window topLevelOf(Display* display, Window window) {
  Window current = window;
  for (int depth = 0; depth < 64; ++depth) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return current;
    current = parent;
  }
  return window;
}

// Saving through a dialog adds the default extension to a name without one,
// as the Windows save dialog does.
std::string withDefaultExtension(std::string path, const std::string& extension) {
  if (path.empty() || extension.empty()) return path;
  const auto slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name.find('.') == std::string::npos) path += "." + extension;
  return path;
}

// The helper has answered: the window is open for input again, and the
// continuation (taken out of the window first, so that it may ask for the
// next dialog or end in the window's removal) gets the answer.
void finishDialog(PlatformWindow& w) {
  const PlatformWindow::Pending kind = w.pending;
  w.pending = PlatformWindow::Pending::kNone;
  w.helperOutputDone = false;
  const int status = w.helper.exitStatus();
  FileDialogContinuation fileThen = std::move(w.fileThen);
  MessageBoxContinuation boxThen = std::move(w.boxThen);
  w.fileThen = nullptr;
  w.boxThen = nullptr;
  if (!w.view) return;
  if (kind == PlatformWindow::Pending::kFile) {
    FileDialogAnswer answer;
    answer.pathUtf8 = chosenPath(w.helper.output(), status);
    if (w.pendingSave) answer.pathUtf8 = withDefaultExtension(answer.pathUtf8, w.pendingDefaultExtension);
    answer.chosen = !answer.pathUtf8.empty();
    if (fileThen) fileThen(*w.view, answer);
    return;
  }
  MessageBoxAnswer answer = MessageBoxAnswer::kOk;
  if (kind == PlatformWindow::Pending::kQuestion) {
    answer = status == 0 ? MessageBoxAnswer::kYes : status == 1 ? MessageBoxAnswer::kNo : MessageBoxAnswer::kCancel;
  }
  if (boxThen) boxThen(*w.view, answer);
}

void checkDialog(PlatformWindow& w) {
  if (w.pending == PlatformWindow::Pending::kNone || !w.helperOutputDone) return;
  if (w.helper.tryReap()) finishDialog(w);
}

bool startHelper(PlatformWindow& w, const std::vector<std::string>& argv) {
  if (!w.helper.start(argv)) return false;
  w.dialogPipe = new RunLoopClient(&w, RunLoopClient::Role::kDialogPipe);
  if (w.runLoop->registerEventHandler(w.dialogPipe, w.helper.outputFd()) != kResultTrue) {
    w.dialogPipe->owner = nullptr;
    w.dialogPipe->release();
    w.dialogPipe = nullptr;
    w.helper.stop();
    return false;
  }
  w.helperOutputDone = false;
  return true;
}

void forwardToParent(PlatformWindow& w, const XButtonEvent& event) {
  // The wheel over no knob belongs to the host (it may scroll its window).
  XEvent copy{};
  copy.xbutton = event;
  copy.xbutton.window = w.parent;
  copy.xbutton.subwindow = w.window;
  XSendEvent(w.display, w.parent, True, ButtonPressMask, &copy);
}

bool near(int a, int b) { return std::abs(a - b) <= 4; }

// A click gives the window the keyboard focus, as hosts expect of an
// editor: its undo keys then arrive here.
void takeFocus(PlatformWindow& w) { XSetInputFocus(w.display, w.window, RevertToParent, CurrentTime); }

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y while the window has the focus; every
// other key goes on to the host's window, whose shortcuts it is.
void handleKeyPress(PlatformWindow& w, const XKeyEvent& k) {
  XKeyEvent copy = k;
  const KeySym sym = XLookupKeysym(&copy, 0);
  const char32_t key = sym == XK_z ? U'z' : (sym == XK_y ? U'y' : 0);
  const bool ctrl = (k.state & ControlMask) != 0;
  const bool shift = (k.state & ShiftMask) != 0;
  // While a dialog is open the window takes no input, as under a modal one.
  if (w.pending == PlatformWindow::Pending::kNone && key && onEditorKey(*w.view, key, ctrl, shift)) return;
  XEvent forward{};
  forward.xkey = k;
  forward.xkey.window = w.parent;
  forward.xkey.subwindow = w.window;
  XSendEvent(w.display, w.parent, True, KeyPressMask, &forward);
}

void handleButtonPress(PlatformWindow& w, const XButtonEvent& b) {
  // While a dialog is open the window takes no presses, as under a modal one.
  if (w.pending != PlatformWindow::Pending::kNone) return;
  const bool shift = (b.state & ShiftMask) != 0;
  const auto ms = static_cast<unsigned long>(w.doubleClickMs);
  if (b.button == Button1 || b.button == Button3) takeFocus(w);
  switch (b.button) {
    case Button1: {
      const bool isDouble = w.lastLeftValid && elapsed(b.time, w.lastLeftTime) <= ms && near(b.x, w.lastLeftX) &&
                            near(b.y, w.lastLeftY);
      // A third press starts counting again.
      w.lastLeftValid = !isDouble;
      w.lastLeftTime = b.time;
      w.lastLeftX = b.x;
      w.lastLeftY = b.y;
      w.lastRightValid = false;
      onPointerPress(*w.view, b.x, b.y, isDouble ? PointerPress::kLeftDouble : PointerPress::kLeft, shift);
      return;
    }
    case Button3: {
      const bool isDouble = w.lastRightValid && elapsed(b.time, w.lastRightTime) <= ms && near(b.x, w.lastRightX) &&
                            near(b.y, w.lastRightY);
      w.lastRightValid = !isDouble;
      w.lastRightTime = b.time;
      w.lastRightX = b.x;
      w.lastRightY = b.y;
      w.lastLeftValid = false;
      // A second right press within the double-click time does nothing.
      if (!isDouble) onPointerPress(*w.view, b.x, b.y, PointerPress::kRight, shift);
      return;
    }
    case Button4:
    case Button5:
      if (!onPointerWheel(*w.view, b.x, b.y, b.button == Button4 ? 120 : -120)) forwardToParent(w, b);
      return;
    default:
      return;
  }
}

// Viewable: mapped with every ancestor mapped, as the server sees it now.
void refreshViewable(PlatformWindow& w) {
  XWindowAttributes attributes{};
  const bool was = w.viewable && !w.obscured;
  w.viewable = XGetWindowAttributes(w.display, w.window, &attributes) != 0 && attributes.map_state == IsViewable;
  if (!w.viewable) w.obscured = false;  // reported afresh once viewable
  if (!was && w.viewable) w.dirty = true;
}

// Structure events of the parent and its ancestors: a host that hides the
// editor unmaps one of them, and the window, still mapped itself, goes
// unviewable without a word of its own.
void watchAncestors(PlatformWindow& w) {
  Window at = w.parent;
  for (int depth = 0; at && depth < 32; ++depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(w.display, at, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (at == root) break;
    XSelectInput(w.display, at, StructureNotifyMask);
    w.ancestors.push_back(at);
    at = parent;
  }
}

bool isAncestor(const PlatformWindow& w, Window window) {
  for (unsigned long a : w.ancestors) {
    if (a == window) return true;
  }
  return false;
}

void handleEvent(PlatformWindow& w, XEvent& event) {
  if (w.xdnd.handleEvent(event)) return;
  if (isAncestor(w, event.xany.window)) {
    // A window manager that reparents the host's window brings new
    // ancestors: the chain is walked again.
    if (event.type == ReparentNotify) {
      w.ancestors.clear();
      watchAncestors(w);
    }
    if (event.type == MapNotify || event.type == UnmapNotify || event.type == ReparentNotify) refreshViewable(w);
    return;
  }
  if (event.xany.window != w.window) return;
  switch (event.type) {
    case Expose:
      w.exposures.push_back(
          PixelRect{event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
      w.dirty = true;
      return;
    case MapNotify:
    case UnmapNotify:
      refreshViewable(w);
      return;
    case VisibilityNotify: {
      const bool was = w.viewable && !w.obscured;
      w.viewable = true;  // only viewable windows report their visibility
      w.obscured = event.xvisibility.state == VisibilityFullyObscured;
      if (!was && !w.obscured) w.dirty = true;
      return;
    }
    case ButtonPress:
      handleButtonPress(w, event.xbutton);
      return;
    case KeyPress:
      handleKeyPress(w, event.xkey);
      return;
    case ButtonRelease:
      if (event.xbutton.button == Button1) onPointerRelease(*w.view, event.xbutton.x, event.xbutton.y);
      return;
    case MotionNotify: {
      // Only the latest position of a burst matters: the drag is computed
      // from its start, not from step to step.
      while (XCheckTypedWindowEvent(w.display, w.window, MotionNotify, &event)) {
      }
      onPointerMove(*w.view, event.xmotion.x, event.xmotion.y, (event.xmotion.state & ShiftMask) != 0);
      return;
    }
    case EnterNotify:
    case LeaveNotify:
      // The grab ended without our release: someone took the pointer.
      if (event.xcrossing.mode == NotifyUngrab && w.captured) {
        w.captured = false;
        onCaptureLost(*w.view);
      }
      return;
    case DestroyNotify:
      if (event.xdestroywindow.window == w.window) w.window = 0;
      return;
    default:
      return;
  }
}

void ensureSurfaces(PlatformWindow& w) {
  if (w.backBuffer && (cairo_image_surface_get_width(w.backBuffer) != w.width ||
                       cairo_image_surface_get_height(w.backBuffer) != w.height)) {
    cairo_surface_destroy(w.backBuffer);
    w.backBuffer = nullptr;
  }
  if (!w.backBuffer) {
    w.backBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w.width, w.height);
    // A new image holds nothing yet: every tile is painted and all of it
    // copied.
    forgetShownScene(*w.view);
    w.exposed = true;
  }
  if (!w.windowSurface) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(w.display, w.window, &attributes);
    w.windowSurface = cairo_xlib_surface_create(w.display, w.window, attributes.visual, w.width, w.height);
    // The back buffer's pixels (32-bit words 0x00RRGGBB in this machine's
    // byte order) go to the server as they are when the window's visual
    // has that very layout, as a depth-24 TrueColor visual does.
    const Visual* visual = attributes.visual;
    w.directCopy = attributes.depth == 24 && visual && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 &&
                   visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    w.depth = attributes.depth;
    w.visual = attributes.visual;
  } else {
    cairo_xlib_surface_set_size(w.windowSurface, w.width, w.height);
  }
}

// Copies rectangles of the back buffer to the window.
void copyToWindow(PlatformWindow& w, const std::vector<PixelRect>& rects) {
  cairo_surface_flush(w.backBuffer);
  if (w.directCopy) {
    // XPutImage straight from the back buffer's memory: no copy of ours,
    // and none of cairo's upload machinery for partial copies.
    XImage* image = XCreateImage(w.display, static_cast<Visual*>(w.visual), static_cast<unsigned>(w.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(w.backBuffer)),
                                 static_cast<unsigned>(w.width), static_cast<unsigned>(w.height), 32,
                                 cairo_image_surface_get_stride(w.backBuffer));
    if (image && image->bits_per_pixel == 32) {
      image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
      GC gc = DefaultGC(w.display, DefaultScreen(w.display));
      for (const PixelRect& r : rects) {
        // An exposure queued before a shrink may reach beyond the image.
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.width, w.width), y1 = std::min(r.y + r.height, w.height);
        if (x1 <= x0 || y1 <= y0) continue;
        XPutImage(w.display, w.window, gc, image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                  static_cast<unsigned>(y1 - y0));
      }
      image->data = nullptr;  // the back buffer's, not the image's
      XDestroyImage(image);
      XFlush(w.display);
      return;
    }
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
    w.directCopy = false;
  }
  // Any other visual: cairo converts, the whole image at once.
  cairo_t* cr = cairo_create(w.windowSurface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, w.backBuffer, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(w.windowSurface);
  XFlush(w.display);
}

void paintNow(PlatformWindow& w) {
  w.dirty = false;
  if (!w.window || !w.view || !w.viewable || w.obscured) return;
  ensureSurfaces(w);
  if (cairo_surface_status(w.backBuffer) != CAIRO_STATUS_SUCCESS) return;
  {
    CairoCanvas canvas(w.backBuffer, w.width, w.height, w.fonts.get());
    if (!canvas.ok()) return;
    paintViewDamage(*w.view, canvas, w.painted);
  }
  if (w.exposed) {
    w.painted.assign(1, PixelRect{0, 0, w.width, w.height});
  } else {
    w.painted.insert(w.painted.end(), w.exposures.begin(), w.exposures.end());
  }
  w.exposed = false;
  w.exposures.clear();
  if (!w.painted.empty()) copyToWindow(w, w.painted);
}

void drainEvents(PlatformWindow& w) {
  // Xlib may already hold events read during other calls, so the queue is
  // emptied whether or not the descriptor said anything.
  while (!w.closing && w.display && XPending(w.display) > 0) {
    XEvent event;
    XNextEvent(w.display, &event);
    handleEvent(w, event);
  }
}

}  // namespace

namespace {

// The call may end in the window's removal, which drops the window's
// reference on this object; a host that holds none during the call must not
// see it freed under its feet.
struct SelfHold {
  explicit SelfHold(RunLoopClient& c) : client(c) { client.addRef(); }
  ~SelfHold() { client.release(); }
  RunLoopClient& client;
};

}  // namespace

void RunLoopClient::onFDIsSet(FileDescriptor) {
  if (!owner) return;
  SelfHold hold(*this);
  PlatformWindow& w = *owner;
  BusyScope busy(w);
  ErrorTrap trap(w.display);
  if (role_ == Role::kDialogPipe) {
    if (w.helper.readAvailable()) {
      w.helperOutputDone = true;
      unregisterPipe(w);
      checkDialog(w);
    }
  } else {
    drainEvents(w);
  }
  if (!w.closing && w.dirty) paintNow(w);
}

void RunLoopClient::onTimer() {
  if (!owner) return;
  SelfHold hold(*this);
  PlatformWindow& w = *owner;
  BusyScope busy(w);
  ErrorTrap trap(w.display);
  drainEvents(w);
  if (!w.closing) checkDialog(w);
  if (!w.closing && w.view) onEditorTimer(*w.view);
  if (!w.closing && w.dirty) paintNow(w);
}

// --- Platform services ----------------------------------------------------

PlatformWindow* X11Platform::createWindow(EditorView& view, void* parent, int width, int height) {
  // The host's run loop is the only loop there is; without it, no window.
  if (!view.host || !parent) return nullptr;
  // The host lends its IRunLoop with one reference (the VST 3 view adapter
  // queries its frame for it).
  auto* runLoop = static_cast<IRunLoop*>(view.host->acquireRunLoop());
  if (!runLoop) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    runLoop->release();
    return nullptr;
  }
  auto* w = new PlatformWindow();
  w->view = &view;
  w->display = display;
  w->parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
  w->width = width;
  w->height = height;
  w->runLoop = runLoop;

  bool ok = true;
  {
    ErrorTrap trap(display);
    XSetWindowAttributes attributes{};
    // No background: the server never erases what the paint will cover.
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | EnterWindowMask |
                            LeaveWindowMask | StructureNotifyMask | KeyPressMask | VisibilityChangeMask;
    w->window = XCreateWindow(display, w->parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask,
                              &attributes);
    if (trap.failedAfterSync(display)) {
      ok = false;
    } else {
      XStoreName(display, w->window, kEditorWindowText);
      // The standard arrow, whatever cursor the host's window shows.
      w->cursor = XCreateFontCursor(display, XC_left_ptr);
      XDefineCursor(display, w->window, w->cursor);
      // XEmbed: version 0, mapped.
      const Atom embedInfo = XInternAtom(display, "_XEMBED_INFO", False);
      const long info[2] = {0, 1};
      XChangeProperty(display, w->window, embedInfo, embedInfo, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(info), 2);
      w->xdnd.attach(
          display, w->window,
          [w, display](int x, int y, const std::vector<std::string>& paths) {
            if (!w->view) return;
            std::vector<const char*> list;
            for (const auto& path : paths) list.push_back(path.c_str());
            // Shift held as the files land makes them one pad's layers.
            Window root = 0, child = 0;
            int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
            unsigned int mask = 0;
            XQueryPointer(display, w->window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
            onFileDrop(*w->view, x, y, list.data(), static_cast<int>(list.size()), (mask & ShiftMask) != 0);
          },
          // Under an open dialog the window takes no drops either.
          [w] { return w->pending == PlatformWindow::Pending::kNone && w->view != nullptr; });
      w->doubleClickMs = doubleClickTimeMs(display);
      watchAncestors(*w);
      XMapWindow(display, w->window);
      ok = !trap.failedAfterSync(display);
      if (ok) refreshViewable(*w);
    }
  }
  if (ok) {
    w->fonts = std::make_unique<CairoFonts>();
    // The descriptor first, then the timer; removal undoes both.
    w->events = new RunLoopClient(w, RunLoopClient::Role::kDisplay);
    if (runLoop->registerEventHandler(w->events, ConnectionNumber(display)) != kResultTrue) {
      ok = false;
    } else if (runLoop->registerTimer(w->events, kEditorTimerPeriodMs) != kResultTrue) {
      runLoop->unregisterEventHandler(w->events);
      ok = false;
    }
    if (!ok) {
      w->events->owner = nullptr;
      w->events->release();
      w->events = nullptr;
    }
  }
  if (!ok) {
    destroyWindow(w);
    return nullptr;
  }
  w->dirty = true;
  return w;
}

void X11Platform::destroyWindow(PlatformWindow* w) {
  if (!w || w->closing) return;
  w->closing = true;
  Display* display = w->display;
  {
    ErrorTrap trap(display);
    // The host must not call anything of ours once the window is gone.
    if (w->events) {
      w->runLoop->unregisterTimer(w->events);
      w->runLoop->unregisterEventHandler(w->events);
      w->events->owner = nullptr;
      w->events->release();
      w->events = nullptr;
    }
    // A dialog still open goes with the window; what its answer was for
    // is freed unrun.
    unregisterPipe(*w);
    w->helper.stop();
    w->pending = PlatformWindow::Pending::kNone;
    w->fileThen = nullptr;
    w->boxThen = nullptr;
    w->xdnd.detach();
    if (w->captured) {
      XUngrabPointer(display, CurrentTime);
      w->captured = false;
    }
    if (w->windowSurface) cairo_surface_destroy(w->windowSurface);
    if (w->backBuffer) cairo_surface_destroy(w->backBuffer);
    w->windowSurface = nullptr;
    w->backBuffer = nullptr;
    if (w->window) XDestroyWindow(display, w->window);
    w->window = 0;
    if (w->cursor) XFreeCursor(display, w->cursor);
    w->cursor = 0;
    XSync(display, False);
    w->fonts.reset();
    XCloseDisplay(display);
  }
  w->display = nullptr;
  w->view = nullptr;
  if (w->runLoop) w->runLoop->release();
  w->runLoop = nullptr;
  if (w->busy == 0) delete w;
}

void X11Platform::resizeWindow(PlatformWindow* w, int width, int height) {
  if (!w || w->closing || !w->window) return;
  ErrorTrap trap(w->display);
  w->width = width;
  w->height = height;
  XMoveResizeWindow(w->display, w->window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  paintNow(*w);
}

bool X11Platform::windowVisible(PlatformWindow* w) {
  return w && !w->closing && w->window && w->viewable && !w->obscured;
}

void X11Platform::invalidate(PlatformWindow* w) {
  if (!w || w->closing || w->dirty) return;
  w->dirty = true;
  // Inside a handler the paint follows when it returns; otherwise an
  // exposure (of one pixel: the window has no background, so nothing is
  // cleared) wakes the run loop's descriptor handler.
  if (w->busy > 0 || !w->window) return;
  ErrorTrap trap(w->display);
  XClearArea(w->display, w->window, 0, 0, 1, 1, True);
  XFlush(w->display);
}

void X11Platform::captureMouse(PlatformWindow* w) {
  if (!w || w->closing || !w->window) return;
  ErrorTrap trap(w->display);
  const int result = XGrabPointer(w->display, w->window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  w->captured = result == GrabSuccess;
}

void X11Platform::releaseMouse(PlatformWindow* w) {
  if (!w || w->closing || !w->captured) return;
  ErrorTrap trap(w->display);
  w->captured = false;
  XUngrabPointer(w->display, CurrentTime);
  XFlush(w->display);
}

namespace {

std::vector<std::string> splitPatterns(const char* patterns) {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = patterns ? patterns : ""; ; ++p) {
    if (*p == ';' || *p == '\0') {
      // "*.*" is the Windows spelling of every file.
      if (!current.empty()) out.push_back(current == "*.*" ? "*" : current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current.push_back(*p);
    }
  }
  return out;
}

}  // namespace

void X11Platform::showFileDialog(PlatformWindow* w, const FileDialogRequest& request, FileDialogContinuation then) {
  if (!w || w->closing || !w->view) return;
  // One dialog at a time, as under a modal one.
  if (w->pending != PlatformWindow::Pending::kNone) {
    if (then) then(*w->view, FileDialogAnswer{});
    return;
  }
  const auto helper = findDialogHelper();
  if (!helper) {
    setStatusText(*w->view, kNoFileDialogText);
    if (then) then(*w->view, FileDialogAnswer{});
    return;
  }
  HelperFileDialog dialog;
  dialog.save = request.kind == FileDialogKind::kSave;
  dialog.title = request.title ? request.title : "";
  for (int i = 0; i < request.filterCount; ++i) {
    dialog.filters.push_back({request.filters[i].description ? request.filters[i].description : "",
                              splitPatterns(request.filters[i].patterns)});
  }
  dialog.confirmOverwrite = (request.flags & kDialogOverwritePrompt) != 0;
  {
    ErrorTrap trap(w->display);
    dialog.parentWindow = w->window ? topLevelOf(w->display, w->window) : 0;
  }
  if (!startHelper(*w, fileDialogArguments(*helper, dialog))) {
    setStatusText(*w->view, kDialogFailedText);
    if (then) then(*w->view, FileDialogAnswer{});
    return;
  }
  w->pending = PlatformWindow::Pending::kFile;
  w->pendingSave = dialog.save;
  w->pendingDefaultExtension = request.defaultExtension ? request.defaultExtension : "";
  w->fileThen = std::move(then);
}

void X11Platform::showMessageBox(PlatformWindow* w, const MessageBoxRequest& request, MessageBoxContinuation then) {
  if (!w || w->closing || !w->view) return;
  if (w->pending != PlatformWindow::Pending::kNone) {
    if (then) then(*w->view, MessageBoxAnswer::kCancel);
    return;
  }
  const auto helper = findDialogHelper();
  if (!helper) {
    setStatusText(*w->view, kNoMessageBoxText);
    if (then) then(*w->view, MessageBoxAnswer::kCancel);
    return;
  }
  const bool question = request.buttons == MessageBoxButtons::kYesNo;
  HelperMessage box;
  box.kind = question ? MessageKind::YesNo : MessageKind::Information;
  box.title = request.caption ? request.caption : "";
  box.text = request.text ? request.text : "";
  {
    ErrorTrap trap(w->display);
    box.parentWindow = w->window ? topLevelOf(w->display, w->window) : 0;
  }
  if (!startHelper(*w, messageArguments(*helper, box))) {
    setStatusText(*w->view, kDialogFailedText);
    if (then) then(*w->view, MessageBoxAnswer::kCancel);
    return;
  }
  w->pending = question ? PlatformWindow::Pending::kQuestion : PlatformWindow::Pending::kInformation;
  w->pendingSave = false;
  w->pendingDefaultExtension.clear();
  w->boxThen = std::move(then);
}

}  // namespace x11

}  // namespace quor
