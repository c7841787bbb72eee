// The editor painted through the raster canvas, as the Linux window and the
// snapshots show it: colours land where the layout puts them at every zoom,
// and no fixed text of the layout is cut short by the Linux fonts (only
// sample names, which can be any length, may end in an ellipsis).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/editor_view.h"
#include "editor/layout.h"
#include "ui/linux/cairo_canvas.h"
#include "ui/recording_canvas.h"
#include "samples/sample.h"
#include "kit/demo_pattern.h"
#include "shell/plugin_instance.h"

namespace quor {
namespace {

struct Zoom {
  int percent;
  int width;
  int height;
};
constexpr Zoom kZooms[] = {{60, 648, 456}, {80, 864, 608}, {100, 1080, 760}, {125, 1350, 950}, {150, 1620, 1140}};

class EditorRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance = createPluginInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->initialize(nullptr), vst3::kResultOk);
    instance->ensureDefaultKit();  // the view is made here, not through createView
    view = createEditorView(instance->session, nullptr);
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    destroyEditorView(view);
    if (instance) {
      instance->terminate();
      instance->release();
    }
  }
  void resize(const Zoom& zoom) {
    resizeEditorView(*view, zoom.width, zoom.height);
  }
  void showDemo() {
    writeDemoGroove(*instance->engine);
    view->selectedPad = 11;
    view->selectedStep = 15;
    view->editMode = kEditStepLocks;
  }
  std::set<std::string> sampleNames() const {
    std::set<std::string> names;
    for (auto& slot : instance->engine->sampleSlots) {
      if (const Sample* sample = slot.load()) names.insert(sample->name);
    }
    return names;
  }

  PluginInstance* instance = nullptr;
  EditorView* view = nullptr;
  CairoResources resources;
};

// The colour at the middle of a design rectangle's last pixel row and
// column inside it (away from the texts drawn at its top left).
Colour nearBottomRight(CairoCanvas& canvas, Rect r) {
  return canvas.pixel(canvas.deviceX(r.right) - 3, canvas.deviceY(r.bottom) - 3);
}

TEST_F(EditorRasterTest, ColoursLandWhereTheLayoutPutsThemAtEveryZoom) {
  showDemo();
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(zoom.percent);
    resize(zoom);
    CairoCanvas canvas(zoom.width, zoom.height, &resources);
    paintView(*view, canvas);
    EXPECT_EQ(canvas.pixel(2, 2), kColorBackground);
    EXPECT_EQ(canvas.pixel(zoom.width - 1, zoom.height - 1), kColorBackground);
    EXPECT_EQ(nearBottomRight(canvas, {16, 78, 292, 362}), kColorPanel);      // pads panel
    EXPECT_EQ(nearBottomRight(canvas, {16, 610, 1064, 736}), kColorPanel);    // master panel
    EXPECT_EQ(nearBottomRight(canvas, {26, 115, 86, 155}), kColorControl);    // pad 1 tile
    EXPECT_EQ(nearBottomRight(canvas, {221, 207, 281, 247}), kColorPadSelected);  // pad 12 tile
    // Pad 12 plays every eighth step from step 8 on; step 16 is selected.
    EXPECT_EQ(nearBottomRight(canvas, {474, 452, 533, 477}), kColorStepOn);   // step 8
    EXPECT_EQ(nearBottomRight(canvas, {538, 452, 597, 477}), kColorControl);  // step 9
    const int x0 = canvas.deviceX(986), y0 = canvas.deviceY(452);
    EXPECT_EQ(canvas.pixel(x0, y0 + 8), kColorLock);  // the selected step's frame
    // The lock marker of step 8.
    EXPECT_EQ(canvas.pixel(canvas.deviceX(74 + 64 * 7) + 1, canvas.deviceY(463) + 1), kColorLock);
  }
}

TEST_F(EditorRasterTest, NoFixedTextIsCutShortAtAnyZoom) {
  const std::set<std::string> names = sampleNames();
  ASSERT_FALSE(names.empty());
  for (int scene = 0; scene < 2; ++scene) {
    if (scene == 1) showDemo();
    for (const Zoom& zoom : kZooms) {
      SCOPED_TRACE(zoom.percent);
      resize(zoom);
      RecordingCanvas recording;
      paintView(*view, recording);
      CairoCanvas canvas(zoom.width, zoom.height, &resources);
      int texts = 0;
      for (const DrawCall& call : recording.calls) {
        if (call.kind != DrawCall::Kind::kText || names.count(call.text)) continue;
        ++texts;
        EXPECT_EQ(canvas.fittedText(call.rect, call.text, call.font), call.text);
      }
      EXPECT_GT(texts, 150);
    }
  }
}

// A host's content scale draws the editor at the new resolution: frames
// and lines as many pixels wide as the factor, and texts shaped at the
// larger size, so the picture is not the smaller one stretched.
TEST_F(EditorRasterTest, AContentScaleDrawsAtTheResolutionNotAStretchedPicture) {
  showDemo();
  CairoCanvas small(kDesignWidth, kDesignHeight, &resources);
  paintView(*view, small);
  ASSERT_TRUE(setEditorContentScale(*view, 2.0f));
  ASSERT_EQ(view->width, 2160);
  ASSERT_EQ(view->height, 1520);
  CairoCanvas large(view->width, view->height, &resources);
  paintView(*view, large);
  // The zoom button still says 100 %.
  RecordingCanvas recording;
  paintView(*view, recording);
  ASSERT_NE(recording.textIn(buttonLayout(ButtonId::kZoom).rect), nullptr);
  EXPECT_EQ(recording.textIn(buttonLayout(ButtonId::kZoom).rect)->text, "100%");

  // A selected pad's frame: two pixels of accent, then the tile.
  const Rect tile = padTileRect(11);
  const int y = 2 * ((tile.top + tile.bottom) / 2);
  EXPECT_EQ(large.pixel(2 * tile.left, y), kColorAccent);
  EXPECT_EQ(large.pixel(2 * tile.left + 1, y), kColorAccent);
  EXPECT_EQ(large.pixel(2 * tile.left + 2, y), kColorPadSelected);

  // Texts: the title's pixels differ from the small picture doubled
  // (every pixel repeated in a 2 x 2 block) in many places, and the large
  // picture holds many more distinct shades of the title's colour (finer
  // antialiasing) than a doubled one could.
  int differing = 0, checked = 0;
  for (int py = 2 * kTitleText.top; py < 2 * kTitleText.bottom; ++py) {
    for (int px = 2 * kTitleText.left; px < 2 * kTitleText.right; ++px) {
      ++checked;
      if (large.pixel(px, py) != small.pixel(px / 2, py / 2)) ++differing;
    }
  }
  EXPECT_GT(differing * 20, checked) << differing << " of " << checked;
  // Inside one 2 x 2 block a doubled picture is uniform; the real one has
  // blocks of several shades along every glyph edge.
  int mixedBlocks = 0;
  for (int py = 2 * kTitleText.top; py < 2 * kTitleText.bottom; py += 2) {
    for (int px = 2 * kTitleText.left; px < 2 * kTitleText.right; px += 2) {
      const Colour c = large.pixel(px, py);
      if (large.pixel(px + 1, py) != c || large.pixel(px, py + 1) != c || large.pixel(px + 1, py + 1) != c) {
        ++mixedBlocks;
      }
    }
  }
  EXPECT_GT(mixedBlocks, 500);
}

}  // namespace
}  // namespace quor
