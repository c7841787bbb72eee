/*
 * Follows one drag at a time: an enter message fills source_, target_, version_ and
 * offersUriList_, and later messages count only while they come from that source_. A position is
 * stored and answered at once, but a drop merely requests the data and sets awaitingData_; the
 * paths arrive in a later SelectionNotify through the same handleEvent. reset() ends a drag, while
 * the atoms, callbacks and proxy last from attach to detach. attach comes first, since handleEvent
 * declines events while display_ is null.
 */
#include "ui/linux/xdnd.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include "ui/linux/uri_list.h"

namespace quor::x11 {

namespace {

// The whole text of a window property (deleted after reading), or false.
bool readProperty(Display* display, Window window, Atom property, std::string& out) {
  out.clear();
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, 65536, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success) {
      return false;
    }
    // A missing property still answers Success, with type None, and 16-bit or 32-bit items are not
    // text. Both fail, but only after the data has been freed.
    const bool ok = type != None && format == 8;
    if (ok && data) out.append(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    if (!ok) return false;
    if (after == 0) break;
    // Offsets count 32-bit units while count is in bytes here: a full piece of 262144 bytes moves
    // the offset by 65536. A piece with more behind it is full, so the division loses nothing.
    offset += static_cast<long>(count / 4);
  }
  // Deleted only after the last piece, because each pass reads the same property again. For a
  // selection this also tells the owner that the data was taken.
  XDeleteProperty(display, window, property);
  return true;
}

// The single window id of a 32-bit XA_WINDOW property, or 0.
Window windowProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window value = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success && data) {
    // Xlib returns 32-bit items as longs, so the value is read as a whole Window even where that
    // is eight bytes.
    if (type == XA_WINDOW && format == 32 && count == 1) value = *reinterpret_cast<const Window*>(data);
    XFree(data);
  }
  return value;
}

bool hasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                                        &count, &after, &data) == Success && type != None;
  if (data) XFree(data);
  return found;
}

// The host's top-level client window around ours: the nearest ancestor a
// window manager marked with WM_STATE, else the child of the root.
Window topLevelClient(Display* display, Window window) {
  // With our window inside a container inside a client marked WM_STATE, itself inside a window
  // manager's frame, the walk returns the client and not the frame. A failed query, more than 64
  // levels, or a window that is itself a child of the root gives 0, which installProxy takes as
  // nothing to do.
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  Window current = window;
  Window lastBelowRoot = 0;
  for (int depth = 0; depth < 64; ++depth) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == 0 || parent == root) return lastBelowRoot;
    current = parent;
    lastBelowRoot = current;
    if (hasProperty(display, current, wmState)) return current;
  }
  return 0;
}

std::string hostName() {
  char name[256] = {};
  // The last byte is kept out of the call and stays zero, so a name cut to fit is still
  // terminated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

void XdndTarget::attach(Display* display, Window window, DropCallback onDrop, AcceptCallback accepting) {
  display_ = display;
  window_ = window;
  onDrop_ = std::move(onDrop);
  accepting_ = std::move(accepting);
  aware_ = XInternAtom(display, "XdndAware", False);
  enter_ = XInternAtom(display, "XdndEnter", False);
  position_ = XInternAtom(display, "XdndPosition", False);
  status_ = XInternAtom(display, "XdndStatus", False);
  leave_ = XInternAtom(display, "XdndLeave", False);
  drop_ = XInternAtom(display, "XdndDrop", False);
  finished_ = XInternAtom(display, "XdndFinished", False);
  selection_ = XInternAtom(display, "XdndSelection", False);
  typeList_ = XInternAtom(display, "XdndTypeList", False);
  actionCopy_ = XInternAtom(display, "XdndActionCopy", False);
  uriList_ = XInternAtom(display, "text/uri-list", False);
  property_ = XInternAtom(display, "QUOR_XDND_DATA", False);
  proxy_ = XInternAtom(display, "XdndProxy", False);
  // Xlib reads format 32 data as longs, so the version needs a variable of that size; an int would
  // be read past its end.
  const Atom version = static_cast<Atom>(kXdndVersion);
  XChangeProperty(display, window, aware_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
  installProxy();
  reset();
}

void XdndTarget::installProxy() {
  const Window top = topLevelClient(display_, window_);
  // A host that takes drops itself keeps them.
  if (top == 0 || hasProperty(display_, top, aware_) || hasProperty(display_, top, proxy_)) return;
  const Window self = window_;
  // A proxy names itself, so that a stale property left by a crash is told apart.
  XChangeProperty(display_, window_, proxy_, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&self), 1);
  // Set after our own window's property, so a source that finds this one can already check that
  // the proxy names itself.
  XChangeProperty(display_, top, proxy_, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&self), 1);
  proxiedFor_ = top;
}

void XdndTarget::removeProxy() {
  // Another client may have replaced the property since; one that no longer names our window is
  // left alone.
  if (proxiedFor_ && windowProperty(display_, proxiedFor_, proxy_) == window_) {
    XDeleteProperty(display_, proxiedFor_, proxy_);
  }
  proxiedFor_ = 0;
}

// Needs a connection that is still open. The finish message and the proxy's removal use display_,
// window_ and source_, so these are cleared last; a second call then finds nothing to do.
void XdndTarget::detach() {
  // A source waiting for the outcome learns that nothing was dropped.
  if (awaitingData_) sendFinished(false);
  if (display_) removeProxy();
  reset();
  display_ = nullptr;
  window_ = 0;
  onDrop_ = nullptr;
  accepting_ = nullptr;
}

