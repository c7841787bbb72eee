// Painting only what changed, on GDI: a session of frames painted both
// ways, incrementally into one bitmap as the window keeps its back buffer,
// and in full into a fresh one, agrees pixel for pixel; and a window nobody
// can see asks for no paint at all.
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "editor/commands.h"
#include "editor/damage.h"
#include "kit/demo_pattern.h"
#include "session/session.h"
#include "support/png_file.h"
#include "window_fixture.h"

namespace quor::testing {
namespace {

// Runs a list of view changes through two painters and checks that the outcome is the same. One
// bitmap lives as long as the fixture and receives only incremental paints, so an area the damage
// tracking misses keeps its old pixels and shows up against the fresh full paint. Each frame
// therefore builds on the one before it. The second test uses a real window instead, hiding and
// showing its host around a change.
class DamagePaint : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A fatal failure in the base only returns from the base's SetUp, so without this check the
    // engine would be used half set up.
    if (HasFatalFailure()) return;
    writeDemoGroove(*engine);
    fonts = createEditorFonts();
  }
  void TearDown() override {
    deleteEditorFonts(fonts);
    WindowTest::TearDown();
  }
  // Stands in for the audio side by storing meters, steps and flashes straight into the engine's
  // atomics, then lets the session pick them up. At tick 3 the left peak is 0.35, the step is 3 /
  // 2 = 1 and pad index 3 flashes.
  void playTick() {
    ++tick;
    engine->peakLeft.store(0.2f + 0.05f * static_cast<float>(tick % 9), kRelaxed);
    engine->peakRight.store(0.15f + 0.04f * static_cast<float>(tick % 7), kRelaxed);
    for (int pad = 0; pad < kNumPads; ++pad) engine->currentStep[pad].store((tick / 2) % 64, kRelaxed);
    if (tick % 3 == 0) engine->padFlash[tick % kNumPads].store(5, kRelaxed);
    tickSession(instance->session);
  }
  // Returns whether the incremental paint changed anything.
  bool paintAndCompare(const char* frame) {
    SCOPED_TRACE(frame);
    // A new bitmap holds none of the earlier pixels, so the remembered scene must go with the old
    // one; otherwise unchanged areas would be skipped and stay blank.
    if (!back || back->width() != view->width || back->height() != view->height) {
      back = std::make_unique<GdiBitmap>(view->width, view->height);
      forgetShownScene(*view);
    }
    std::vector<win32::RECT> painted;
    paintEditorDamage(*view, back->dc(), fonts, painted);
    // The same DC is used again for the next frame, so a scaled mapping mode must not be left
    // behind.
    EXPECT_EQ(win32::GetMapMode(back->dc()), win32::MM_TEXT);
    GdiBitmap full(view->width, view->height);
    paintEditor(*view, full.dc(), fonts);
    // GDI may batch drawing calls; they have to finish before the pixels are read.
    win32::GdiFlush();
    const std::vector<std::uint8_t> a = back->rgb(), b = full.rgb();
    if (view->contentScale == 2.0f && !wrote2x) {
      // Kept beside the other GDI pictures (out/), to see by eye that texts
      // and lines are drawn at twice the resolution.
      const std::filesystem::path out = std::filesystem::path(QUOR_SOURCE_DIR) / "out";
      std::error_code ignored;
      std::filesystem::create_directories(out, ignored);
      wrote2x = png::writeRgb((out / "editor-gdi-2x.png").string(), b.data(), full.width(), full.height());
      EXPECT_TRUE(wrote2x);
    }
    EXPECT_EQ(a.size(), b.size());
    std::size_t differing = 0, first = 0;
    // Counts differing bytes, three to a pixel. With a width of 1350, a first difference at byte
    // 4056 is pixel 1352, reported as (2, 1).
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i] != b[i] && differing++ == 0) first = i / 3;
    }
    EXPECT_EQ(differing, 0u) << "first at (" << first % static_cast<std::size_t>(view->width) << ", "
                             << first / static_cast<std::size_t>(view->width) << ")";
    return !painted.empty();
  }

  // Zeroed because TearDown runs even when SetUp returned before creating the fonts.
  EditorFonts fonts{};
  std::unique_ptr<GdiBitmap> back;
  int tick = 0;
  bool wrote2x = false;
};

TEST_F(DamagePaint, EveryFrameEqualsAFullRepaint) {
  struct Frame {
    const char* name;
    std::function<void()> change;
    bool paintsSomething;
  };
  const std::vector<Frame> frames = {
      {"first frame", [] {}, true},
      {"nothing changed", [] {}, false},
      {"playing 1", [&] { playTick(); }, true},
      {"playing 2", [&] { playTick(); }, true},
      {"playing 3 (a flash)", [&] { playTick(); }, true},
      {"knob edit", [&] { setKnobValue(*view, 3, 0.8f, true); }, true},
      {"status text", [&] { setStatusText(*view, "A new status line"); }, true},
      {"selection and mode", [&] {
         // Plain field writes that notify nobody: the paint has to find these changes by itself.
         view->selectedPad = 11;
         view->selectedStep = 15;
         view->editMode = kEditStepLocks;
       }, true},
      {"resize to 125 %", [&] { resizeEditorView(*view, 1350, 950); }, true},
      {"playing at 125 %", [&] { playTick(); }, true},
      {"content scale 2", [&] { setEditorContentScale(*view, 2.0f); }, true},
      {"playing at 2", [&] { playTick(); }, true},
      {"nothing changed at 2", [] {}, false},
  };
  for (const Frame& frame : frames) {
    frame.change();
    EXPECT_EQ(paintAndCompare(frame.name), frame.paintsSomething) << frame.name;
  }
}

TEST_F(DamagePaint, AHiddenWindowAsksForNoPaintAndCatchesUpWhenShown) {
  attach();
  ASSERT_NE(hwnd(), nullptr);
  // Only the host's window is shown and hidden, never the editor's own.
  win32::ShowWindow(host.hwnd(), win32::SW_SHOW);
  pumpFor(120);
  EXPECT_TRUE(platform.windowVisible(view->window));
  EXPECT_FALSE(view->damage.pending.any()) << "the first paint showed everything";

  win32::ShowWindow(host.hwnd(), win32::SW_HIDE);
  pumpMessages();
  EXPECT_FALSE(platform.windowVisible(view->window));
  engine->peakLeft.store(0.9f, kRelaxed);
  setStatusText(*view, "Changed while hidden");
  // Called directly, so a tick is certain to happen while the window is hidden.
  onEditorTimer(*view);
  win32::RECT update{};
  EXPECT_FALSE(win32::GetUpdateRect(hwnd(), &update, 0)) << "nothing invalidated";
  EXPECT_FALSE(view->damage.pending.any()) << "nothing even recorded";

  win32::ShowWindow(host.hwnd(), win32::SW_SHOW);
  pumpFor(120);
  EXPECT_TRUE(platform.windowVisible(view->window));
  // What changed meanwhile is shown: the status line's tiles hold the new
  // frame.
  EXPECT_FALSE(updateDamage(*view)) << "nothing left to paint";
}

}  // namespace
}  // namespace quor::testing
