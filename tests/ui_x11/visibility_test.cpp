// The editor that idles: while nobody can see its window (the host hides
// its editor window, or another window covers it fully) it records and
// paints nothing; seen again, it shows what changed meanwhile. And an open
// window where nothing changes paints nothing.
#include "x11_fixture.h"

namespace quor::testing {
namespace {

class X11VisibilityTest : public X11EditorTest {
 protected:
  bool visible() { return editorPlatform()->windowVisible(view->window); }
  // A tick of the timer with something new on the meters.
  void changeMeter(float level) { engine->peakLeft.store(level, std::memory_order_relaxed); }
};

TEST_F(X11VisibilityTest, AHiddenParentStopsPaintingAndShowingItAgainCatchesUp) {
  engine->peakLeft.store(0.0f);
  engine->peakRight.store(0.0f);
  attach();
  ASSERT_TRUE(visible());
  EXPECT_EQ(colourAt(host.capture(), 1000, 624), kColorBackground);

  XUnmapWindow(host.display(), host.parentWindow());
  XFlush(host.display());
  settle();
  EXPECT_FALSE(visible()) << "the parent is unmapped: the window is not viewable";
  changeMeter(0.9f);
  settle();  // a few ticks
  EXPECT_FALSE(view->damage.pending.any()) << "no frame is even recorded while hidden";

  XMapWindow(host.display(), host.parentWindow());
  XFlush(host.display());
  settle();
  EXPECT_TRUE(visible());
  EXPECT_EQ(colourAt(host.capture(), 1000, 624), kColorAccent) << "the meter moved while hidden";
  EXPECT_FALSE(updateDamage(*view)) << "everything that changed is shown";
}

TEST_F(X11VisibilityTest, AWindowCoveredCompletelyIsNotVisible) {
  attach();
  ASSERT_TRUE(visible());
  // An override-redirect window over the whole parent, as a window manager
  // would stack another application's window.
  Display* display = host.display();
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
  Window root = DefaultRootWindow(display), unused = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(display, host.parentWindow(), root, 0, 0, &x, &y, &unused);
  const Window cover = XCreateWindow(display, root, x - 10, y - 10, static_cast<unsigned>(view->width + 20),
                                     static_cast<unsigned>(view->height + 20), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  XFlush(display);
  settle();
  EXPECT_FALSE(visible());
  changeMeter(0.7f);
  settle();
  EXPECT_FALSE(view->damage.pending.any());

  XDestroyWindow(display, cover);
  XFlush(display);
  settle();
  EXPECT_TRUE(visible());
  EXPECT_EQ(colourAt(host.capture(), 960, 624), kColorAccent);
}

TEST_F(X11VisibilityTest, NothingChangedMeansNothingPainted) {
  attach();
  ASSERT_TRUE(visible());
  settle();
  // A quiet view: the next recorded frame equals the one shown everywhere.
  EXPECT_FALSE(updateDamage(*view));
  changeMeter(0.4f);
  EXPECT_TRUE(updateDamage(*view));
  // Only the meters' tiles wait: a corner of the window.
  for (const Rect& r : damageRects(*view)) {
    EXPECT_GE(r.left, 828) << "left edge of a waiting rectangle";
    EXPECT_GE(r.top, 608);
    EXPECT_LE(r.bottom, 646);
  }
  settle();
  EXPECT_FALSE(updateDamage(*view));
}

}  // namespace
}  // namespace quor::testing
