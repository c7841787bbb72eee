// The dragging side of XDND, as a file manager plays it: owns the
// XdndSelection, sends XdndEnter, XdndPosition and XdndDrop (or XdndLeave
// when the target refuses), answers the target's selection request with
// the data, and records the target's XdndStatus and XdndFinished.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quor::testing {

// Plays a whole XDND drag from one thread: the constructor makes the source window, drop() sends
// the messages in protocol order, and waitFor() alternates the caller's pump with reading this
// connection, so that target and source take turns. Replies pass through handle() into an Outcome,
// whose flags end the waits. drop() sets receiver_ for send() and data_ for handle(), so one
// object carries one drag at a time. The display must outlive the object, because the destructor
// still uses it.
class XdndSource {
 public:
  // The defaults stand for "no answer came": after a timeout `status` or `finished` is still
  // false, which tells silence apart from a refusal.
  struct Outcome {
    bool status = false;
    bool accepted = false;
    Atom statusAction = None;
    bool finished = false;
    bool finishedAccepted = false;
    Atom finishedAction = None;
    int requests = 0;
    Window statusTarget = 0;  // l[0] of XdndStatus: the target as the source names it
    Window finishedTarget = 0;
  };

  explicit XdndSource(Display* display) : display_(display) {
    // The window lies outside the root's visible area and is never mapped; it exists to own the
    // selection and to receive replies. XSync below has the server create it before another
    // connection can be told its id.
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSync(display, False);
  }
  ~XdndSource() { XDestroyWindow(display_, window_); }
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;

  // The window a file manager finds for a top-level window: its XdndProxy
  // when that names a window whose own XdndProxy names itself, else the
  // top-level window; 0 when that window is not XdndAware.
  Window awareWindowFor(Window topLevel) {
    Window window = topLevel;
    const Window proxy = windowProperty(topLevel, atom("XdndProxy"));
    // The self-reference test keeps a leftover XdndProxy value from diverting the drag to an
    // unrelated window.
    if (proxy != 0 && windowProperty(proxy, atom("XdndProxy")) == proxy) window = proxy;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    XGetWindowProperty(display_, window, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                       &value);
    // Xlib returns format 32 data as an array of longs, so the value is read through Atom, which
    // has that width, not through a 32-bit type. The property has type ATOM but holds a protocol
    // version, and 3 is the lowest accepted here.
    const bool aware = value && type == XA_ATOM && count == 1 && *reinterpret_cast<const Atom*>(value) >= 3;
    if (value) XFree(value);
    return aware ? window : 0;
  }

  // As a file manager drags onto a top-level window: through its proxy.
  Outcome dropOnTopLevel(Window topLevel, int rootX, int rootY, const std::string& data,
                         const std::function<void()>& pump) {
    const Window receiver = awareWindowFor(topLevel);
    if (receiver == 0) return Outcome{};
    return drop(topLevel, rootX, rootY, data, pump, {"text/uri-list"}, receiver);
  }