void XdndTarget::reset() {
  source_ = 0;
  target_ = 0;
  version_ = 0;
  offersUriList_ = false;
  awaitingData_ = false;
}

void XdndTarget::sendStatus(bool accept) {
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = display_;
  reply.xclient.window = source_;
  reply.xclient.message_type = status_;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = static_cast<long>(target_);
  // Bit 1: keep sending positions, the target pad depends on them.
  reply.xclient.data.l[1] = (accept ? 1 : 0) | 2;
  // An empty rectangle names no area in which the source could stop sending positions. With the
  // flags above, an acceptance sends 3 and the copy action, a refusal 2 and no action.
  reply.xclient.data.l[2] = 0;
  reply.xclient.data.l[3] = 0;
  reply.xclient.data.l[4] = accept ? static_cast<long>(actionCopy_) : 0;
  XSendEvent(display_, source_, False, NoEventMask, &reply);
  XFlush(display_);
}

void XdndTarget::sendFinished(bool accepted) {
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = display_;
  reply.xclient.window = source_;
  reply.xclient.message_type = finished_;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = static_cast<long>(target_);
  // The outcome and action words belong to version 5; for older sources they stay zero.
  if (version_ >= 5) {
    reply.xclient.data.l[1] = accepted ? 1 : 0;
    reply.xclient.data.l[2] = accepted ? static_cast<long>(actionCopy_) : 0;
  }
  XSendEvent(display_, source_, False, NoEventMask, &reply);
  XFlush(display_);
}

bool XdndTarget::handleEvent(const XEvent& event) {
  if (!display_) return false;
  if (event.type == SelectionNotify) {
    if (event.xselection.requestor != window_ || event.xselection.selection != selection_) return false;
    // An answer that comes after the drag was reset, for example by a new enter, is consumed
    // without effect.
    if (!awaitingData_) return true;
    std::string list;
    // A property of None means the source could not convert the data, so nothing is read.
    const bool ok = event.xselection.property != None && readProperty(display_, window_, property_, list);
    const std::vector<std::string> paths = ok ? parseUriList(list, hostName()) : std::vector<std::string>{};
    const bool accepted = ok && !paths.empty();
    sendFinished(accepted);
    // The source has its answer and the drag is cleared before the callback runs, so neither waits
    // on what the callback does. The position is copied for the call.
    const int x = lastX_;
    const int y = lastY_;
    reset();
    if (accepted && onDrop_) onDrop_(x, y, paths);
    return true;
  }
  if (event.type != ClientMessage) return false;
  // Directly to our window, or through the top-level window's proxy.
  if (event.xclient.window != window_ && (proxiedFor_ == 0 || event.xclient.window != proxiedFor_)) return false;
  const auto& message = event.xclient;
  const auto type = message.message_type;
  const auto from = static_cast<Window>(message.data.l[0]);

  if (type == enter_) {
    reset();
    source_ = from;
    target_ = message.window;
    // The version is the top byte and bit 0 announces a longer type list: 0x05000001 is version 5
    // with the list on the source's window.
    version_ = (message.data.l[1] >> 24) & 0xFF;
    // With source_ back at 0, the rest of this drag is swallowed below without an answer.
    if (version_ < 3) {
      reset();
      return true;
    }
    if (version_ > kXdndVersion) version_ = kXdndVersion;
    if (message.data.l[1] & 1) {
      // More than three types: the full list is on the source window.
      Atom actual = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, source_, typeList_, 0, 1024, False, XA_ATOM, &actual, &format, &count, &after,
                             &data) == Success && data) {
        if (actual == XA_ATOM && format == 32) {
          const auto* atoms = reinterpret_cast<const Atom*>(data);  // 32-bit properties come as longs
          for (unsigned long i = 0; i < count; ++i) offersUriList_ = offersUriList_ || atoms[i] == uriList_;
        }
        XFree(data);
      }
    } else {
      // Unused slots hold None, which equals no interned atom.
      for (int i = 2; i <= 4; ++i) offersUriList_ = offersUriList_ || static_cast<Atom>(message.data.l[i]) == uriList_;
    }
    return true;
  }
  // Drag messages without a matching enter are consumed unanswered; other client messages return
  // false and stay available to the caller.
  if (from != source_ || source_ == 0) return type == position_ || type == leave_ || type == drop_;

  if (type == position_) {
    // Root coordinates come packed, x in the high half: 0x01F400C8 is x 500, y 200. The
    // translation then stores them relative to our window, where the drop will read them.
    const int rootX = static_cast<int>((message.data.l[2] >> 16) & 0xFFFF);
    const int rootY = static_cast<int>(message.data.l[2] & 0xFFFF);
    Window child = 0;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, rootX, rootY, &lastX_, &lastY_, &child);
    sendStatus(offersUriList_ && accepting());
    return true;
  }
  if (type == leave_) {
    reset();
    return true;
  }
  if (type == drop_) {
    // Asked again because a dialog may have opened since the last position was accepted.
    if (!offersUriList_ || !accepting()) {
      sendFinished(false);
      reset();
      return true;
    }
    // The drop's own timestamp lets the source match the request to the time it owned the
    // selection.
    const Time time = version_ >= 1 ? static_cast<Time>(message.data.l[2]) : CurrentTime;
    awaitingData_ = true;
    XConvertSelection(display_, selection_, uriList_, property_, window_, time);
    XFlush(display_);
    return true;
  }
  return false;
}

}  // namespace quor::x11
