// Painting only what changed: a session of frames (the demo groove playing
// tick by tick, knob edits, a flash, status texts, selections, the edit
// mode, resizes and content scales) is painted both ways through the
// cairo canvas, incrementally into one back buffer as the X11 window keeps
// it, and in full into a fresh image, and every frame must agree pixel for
// pixel. A frame where nothing changed paints nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/damage.h"
#include "editor/editor_view.h"
#include "editor/layout.h"
#include "kit/demo_pattern.h"
#include "session/session.h"
#include "shell/plugin_instance.h"
#include "ui/linux/cairo_canvas.h"

namespace quor {
namespace {

// Drives a real plugin instance and its editor view through a series of changes and checks the
// incremental painter against the full one. A test changes some state, then calls paintAndCompare,
// which runs paintViewDamage on the kept back buffer and paintView on a new canvas and returns the
// area of the reported rectangles. The back buffer and the view's memory of the shown scene belong
// together, so both are renewed when the size changes. Frames build on each other, which makes
// their order part of the test. A separate test checks that mergeTiles turns marked tiles into
// rectangles without overlap.
class DamageRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance = createPluginInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->initialize(nullptr), vst3::kResultOk);
    instance->ensureDefaultKit();  // the view is made here, not through createView
    view = createEditorView(instance->session, nullptr);
    ASSERT_NE(view, nullptr);
    writeDemoGroove(*instance->engine);
  }
  // Googletest calls this even when an ASSERT in SetUp failed, so instance may still be null. The
  // view is destroyed first because it was made on the session of the instance.
  void TearDown() override {
    destroyEditorView(view);
    if (instance) {
      instance->terminate();
      instance->release();
    }
  }

  // What the audio thread shows while the groove plays, one tick further.
  void playTick() {
    Engine& engine = *instance->engine;
    ++tick;
    // The left peak cycles through nine values from 0.2 to 0.6 and the right through seven, so
    // both differ from one tick to the next. The step moves on every second tick, and every fourth
    // tick flashes a pad.
    engine.peakLeft.store(0.2f + 0.05f * static_cast<float>(tick % 9), kRelaxed);
    engine.peakRight.store(0.15f + 0.04f * static_cast<float>(tick % 7), kRelaxed);
    for (int pad = 0; pad < kNumPads; ++pad) engine.currentStep[pad].store((tick / 2) % 64, kRelaxed);
    if (tick % 4 == 0) engine.padFlash[tick % kNumPads].store(5, kRelaxed);
    tickSession(instance->session);
  }

  // The incremental paint of this frame; then the full paint, compared.
  // Returns the pixels the incremental paint changed.
  long long paintAndCompare(const std::string& frame) {
    SCOPED_TRACE(frame);
    if (!back || back->width() != view->width || back->height() != view->height) {
      back = std::make_unique<CairoCanvas>(view->width, view->height, &resources);
      // The new buffer is blank while the view still remembers the scene it last painted. Without
      // forgetting it, only the differences would be drawn and the rest would stay empty.
      forgetShownScene(*view);
    }
    std::vector<PixelRect> painted;
    paintViewDamage(*view, *back, painted);
    CairoCanvas full(view->width, view->height, &resources);
    paintView(*view, full);
    cairo_surface_flush(back->surface());
    cairo_surface_flush(full.surface());
    const unsigned char* a = cairo_image_surface_get_data(back->surface());
    const unsigned char* b = cairo_image_surface_get_data(full.surface());
    const int stride = cairo_image_surface_get_stride(full.surface());
    // Both images are walked with the one stride, so it has to be the same for the two.
    EXPECT_EQ(stride, cairo_image_surface_get_stride(back->surface()));
    long long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < view->height; ++y) {
      const auto* ra = reinterpret_cast<const std::uint32_t*>(a + static_cast<std::ptrdiff_t>(y) * stride);
      const auto* rb = reinterpret_cast<const std::uint32_t*>(b + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < view->width; ++x) {
        // Only the colour is compared; the top byte of each pixel is left out.
        if ((ra[x] & 0xFFFFFFu) == (rb[x] & 0xFFFFFFu)) continue;
        if (differing++ == 0) firstX = x, firstY = y;
      }
    }
    EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ") of " << view->width << " x "
                            << view->height;
    long long area = 0;
    // Adds up the reported rectangles, whether or not their pixels took on a new colour; an empty
    // list gives 0.
    for (const PixelRect& r : painted) area += static_cast<long long>(r.width) * r.height;
    return area;
  }

  PluginInstance* instance = nullptr;
  EditorView* view = nullptr;
  CairoResources resources;
  // Declared after resources, which it points to, so that it is destroyed before them.
  std::unique_ptr<CairoCanvas> back;
  int tick = 0;
};

