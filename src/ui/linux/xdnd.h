// The receiving side of XDND (version 5, older sources from version 3 on):
// file managers drag files onto the editor's window as a text/uri-list.
//
// The window is marked XdndAware. Sources look for XdndAware on top-level
// windows only, and the editor's window is a child inside the host's, so
// when the host's top-level window takes no drops itself (neither XdndAware
// nor an XdndProxy of its own) it gets an XdndProxy pointing at the editor's
// window, removed again on detach. Proxied messages name the top-level
// window, and so do the answers. A drag arrives as client messages from the
// source: XdndEnter (the offered types), XdndPosition (answered by
// XdndStatus: accepted with the copy action when text/uri-list is offered),
// XdndLeave, and XdndDrop, upon which the target asks the source for the
// XdndSelection as text/uri-list; the SelectionNotify that follows carries
// the list, its file paths go to the drop callback with the last position
// in window pixels, and XdndFinished tells the source the outcome.
//
// [ui-thread] Every function, from the window's event dispatch.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace quor::x11 {

inline constexpr long kXdndVersion = 5;

class XdndTarget {
 public:
  using DropCallback = std::function<void(int x, int y, const std::vector<std::string>& paths)>;

  using AcceptCallback = std::function<bool()>;

  // Marks the window as a drop target; the callback receives every drop.
  // While `accepting` answers false (a dialog is open) drags are refused.
  void attach(_XDisplay* display, unsigned long window, DropCallback onDrop, AcceptCallback accepting = nullptr);
  void detach();
  // Handles the event when it belongs to the protocol (true then).
  bool handleEvent(const _XEvent& event);

 private:
  void installProxy();
  void removeProxy();
  void sendStatus(bool accept);
  void sendFinished(bool accepted);
  void reset();
  bool accepting() const { return !accepting_ || accepting_(); }

  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  DropCallback onDrop_;
  AcceptCallback accepting_;
  // Atoms, interned once per attach.
  unsigned long aware_ = 0, enter_ = 0, position_ = 0, status_ = 0, leave_ = 0, drop_ = 0, finished_ = 0;
  unsigned long selection_ = 0, typeList_ = 0, actionCopy_ = 0, uriList_ = 0, property_ = 0, proxy_ = 0;
  // The host's top-level window that forwards to ours, or 0.
  unsigned long proxiedFor_ = 0;
  // The drag in progress.
  unsigned long source_ = 0;
  unsigned long target_ = 0;  // the window the source believes it talks to
  long version_ = 0;
  bool offersUriList_ = false;
  bool awaitingData_ = false;
  int lastX_ = 0;
  int lastY_ = 0;
};

}  // namespace quor::x11
