// The host's content scale (IPlugViewContentScaleSupport): it multiplies the
// view's pixels on top of the user's zoom, keeps the zoom steps the user's,
// bounds the sizes a host may set or ask about, and pointer pixels still
// land on the controls drawn under them.
#include <cmath>
#include <limits>
#include <utility>

#include "editor/commands.h"
#include "editor_fixture.h"
#include "ui/recording_canvas.h"

namespace quor::testing {
namespace {

using namespace vst3;

class ContentScaleTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_EQ(plugView->queryInterface(reinterpret_cast<const char*>(kIPlugViewContentScaleSupportIid.bytes),
                                       reinterpret_cast<void**>(&scale)),
              kResultOk);
    ASSERT_NE(scale, nullptr);
    plugView->setFrame(&frame);
  }
  void TearDown() override {
    if (scale) scale->release();
    if (plugView) plugView->setFrame(nullptr);
    EditorTest::TearDown();
  }
  ViewRect size() const {
    ViewRect r{};
    EXPECT_EQ(plugView->getSize(&r), kResultOk);
    return r;
  }
  std::string zoomLabel() {
    RecordingCanvas canvas;
    paintView(*view, canvas);
    const DrawCall* label = canvas.textIn(buttonLayout(ButtonId::kZoom).rect);
    return label ? label->text : "";
  }

  // The pixel a fill's edge at design coordinate d lands on at the view's
  // size: d x pixels / units, rounded half up, as the canvases round.
  int drawnX(int d) const { return (2 * d * view->width + kDesignWidth) / (2 * kDesignWidth); }
  int drawnY(int d) const { return (2 * d * view->height + kDesignHeight) / (2 * kDesignHeight); }

  IPlugViewContentScaleSupport* scale = nullptr;
  RecordingFrame frame;
};

TEST_F(ContentScaleTest, IsOfferedByTheViewAsItsOwnInterface) {
  // The same object behind both interfaces: FUnknown of either is the view.
  void* unknown = nullptr;
  ASSERT_EQ(scale->queryInterface(reinterpret_cast<const char*>(kFUnknownIid.bytes), &unknown), kResultOk);
  EXPECT_EQ(unknown, static_cast<void*>(plugView));
  static_cast<FUnknown*>(unknown)->release();
  void* again = nullptr;
  ASSERT_EQ(scale->queryInterface(reinterpret_cast<const char*>(kIPlugViewContentScaleSupportIid.bytes), &again),
            kResultOk);
  EXPECT_EQ(again, static_cast<void*>(scale));
  scale->release();
}

TEST_F(ContentScaleTest, TheFactorMultipliesThePixelsAndKeepsTheZoom) {
  struct Case {
    float factor;
    int width, height;  // at 100 %
    int width80, height80;
  } cases[] = {
      {1.0f, 1080, 760, 864, 608},   {1.25f, 1350, 950, 1080, 760},  {1.5f, 1620, 1140, 1296, 912},
      {1.75f, 1890, 1330, 1512, 1064}, {2.0f, 2160, 1520, 1728, 1216}, {3.0f, 3240, 2280, 2592, 1824},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    // 100 % at the current factor.
    resize(static_cast<int>(std::lround(1080.0f * view->contentScale)),
           static_cast<int>(std::lround(760.0f * view->contentScale)));
    frame.requests.clear();
    ASSERT_EQ(scale->setContentScaleFactor(c.factor), kResultOk);
    EXPECT_EQ(size().right, c.width);
    EXPECT_EQ(size().bottom, c.height);
    if (c.factor != 1.0f) {
      ASSERT_EQ(frame.requests.size(), 1u) << "the host is asked for the new size";
      EXPECT_EQ(frame.requests.back().right, c.width);
      EXPECT_EQ(frame.requests.back().bottom, c.height);
    }
    EXPECT_EQ(zoomLabel(), "100%");

    // The zoom button's steps stay the user's: 125 %, 80 %, 100 % of the
    // factor's pixels.
    press(ButtonId::kZoom);
    EXPECT_EQ(size().right, static_cast<int>(std::lround(1350 * c.factor)));
    EXPECT_EQ(zoomLabel(), "125%");
    press(ButtonId::kZoom);
    EXPECT_EQ(size().right, c.width80);
    EXPECT_EQ(size().bottom, c.height80);
    EXPECT_EQ(zoomLabel(), "80%");
    press(ButtonId::kZoom);
    EXPECT_EQ(size().right, c.width);
    EXPECT_EQ(zoomLabel(), "100%");
  }
  // A new factor at 80 % keeps 80 %.
  press(ButtonId::kZoom);
  press(ButtonId::kZoom);
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  EXPECT_EQ(size().right, 1728);
  EXPECT_EQ(size().bottom, 1216);
  ASSERT_EQ(scale->setContentScaleFactor(1.0f), kResultOk);
  EXPECT_EQ(size().right, 864);
  EXPECT_EQ(size().bottom, 608);
}