  // Drags `data` offered as `types` onto `target` at the root position and
  // drops it there; `pump` runs the target's side for a moment. Messages
  // name `target` and go to `receiver` (its proxy), or to `target` itself.
  Outcome drop(Window target, int rootX, int rootY, const std::string& data, const std::function<void()>& pump,
               const std::vector<std::string>& types = {"text/uri-list"}, Window receiver = 0) {
    // Only the delivery changes with a proxy: send() still writes `target` into each message, so
    // the proxy can tell which window is meant.
    receiver_ = receiver ? receiver : target;
    Outcome outcome;
    const Atom selection = atom("XdndSelection");
    XSetSelectionOwner(display_, selection, window_, CurrentTime);
    std::vector<Atom> offered;
    for (const auto& type : types) offered.push_back(atom(type.c_str()));
    // The protocol version sits in the top byte and bit 0 says that more than three types are
    // offered. Four types give 0x05000001 and the full list goes into XdndTypeList; the message
    // itself has room for the first three.
    long flags = 5L << 24;
    if (offered.size() > 3) {
      flags |= 1;
      XChangeProperty(display_, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
    }
    long enter[5] = {static_cast<long>(window_), flags, 0, 0, 0};
    for (std::size_t i = 0; i < offered.size() && i < 3; ++i) enter[2 + i] = static_cast<long>(offered[i]);
    send(target, "XdndEnter", enter);
    // The root position is packed with x in the upper 16 bits and y in the lower: (100, 50)
    // becomes 0x00640032. A negative y would overwrite the x half, so coordinates must be
    // non-negative.
    long position[5] = {static_cast<long>(window_), 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
                        static_cast<long>(atom("XdndActionCopy"))};
    send(target, "XdndPosition", position);
    waitFor(outcome, pump, [&] { return outcome.status; });
    // A target that never answers also lands here, since `accepted` stays false after the timeout;
    // it gets XdndLeave and no drop.
    if (!outcome.accepted) {
      long leave[5] = {static_cast<long>(window_), 0, 0, 0, 0};
      send(target, "XdndLeave", leave);
      pump();
      return outcome;
    }
    long drop[5] = {static_cast<long>(window_), 0, CurrentTime, 0, 0};
    send(target, "XdndDrop", drop);
    // Setting the data after sending the drop is early enough, because the selection request that
    // the drop prompts is answered only inside the waitFor() below.
    data_ = data;
    waitFor(outcome, pump, [&] { return outcome.finished; });
    return outcome;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  // Reads a single window id; a missing property, another type or an empty value all give 0, which
  // callers take as "none".
  Window windowProperty(Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    Window result = 0;
    if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &value) == Success && value) {
      if (type == XA_WINDOW && count == 1) result = *reinterpret_cast<const Window*>(value);
      XFree(value);
    }
    return result;
  }

  void send(Window target, const char* type, const long (&data)[5]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    // With an empty event mask the server delivers the event to the client that created receiver_,
    // whatever events that client selected. The flush matters because pump() need not touch this
    // connection.
    XSendEvent(display_, receiver_, False, NoEventMask, &event);
    XFlush(display_);
  }

  void waitFor(Outcome& outcome, const std::function<void()>& pump, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The limit of three seconds is checked between rounds only, so a slow pump() can overrun it.
    // XPending guards XNextEvent, which would otherwise block and stop the target's side too.
    while (!done() && std::chrono::steady_clock::now() < end) {
      pump();
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event, outcome);
      }
    }
  }

  void handle(const XEvent& event, Outcome& outcome) {
    if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
      outcome.status = true;
      outcome.accepted = (event.xclient.data.l[1] & 1) != 0;
      outcome.statusAction = static_cast<Atom>(event.xclient.data.l[4]);
      outcome.statusTarget = static_cast<Window>(event.xclient.data.l[0]);
    } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
      outcome.finished = true;
      outcome.finishedAccepted = (event.xclient.data.l[1] & 1) != 0;
      outcome.finishedAction = static_cast<Atom>(event.xclient.data.l[2]);
      outcome.finishedTarget = static_cast<Window>(event.xclient.data.l[0]);
    } else if (event.type == SelectionRequest) {
      ++outcome.requests;
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      // None tells the requestor that the conversion was refused. Types other than text/uri-list
      // get that answer even if drop() offered them, so the requestor is not left waiting.
      reply.xselection.property = None;
      if (request.target == atom("text/uri-list")) {
        // The data must be on the requestor's window before SelectionNotify goes out, since that
        // event is its cue to read the property.
        XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data_.data()), static_cast<int>(data_.size()));
        reply.xselection.property = request.property;
      }
      XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
      XFlush(display_);
    }
  }

  Display* display_;
  Window window_ = 0;
  Window receiver_ = 0;
  std::string data_;
};

}  // namespace quor::testing