TEST_F(DamageRasterTest, EveryFrameEqualsAFullRepaintAndAQuietFramePaintsNothing) {
  struct Frame {
    const char* name;
    std::function<void()> change;
    bool paintsSomething;
  };
  // Each entry starts from the state the earlier ones left, so moving one changes what the later
  // ones test. The fourth playTick, for instance, is the one that flashes a pad, and repeating the
  // status text is quiet only because the same text is already shown.
  const std::vector<Frame> frames = {
      {"first frame", [] {}, true},
      {"nothing changed", [] {}, false},
      {"playing 1", [&] { playTick(); }, true},
      {"playing 2", [&] { playTick(); }, true},
      {"playing 3", [&] { playTick(); }, true},
      {"playing 4 (a flash)", [&] { playTick(); }, true},
      {"knob edit", [&] { setKnobValue(*view, 3, 0.8f, true); }, true},
      {"master knob edit", [&] { setKnobValue(*view, 30, 0.1f, true); }, true},
      {"status text", [&] { setStatusText(*view, "A new status line"); }, true},
      {"same status text again", [&] { setStatusText(*view, "A new status line"); }, false},
      {"selected pad", [&] { view->selectedPad = 11; }, true},
      {"selected step", [&] { view->selectedStep = 15; }, true},
      {"step locks mode", [&] { view->editMode = kEditStepLocks; }, true},
      {"playing 5", [&] { playTick(); }, true},
      {"flash and tick", [&] {
         instance->engine->padFlash[0].store(5, kRelaxed);
         playTick();
       }, true},
      {"resize to 80 %", [&] { resizeEditorView(*view, 864, 608); }, true},
      {"playing at 80 %", [&] { playTick(); }, true},
      {"content scale 1.5", [&] { setEditorContentScale(*view, 1.5f); }, true},
      {"playing at 1.5", [&] { playTick(); }, true},
      {"knob edit at 1.5", [&] { setKnobValue(*view, 5, 0.3f, true); }, true},
      {"content scale 2", [&] { setEditorContentScale(*view, 2.0f); }, true},
      {"playing at 2", [&] { playTick(); }, true},
      {"pad base mode at 2", [&] { view->editMode = kEditPadBase; }, true},
      {"nothing changed at 2", [] {}, false},
  };
  for (const Frame& frame : frames) {
    frame.change();
    const long long area = paintAndCompare(frame.name);
    // Checked in both directions: a change must paint something, and a quiet frame must report no
    // area at all.
    EXPECT_EQ(area > 0, frame.paintsSomething) << frame.name;
  }
}

TEST_F(DamageRasterTest, AMeterOrAPlayheadStepPaintsItsOwnCornerOnly) {
  // Gets the full first paint out of the way, so that the areas below come from a single change
  // each.
  paintAndCompare("first frame");
  const long long window = static_cast<long long>(view->width) * view->height;
  instance->engine->peakLeft.store(0.5f, kRelaxed);
  const long long meter = paintAndCompare("meter");
  EXPECT_GT(meter, 0);
  // The limit is a twentieth of the window: at 1080 x 760, fewer than 41040 of 820800 pixels.
  EXPECT_LT(meter * 20, window);
  instance->engine->currentStep[0].store(9, kRelaxed);
  const long long step = paintAndCompare("playhead");
  EXPECT_GT(step, 0);
  EXPECT_LT(step * 20, window);
}

TEST(DamageTiles, MergedRectanglesCoverExactlyTheTiles) {
  TileMask tiles;
  for (int t : {0, 1, 2, 30, 31, 32, 61, 599, 598, 300}) tiles.set(static_cast<std::size_t>(t));
  std::vector<Rect> rects;
  mergeTiles(tiles, rects);
  TileMask covered;
  for (int t = 0; t < kDamageTiles; ++t) {
    const Rect tile = damageTileRect(t);
    int hits = 0;
    for (const Rect& r : rects) {
      if (r.contains(tile.left, tile.top)) {
        ++hits;
        // The first test looks at the tile's top left corner, this one at its last unit, so a
        // rectangle ending inside a tile is caught.
        EXPECT_TRUE(r.contains(tile.right - 1, tile.bottom - 1)) << "whole tiles only";
      }
    }
    EXPECT_LE(hits, 1) << "no overlap, tile " << t;
    if (hits) covered.set(static_cast<std::size_t>(t));
  }
  // Equality covers both mistakes: a marked tile left out and an unmarked one taken in.
  EXPECT_EQ(covered, tiles);
  // Rows hold 30 tiles, so 0-2 and 30-32 lie above each other and become one rectangle. Tile 61 is
  // below 31 but only one tile wide, so it stays on its own.
  EXPECT_EQ(rects.size(), 4u);  // 0-2 over 30-32, 61, 300, 598-599
}

}  // namespace
}  // namespace quor
