/*
 * Plays the host's side of a plug-in editor over X11. open creates the parent window, attach
 * passes its id to the view, and the resizes, detach and capture then work on that same window, so
 * open has to succeed first. The calls made on the view, and the resize requests it sends back,
 * are logged in calls in the order they happen. Most steps finish with sync, so the server has
 * handled the requests before the caller looks at the result.
 */
#include "host/linux/x11_host_frame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace quor::host {

using namespace vst3;

namespace {

// A mask's lowest set bit and width, to read a pixel of any true-colour visual.
int channel(unsigned long pixel, unsigned long mask) {
  // An empty mask has no set bit, and the search below would not end. With mask 0xF800 the shift
  // is 11 and the widest value is 31, so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31
  // = 131.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const unsigned long bits = mask >> shift;
  const unsigned long value = (pixel & mask) >> shift;
  return static_cast<int>(value * 255u / bits);
}

}  // namespace

X11HostFrame::~X11HostFrame() {
  if (!display_) return;
  // The window goes while its connection is still open. After destroyParent the id is 0 and only
  // the connection is left to close.
  if (parent_) XDestroyWindow(display_, parent_);
  XCloseDisplay(display_);
}

bool X11HostFrame::open(int width, int height) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    error_ = "cannot open the X display (DISPLAY is not set or the server does not answer)";
    return false;
  }
  const int screen = DefaultScreen(display_);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display_, screen);
  parent_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                          &attributes);
  XStoreName(display_, parent_, "Quor host stand-in");
  XMapRaised(display_, parent_);
  // The view may use a display connection of its own, and the server knows the window there only
  // once it has handled these requests.
  sync();
  return true;
}

void X11HostFrame::destroyParent() {
  if (!display_ || !parent_) return;
  XDestroyWindow(display_, parent_);
  // The zero keeps the destructor from destroying the same window twice.
  parent_ = 0;
  sync();
}

void X11HostFrame::sync() const {
  // False leaves events that have already arrived in the queue.
  if (display_) XSync(display_, False);
}

tresult X11HostFrame::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugFrameIid)) {
    *obj = static_cast<IPlugFrame*>(this);
    addRef();
    return kResultOk;
  }
  if (offerRunLoop_ && sameUid(iid, kIRunLoopIid)) {
    *obj = static_cast<IRunLoop*>(&loop_);
    // The pointer handed out belongs to the loop, so the reference is counted there and not on the
    // frame.
    loop_.addRef();
    return kResultOk;
  }
  return kNoInterface;
}

tresult X11HostFrame::attach(IPlugView* view) {
  ViewRect size{};
  calls.push_back("getSize");
  // The parent takes the view's size before attached, so the view finds a window that already
  // fits. If getSize fails, the size given to open stays.
  if (view->getSize(&size) == kResultTrue) {
    XResizeWindow(display_, parent_, static_cast<unsigned>(size.right - size.left),
                  static_cast<unsigned>(size.bottom - size.top));
  }
  calls.push_back("canResize");
  view->canResize();
  calls.push_back("isPlatformTypeSupported");
  // A refusal returns before setFrame, so there is no frame to take back.
  if (view->isPlatformTypeSupported(kX11PlatformType) != kResultTrue) return kResultFalse;
  calls.push_back("setFrame");
  view->setFrame(this);
  // The window id travels as the value of the pointer itself.
  const tresult result = view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_)), kX11PlatformType);
  // Logged after the call because it carries the result. A resizeView the view makes from inside
  // attached therefore comes before this entry.
  calls.push_back("attached " + std::to_string(result));
  sync();
  return result;
}

void X11HostFrame::detach(IPlugView* view, bool frameFirst) {
  if (frameFirst) {
    calls.push_back("setFrame null");
    view->setFrame(nullptr);
  }
  calls.push_back("removed");
  view->removed();
  if (!frameFirst) {
    calls.push_back("setFrame null");
    view->setFrame(nullptr);
  }
  sync();
}

void X11HostFrame::userResize(IPlugView* view, int width, int height) {
  ViewRect rect{0, 0, width, height};
  calls.push_back("checkSizeConstraint");
  // The view may change the rectangle here. Its return value is not used: window and onSize both
  // follow the rectangle as the view left it.
  view->checkSizeConstraint(&rect);
  XResizeWindow(display_, parent_, static_cast<unsigned>(rect.right - rect.left),
                static_cast<unsigned>(rect.bottom - rect.top));
  calls.push_back("onSize " + std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top));
  view->onSize(&rect);
  sync();
}

tresult X11HostFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize) return kInvalidArgument;
  const int width = newSize->right - newSize->left;
  const int height = newSize->bottom - newSize->top;
  // Logged before the size check, so a refused request shows up too. Only the differences count: a
  // rectangle from 10,10 to 874,618 is logged as 864 608.
  calls.push_back("resizeView " + std::to_string(width) + " " + std::to_string(height));
  if (width <= 0 || height <= 0) return kInvalidArgument;
  XResizeWindow(display_, parent_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  sync();
  calls.push_back("onSize " + std::to_string(width) + " " + std::to_string(height));
  // The view is called back before its own resizeView call returns, so it has to cope with onSize
  // at that point.
  view->onSize(newSize);
  return kResultTrue;
}

void X11HostFrame::parentSize(int& width, int& height) const {
  int x = 0;
  int y = 0;
  windowGeometry(parent_, x, y, width, height);
}

std::vector<unsigned long> X11HostFrame::childWindows() const {
  std::vector<unsigned long> out;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Xlib allocates the list, so it is copied and then freed with XFree. A failed query or a parent
  // without children gives an empty vector.
  if (XQueryTree(display_, parent_, &root, &parent, &children, &count) && children) {
    out.assign(children, children + count);
    XFree(children);
  }
  return out;
}

namespace {
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

bool X11HostFrame::windowGeometry(unsigned long window, int& x, int& y, int& width, int& height) const {
  // A window that is gone answers with an error, which is the answer here.
  auto* previous = XSetErrorHandler(ignoreErrors);
  Window root = 0;
  unsigned w = 0;
  unsigned h = 0;
  unsigned border = 0;
  unsigned depth = 0;
  const Status ok = XGetGeometry(display_, window, &root, &x, &y, &w, &h, &border, &depth);
  // The handler applies to the whole process, so errors still on their way are collected before
  // the previous one returns. For a lost window, width and height come out as 0 while x and y keep
  // the caller's values.
  XSync(display_, False);
  XSetErrorHandler(previous);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return ok != 0;
}

WindowImage X11HostFrame::capture() const {
  WindowImage image;
  int width = 0;
  int height = 0;
  parentSize(width, height);
  XImage* x = XGetImage(display_, parent_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                        ZPixmap);
  // No image was read, so the result stays 0 x 0 with no pixels, and at must not be called on it.
  if (!x) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(x, col, row);
      const auto r = static_cast<std::uint32_t>(channel(p, x->red_mask));
      const auto g = static_cast<std::uint32_t>(channel(p, x->green_mask));
      const auto b = static_cast<std::uint32_t>(channel(p, x->blue_mask));
      image.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)] =
          (r << 16) | (g << 8) | b;
    }
  }
  XDestroyImage(x);
  return image;
}

}  // namespace quor::host
