// The GDI canvas draws the design space into real GDI pictures: pixels are
// read back from a 32-bit memory bitmap at 100 % and at other zooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/win32/gdi_bitmap.h"
#include "ui/win32/gdi_canvas.h"

namespace quor {
namespace {

constexpr Colour kBack = 0x0C1317;
constexpr Colour kInk = 0x91EECC;
constexpr Colour kOther = 0x123456;

struct Scene {
  Scene(int width, int height) : bitmap(width, height), fonts(createEditorFonts()) {
    if (!bitmap.valid()) return;
    canvas = new GdiCanvas(bitmap.dc(), fonts, width, height);
    canvas->fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
  }
  ~Scene() {
    delete canvas;
    deleteEditorFonts(fonts);
  }
  GdiBitmap bitmap;
  EditorFonts fonts;
  GdiCanvas* canvas = nullptr;
};

// Pixels of the bitmap inside [x0, x1) x [y0, y1) that differ from kBack.
struct Ink {
  int count = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Ink inkIn(const GdiBitmap& b, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (b.pixel(x, y) != kBack) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
  return ink;
}

TEST(GdiCanvas, FontsExist) {
  EditorFonts fonts = createEditorFonts();
  EXPECT_NE(fonts.small, nullptr);
  EXPECT_NE(fonts.label, nullptr);
  EXPECT_NE(fonts.title, nullptr);
  deleteEditorFonts(fonts);
  EXPECT_EQ(fonts.small, nullptr);
  EXPECT_EQ(fonts.title, nullptr);
}

TEST(GdiCanvas, FillsExactRectanglesInTheirColour) {
  Scene s(kDesignWidth, kDesignHeight);
  ASSERT_NE(s.canvas, nullptr);
  s.canvas->fillRect({100, 50, 160, 90}, kOther);
  EXPECT_EQ(s.bitmap.pixel(100, 50), kOther);  // 0xRRGGBB survives the COLORREF swap
  EXPECT_EQ(s.bitmap.pixel(159, 89), kOther);
  EXPECT_EQ(s.bitmap.pixel(160, 60), kBack);  // right and bottom are exclusive
  EXPECT_EQ(s.bitmap.pixel(120, 90), kBack);
  EXPECT_EQ(s.bitmap.pixel(99, 60), kBack);
  EXPECT_EQ(s.bitmap.pixel(0, 0), kBack);
  EXPECT_EQ(s.bitmap.pixel(1079, 759), kBack);
}

TEST(GdiCanvas, FramesOneUnitInsideTheEdges) {
  Scene s(kDesignWidth, kDesignHeight);
  ASSERT_NE(s.canvas, nullptr);
  s.canvas->frameRect({200, 100, 260, 140}, kInk);
  EXPECT_EQ(s.bitmap.pixel(200, 120), kInk);
  EXPECT_EQ(s.bitmap.pixel(259, 120), kInk);
  EXPECT_EQ(s.bitmap.pixel(230, 100), kInk);
  EXPECT_EQ(s.bitmap.pixel(230, 139), kInk);
  EXPECT_EQ(s.bitmap.pixel(201, 120), kBack);
  EXPECT_EQ(s.bitmap.pixel(230, 120), kBack);
  EXPECT_EQ(s.bitmap.pixel(260, 120), kBack);
  EXPECT_EQ(s.bitmap.pixel(230, 140), kBack);
}

TEST(GdiCanvas, DesignSpaceScalesWithTheView) {
  struct Case {
    int width, height;
  };
  for (Case c : {Case{864, 608}, Case{1620, 1140}, Case{648, 456}}) {
    SCOPED_TRACE(c.width);
    Scene s(c.width, c.height);
    ASSERT_NE(s.canvas, nullptr);
    s.canvas->fillRect({540, 380, 1080, 760}, kOther);  // the bottom-right quarter
    const int midX = c.width / 2, midY = c.height / 2;
    EXPECT_EQ(s.bitmap.pixel(midX + 1, midY + 1), kOther);
    EXPECT_EQ(s.bitmap.pixel(c.width - 1, c.height - 1), kOther);
    EXPECT_EQ(s.bitmap.pixel(midX - 2, midY + 5), kBack);
    EXPECT_EQ(s.bitmap.pixel(midX + 5, midY - 2), kBack);
  }
}

TEST(GdiCanvas, LinesHaveTheirWidthAndLeaveOutTheEndPoint) {
  Scene s(kDesignWidth, kDesignHeight);
  ASSERT_NE(s.canvas, nullptr);
  s.canvas->drawLine(27, 333, 281, 333, kInk, 1);
  EXPECT_EQ(s.bitmap.pixel(27, 333), kInk);
  EXPECT_EQ(s.bitmap.pixel(280, 333), kInk);
  EXPECT_EQ(s.bitmap.pixel(281, 333), kBack);
  EXPECT_EQ(s.bitmap.pixel(100, 332), kBack);
  EXPECT_EQ(s.bitmap.pixel(100, 334), kBack);
  // A vertical line one unit wide, as the waveform columns draw them.
  s.canvas->drawLine(50, 319, 50, 333, kOther, 1);
  EXPECT_EQ(s.bitmap.pixel(50, 319), kOther);
  EXPECT_EQ(s.bitmap.pixel(50, 332), kOther);
  EXPECT_EQ(s.bitmap.pixel(50, 318), kBack);
  // Two units wide: the knob pointer.
  s.canvas->drawLine(400, 500, 400, 530, kInk, 2);
  const Ink ink = inkIn(s.bitmap, 390, 495, 410, 535);
  EXPECT_EQ(ink.right - ink.left, 2);
  EXPECT_GE(ink.bottom - ink.top, 29);
}

TEST(GdiCanvas, CirclesAreFilledAndOutlined) {
  Scene s(kDesignWidth, kDesignHeight);
  ASSERT_NE(s.canvas, nullptr);
  s.canvas->drawCircle({343, 138, 377, 172}, kOther, kInk);  // a knob body: 34 units across
  EXPECT_EQ(s.bitmap.pixel(360, 155), kOther);
  EXPECT_EQ(s.bitmap.pixel(343, 155), kInk);  // leftmost column of the outline
  EXPECT_EQ(s.bitmap.pixel(360, 138), kInk);
  EXPECT_EQ(s.bitmap.pixel(344, 139), kBack);  // corners of the box stay untouched
  EXPECT_EQ(s.bitmap.pixel(376, 171), kBack);
  const Ink ink = inkIn(s.bitmap, 330, 125, 390, 185);
  EXPECT_EQ(ink.left, 343);
  EXPECT_EQ(ink.top, 138);
  EXPECT_LE(ink.right, 377);
  EXPECT_LE(ink.bottom, 172);
}

TEST(GdiCanvas, TextStaysInItsRectangleAndCentres) {
  Scene s(kDesignWidth, kDesignHeight);
  ASSERT_NE(s.canvas, nullptr);
  const Rect left{20, 100, 300, 120};
  s.canvas->drawText(left, "SAMPLE PADS  /  DROP AUDIO HERE", kInk, Font::Label, TextAlign::Left);
  Ink ink = inkIn(s.bitmap, 0, 80, kDesignWidth, 140);
  ASSERT_GT(ink.count, 50);
  EXPECT_GE(ink.left, left.left);
  EXPECT_LT(ink.left, left.left + 4);
  EXPECT_LE(ink.right, left.right);
  EXPECT_GE(ink.top, left.top);
  EXPECT_LE(ink.bottom, left.bottom);
  // Vertically centred: as much room above the ink as below, within a pixel or two.
  EXPECT_LE(std::abs((ink.top - left.top) - (left.bottom - ink.bottom)), 3);

  const Rect button{600, 300, 700, 325};
  s.canvas->drawText(button, "PANIC", kInk, Font::Label, TextAlign::Centre);
  ink = inkIn(s.bitmap, 560, 290, 740, 335);
  ASSERT_GT(ink.count, 20);
  EXPECT_LE(std::abs((ink.left - button.left) - (button.right - ink.right)), 3);
}

TEST(GdiCanvas, LongTextEndsInAnEllipsisInsideItsRectangle) {
  Scene s(kDesignWidth, kDesignHeight);
  ASSERT_NE(s.canvas, nullptr);
  const std::string name(300, 'W');
  const Rect r{31, 135, 81, 150};  // a pad tile's name line
  s.canvas->drawText(r, name, kInk, Font::Small, TextAlign::Left);
  const Ink ink = inkIn(s.bitmap, 0, 120, 400, 165);
  ASSERT_GT(ink.count, 10);
  EXPECT_GE(ink.left, r.left);
  EXPECT_LE(ink.right, r.right);
  // The ellipsis dots sit on the baseline at the right end: the last few
  // columns hold ink only in their lower part.
  const Ink tail = inkIn(s.bitmap, ink.right - 3, r.top, ink.right, r.bottom);
  EXPECT_GT(tail.count, 0);
  EXPECT_GT(tail.top, ink.top + 3);
}

TEST(GdiCanvas, TextIsUtf8) {
  // A UTF-8 "é" is one letter with an accent above the x-height: the same
  // width of ink as an "e", rising higher.
  Scene a(kDesignWidth, kDesignHeight), b(kDesignWidth, kDesignHeight);
  ASSERT_NE(a.canvas, nullptr);
  ASSERT_NE(b.canvas, nullptr);
  a.canvas->drawText({20, 20, 400, 60}, "c\xC3\xA9", kInk, Font::Title, TextAlign::Left);
  b.canvas->drawText({20, 20, 400, 60}, "ce", kInk, Font::Title, TextAlign::Left);
  const Ink inkA = inkIn(a.bitmap, 0, 0, 500, 80), inkB = inkIn(b.bitmap, 0, 0, 500, 80);
  EXPECT_NE(inkA.count, inkB.count);
  EXPECT_LT(inkA.top, inkB.top - 2);
  EXPECT_NEAR(inkA.right - inkA.left, inkB.right - inkB.left, 1);
}

}  // namespace
}  // namespace quor