TEST_F(ContentScaleTest, AFactorThatIsNoScreenScaleIsRefusedAndChangesNothing) {
  ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);
  frame.requests.clear();
  for (float bad : {0.0f, -1.0f, 0.25f, 4.5f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(scale->setContentScaleFactor(bad), kInvalidArgument) << bad;
    EXPECT_EQ(view->contentScale, 1.5f);
    EXPECT_EQ(size().right, 1620);
    EXPECT_EQ(size().bottom, 1140);
  }
  EXPECT_TRUE(frame.requests.empty());
}

TEST_F(ContentScaleTest, SizesAHostSetsOrAsksAboutAreBoundedAtTheFactor) {
  struct Case {
    float factor;
    ViewRect in;
    int onSizeWidth, onSizeHeight;  // onSize clamps each side
    ViewRect constrained;           // checkSizeConstraint: width decides
  } cases[] = {
      {1.0f, {0, 0, 100, 5000}, 648, 1140, {0, 0, 648, 456}},
      {1.5f, {0, 0, 100, 5000}, 972, 1710, {0, 0, 972, 684}},
      {1.5f, {0, 0, 5000, 10}, 2430, 684, {0, 0, 2430, 1710}},
      {2.0f, {0, 0, 100, 100}, 1296, 912, {0, 0, 1296, 912}},
      {2.0f, {10, 20, 2170, 1540}, 2160, 1520, {10, 20, 2170, 1540}},
      {2.0f, {0, 0, 9999, 9999}, 3240, 2280, {0, 0, 3240, 2280}},
      {2.0f, {0, 0, 2000, 0}, 2000, 912, {0, 0, 2000, 1407}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.factor << " " << c.in.right);
    ASSERT_EQ(scale->setContentScaleFactor(c.factor), kResultOk);
    ViewRect in = c.in;
    ASSERT_EQ(plugView->onSize(&in), kResultOk);
    EXPECT_EQ(view->width, c.onSizeWidth);
    EXPECT_EQ(view->height, c.onSizeHeight);
    ViewRect io = c.in;
    ASSERT_EQ(plugView->checkSizeConstraint(&io), kResultOk);
    EXPECT_EQ(io.left, c.constrained.left);
    EXPECT_EQ(io.top, c.constrained.top);
    EXPECT_EQ(io.right, c.constrained.right);
    EXPECT_EQ(io.bottom, c.constrained.bottom);
  }
}

TEST_F(ContentScaleTest, PointerPixelsLandOnTheControlsDrawnUnderThem) {
  attach();
  struct Case {
    float factor;
    int percent;
  } cases[] = {{1.5f, 100}, {1.5f, 80}, {2.0f, 100}, {2.0f, 125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.factor << " at " << c.percent << " %");
    ASSERT_EQ(scale->setContentScaleFactor(c.factor), kResultOk);
    const int width = static_cast<int>(std::lround(kDesignWidth * c.percent / 100.0 * c.factor));
    int w = width, h = 0;
    constrainEditorSize(*view, w, h);
    resize(w, h);
    ASSERT_EQ(view->width, width);
    // Mapping: pixel -> design unit, both directions of each axis.
    const DesignPoint corner = toDesignSpace(*view, view->width - 1, view->height - 1);
    EXPECT_EQ(corner.x, kDesignWidth - 1);
    EXPECT_EQ(corner.y, kDesignHeight - 1);
    const DesignPoint middle = toDesignSpace(*view, view->width / 2, view->height / 2);
    EXPECT_NEAR(middle.x, kDesignWidth / 2, 1);
    EXPECT_NEAR(middle.y, kDesignHeight / 2, 1);
    // The first and the last pixel a tile is drawn on (a fill covers the
    // pixels between the rounded images of its edges) select that pad; the
    // pixels just outside it do not.
    for (int pad : {0, 5, 15}) {
      const Rect tile = padTileRect(pad);
      const int x0 = drawnX(tile.left), x1 = drawnX(tile.right) - 1;
      const int y0 = drawnY(tile.top), y1 = drawnY(tile.bottom) - 1;
      for (const auto& [px, py] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
        view->selectedPad = 9;
        onPointerPress(*view, px, py, PointerPress::kRight, false);
        EXPECT_EQ(view->selectedPad, pad) << px << ", " << py;
      }
      EXPECT_EQ(hitTestPad(toDesignSpace(*view, x0 - 1, y0).x, toDesignSpace(*view, x0 - 1, y0).y), -1);
      EXPECT_EQ(hitTestPad(toDesignSpace(*view, x1 + 1, y1).x, toDesignSpace(*view, x1 + 1, y1).y), -1);
    }
    // A step cell's last drawn pixel column still selects it.
    const Rect cell = stepCellRect(37);
    onPointerPress(*view, drawnX(cell.right) - 1, drawnY(cell.top + 2), PointerPress::kRight, false);
    EXPECT_EQ(view->selectedStep, 37);
    view->editMode = kEditPadBase;
  }
}

}  // namespace
}  // namespace quor::testing
