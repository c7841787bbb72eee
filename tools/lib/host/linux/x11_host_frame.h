// A host's editor window on X11: a real top-level parent window on its own
// display connection, the IPlugFrame handed to the view (answering IRunLoop
// with the given loop), and what a test needs to look at the result.
//
// Scenario:
//   RunLoop loop;  X11HostFrame host(loop);
//   host.open(1080, 760);          // parent window mapped on $DISPLAY
//   host.attach(view);             // getSize, isPlatformTypeSupported, setFrame, attached
//   loop.runFor(200ms);            // the view paints from its handlers
//   host.capture().at(x, y);       // pixels of the parent, children included
//   host.detach(view);             // setFrame(nullptr), removed (example-host order)
//
// The call order follows the published notes on the SDK's example editor
// host: getSize, canResize, isPlatformTypeSupported, setFrame(frame),
// attached(window id as the pointer value, "X11EmbedWindowID"); on close
// setFrame(nullptr) before removed(). `detach(view, false)` closes the other
// way round (removed first), as other hosts do. A resizeView from the view
// resizes the parent and then calls onSize with the requested rectangle; a
// user resize asks checkSizeConstraint first.
//
// [ui-thread] Every function, on the thread that drives the run loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/linux/run_loop.h"

struct _XDisplay;

namespace quor::host {

inline constexpr const char* kX11PlatformType = "X11EmbedWindowID";

// Pixels read back from a window: 0xRRGGBB, row by row.
struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

class X11HostFrame final : public vst3::IPlugFrame {
 public:
  // offerRunLoop false: a host whose frame has no IRunLoop.
  explicit X11HostFrame(RunLoop& loop, bool offerRunLoop = true) : loop_(loop), offerRunLoop_(offerRunLoop) {}
  X11HostFrame(const X11HostFrame&) = delete;
  X11HostFrame& operator=(const X11HostFrame&) = delete;
  ~X11HostFrame();

  // Opens the display ($DISPLAY) and maps a top-level window of that size;
  // false with error() when there is no display.
  bool open(int width, int height);
  const std::string& error() const { return error_; }
  _XDisplay* display() const { return display_; }
  unsigned long parentWindow() const { return parent_; }

  // The host's side of opening and closing the editor (order above).
  vst3::tresult attach(vst3::IPlugView* view);
  void detach(vst3::IPlugView* view, bool frameFirst = true);
  // A user drags the host window to width x height.
  void userResize(vst3::IPlugView* view, int width, int height);

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount); }
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

  // The parent's current size and its child windows (the view's window).
  void parentSize(int& width, int& height) const;
  std::vector<unsigned long> childWindows() const;
  // The geometry of a window relative to its parent; false if it is gone.
  bool windowGeometry(unsigned long window, int& x, int& y, int& width, int& height) const;
  // What the screen shows of the parent window (children included).
  WindowImage capture() const;
  // Destroys the parent window (with the view's window inside it), as a
  // host that closes its window before it calls removed.
  void destroyParent();
  // Flushes requests and waits until the server has handled them.
  void sync() const;

  // Host-side calls in order: "getSize", "attached 0", "resizeView 864 608", ...
  std::vector<std::string> calls;
  std::atomic<int> refCount{1};

 private:
  RunLoop& loop_;
  bool offerRunLoop_;
  _XDisplay* display_ = nullptr;
  unsigned long parent_ = 0;
  std::string error_;
};

}  // namespace quor::host
