// The cairo raster canvas: where fills, frames, lines and text land in pixels
// at the editor's zoom levels, resources, ellipsis, PNG output and drawing into a
// caller's surface.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/text.h"
#include "ui/linux/cairo_canvas.h"

namespace quor {
namespace {

// Draws shapes and texts into off-screen cairo canvases and reads single pixels back to see where
// their edges land. The usual path is to build a CairoCanvas of some window size, fill the whole
// design space with kBack, draw in design units, then compare pixels or the box that inkOf
// gathers. Drawing calls take design units while pixel() takes device pixels, so expected
// positions go through deviceX and deviceY or are worked out by hand. The background fill has to
// come first, because inkOf counts whatever differs from it as ink. All canvases borrow the fonts
// of one shared CairoResources.
constexpr Colour kBack = 0x0C1317;
constexpr Colour kRed = 0xFF0000;
constexpr Colour kBlue = 0x0000FF;

struct Zoom {
  int percent;
  int width;
  int height;
};
// Each size is the design space of 1080 x 760 times the percentage, for example 1080 x 0.6 = 648
// and 760 x 0.6 = 456. The order matters to the text test, which takes its reference height at 100
// and compares later entries with it.
constexpr Zoom kZooms[] = {{60, 648, 456}, {80, 864, 608}, {100, 1080, 760}, {125, 1350, 950}, {150, 1620, 1140}};

// Bounding box of every pixel that differs from the background.
struct Ink {
  // The start values are inside out, so the first inked pixel replaces all four. Right and bottom
  // are exclusive: a single pixel at (5, 7) gives 5, 7, 6, 8, and right - left is the width in
  // pixels.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool any() const { return right >= 0; }
};

Ink inkOf(CairoCanvas& canvas, Colour background) {
  Ink ink;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (canvas.pixel(x, y) == background) continue;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink;
}

class CairoCanvasTest : public ::testing::Test {
 protected:
  // Created once for the whole suite and shared by its tests. The canvases get the bare pointer
  // and are locals of the tests, so they are gone before TearDownTestSuite deletes it.
  static void SetUpTestSuite() { resources = new CairoResources(); }
  static void TearDownTestSuite() { delete resources; }
  static CairoResources* resources;
};
CairoResources* CairoCanvasTest::resources = nullptr;

TEST_F(CairoCanvasTest, FontsAreSegoeUiOrOpenSans) {
  for (Font font : {Font::Small, Font::Label, Font::Title}) {
    const std::string& family = resources->family(font);
    EXPECT_TRUE(family == "Segoe UI" || family == "Open Sans") << family;
    // Cairo reports a failed face through its status, not through a null pointer, so the status is
    // what has to be checked.
    EXPECT_EQ(cairo_font_face_status(resources->face(font)), CAIRO_STATUS_SUCCESS);
  }
}

TEST_F(CairoCanvasTest, CharactersTheFaceLacksComeFromAnotherFont) {
  EXPECT_EQ(resources->faceFor(Font::Small, U'A'), resources->face(Font::Small));
  EXPECT_EQ(resources->faceFor(Font::Label, U'\u00C4'), resources->face(Font::Label));
  cairo_font_face_t* han = resources->faceFor(Font::Small, U'\u65E5');
  // Getting the label's own face back means that no substitute was found. The skip leaves the test
  // here, since the ink width expected below needs real glyphs.
  if (han == resources->face(Font::Small)) GTEST_SKIP() << "no font here has U+65E5";
  // A name mixing both draws ink for the fallback part too.
  CairoCanvas canvas(1080, 760, resources);
  canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
  canvas.drawText({100, 100, 400, 120}, "\xE6\x97\xA5\xE6\x9C\xAC", kRed, Font::Small, TextAlign::Left);
  const Ink ink = inkOf(canvas, kBack);
  ASSERT_TRUE(ink.any());
  EXPECT_GE(ink.right - ink.left, 16);  // two glyphs of about 11 pixels, not boxes cut short
  EXPECT_EQ(canvas.fittedText({0, 0, 500, 20}, "kick \xE6\x97\xA5", Font::Small), "kick \xE6\x97\xA5");
}

TEST_F(CairoCanvasTest, FillsCoverTheRoundedPixelsAtEveryZoom) {
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(zoom.percent);
    CairoCanvas canvas(zoom.width, zoom.height, resources);
    ASSERT_TRUE(canvas.ok());
    canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    EXPECT_EQ(canvas.pixel(0, 0), kBack);
    EXPECT_EQ(canvas.pixel(zoom.width - 1, zoom.height - 1), kBack);

    const Rect r{26, 115, 86, 155};  // a pad tile
    canvas.fillRect(r, kRed);
    // Rounds r.left * width / design width to the nearest pixel in whole numbers, halves upwards.
    // At 125 % the left edge 26 is 32.5 pixels: (26 * 1350 * 2 + 1080) / 2160 = 33. The formula is
    // written out here so that deviceX and deviceY are checked against something independent of
    // them.
    const int x0 = (r.left * zoom.width * 2 + kDesignWidth) / (2 * kDesignWidth);
    const int x1 = (r.right * zoom.width * 2 + kDesignWidth) / (2 * kDesignWidth);
    const int y0 = (r.top * zoom.height * 2 + kDesignHeight) / (2 * kDesignHeight);
    const int y1 = (r.bottom * zoom.height * 2 + kDesignHeight) / (2 * kDesignHeight);
    EXPECT_EQ(canvas.deviceX(r.left), x0);
    EXPECT_EQ(canvas.deviceY(r.bottom), y1);
    EXPECT_EQ(canvas.pixel(x0, y0), kRed);
    EXPECT_EQ(canvas.pixel(x1 - 1, y1 - 1), kRed);
    // The covered range is half open: x0 and y0 belong to the fill, x1 and y1 are already
    // background.
    EXPECT_EQ(canvas.pixel(x0 - 1, y0), kBack);
    EXPECT_EQ(canvas.pixel(x1, y1 - 1), kBack);
    EXPECT_EQ(canvas.pixel(x0, y1), kBack);
  }
}

TEST_F(CairoCanvasTest, NeighbouringFillsMeetWithoutGapsOrOverlap) {
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(zoom.percent);
    CairoCanvas canvas(zoom.width, zoom.height, resources);
    canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    // Columns one unit wide in two alternating colours: every pixel of the
    // row belongs to one of them, and each colour's count matches the
    // rounded edges.
    int expectRed = 0;
    for (int x = 0; x < kDesignWidth; ++x) {
      canvas.fillRect({x, 10, x + 1, 20}, x % 2 ? kBlue : kRed);
      // Below 100 % some columns round to no pixels at all. At 60 % the edges 0, 1, 2, 3 land on
      // 0, 1, 1, 2, so column 0 gets pixel 0, column 1 gets nothing and column 2 gets pixel 1.
      // Counting rounded edges allows for that, where half the width would not.
      if (x % 2 == 0) expectRed += canvas.deviceX(x + 1) - canvas.deviceX(x);
    }
    int red = 0;
    const int y = canvas.deviceY(15);
    for (int px = 0; px < zoom.width; ++px) {
      const Colour c = canvas.pixel(px, y);
      // A background pixel here is a gap between two columns; an antialiased edge would show up as
      // a blend and fail as well.
      ASSERT_TRUE(c == kRed || c == kBlue) << "pixel " << px;
      red += c == kRed;
    }
    EXPECT_EQ(red, expectRed);
  }
}

TEST_F(CairoCanvasTest, FramesAreOneScaledUnitInsideTheEdges) {
  struct Case {
    Zoom zoom;
    int band;  // expected frame thickness in pixels
  };
  // The thickness is one unit rounded to whole pixels: 0.6, 0.8 and 1.25 all give 1, and 1.5 gives
  // 2.
  const Case cases[] = {{kZooms[0], 1}, {kZooms[1], 1}, {kZooms[2], 1}, {kZooms[3], 1}, {kZooms[4], 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom.percent);
    CairoCanvas canvas(c.zoom.width, c.zoom.height, resources);
    canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    const Rect r{26, 452, 85, 477};  // a step cell
    canvas.frameRect(r, kRed);
    const int x0 = canvas.deviceX(r.left), x1 = canvas.deviceX(r.right);
    const int y0 = canvas.deviceY(r.top), y1 = canvas.deviceY(r.bottom);
    // Probing at the middle of each side keeps clear of the corners, where two sides meet and one
    // could hide a fault in the other.
    const int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    for (int k = 0; k < c.band; ++k) {
      EXPECT_EQ(canvas.pixel(x0 + k, midY), kRed);
      EXPECT_EQ(canvas.pixel(x1 - 1 - k, midY), kRed);
      EXPECT_EQ(canvas.pixel(midX, y0 + k), kRed);
      EXPECT_EQ(canvas.pixel(midX, y1 - 1 - k), kRed);
    }
    EXPECT_EQ(canvas.pixel(x0 + c.band, midY), kBack);
    EXPECT_EQ(canvas.pixel(x1 - 1 - c.band, midY), kBack);
    EXPECT_EQ(canvas.pixel(midX, y0 + c.band), kBack);
    EXPECT_EQ(canvas.pixel(midX, y1 - 1 - c.band), kBack);
    // The frame must grow inwards only, so the pixels just outside the rectangle stay background,
    // and so does its centre.
    EXPECT_EQ(canvas.pixel(x0 - 1, midY), kBack);
    EXPECT_EQ(canvas.pixel(midX, y1), kBack);
    EXPECT_EQ(canvas.pixel(midX, midY), kBack);
  }
}

TEST_F(CairoCanvasTest, AxisLinesLeaveOutTheEndPoint) {
  CairoCanvas canvas(1080, 760, resources);
  canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
  canvas.drawLine(27, 333, 281, 333, kRed, 1);  // the overview's centre line
  EXPECT_EQ(canvas.pixel(27, 333), kRed);
  EXPECT_EQ(canvas.pixel(280, 333), kRed);
  EXPECT_EQ(canvas.pixel(281, 333), kBack);
  EXPECT_EQ(canvas.pixel(100, 332), kBack);
  EXPECT_EQ(canvas.pixel(100, 334), kBack);
  // Upward: from y 340 to 330 covers 340 down to 331.
  canvas.drawLine(50, 340, 50, 330, kBlue, 1);
  EXPECT_EQ(canvas.pixel(50, 340), kBlue);
  EXPECT_EQ(canvas.pixel(50, 331), kBlue);
  EXPECT_EQ(canvas.pixel(50, 330), kBack);
  // A line to its own start draws nothing (a silent waveform column).
  canvas.drawLine(60, 333, 60, 333, kBlue, 1);
  // This pixel lies on the red centre line drawn first, so even a single blue dot from the empty
  // line would show.
  EXPECT_EQ(canvas.pixel(60, 333), kRed);
}

TEST_F(CairoCanvasTest, SlantedLinesAndCirclesStayInsideTheirBounds) {
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(zoom.percent);
    CairoCanvas canvas(zoom.width, zoom.height, resources);
    canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    const Rect body{342, 138, 376, 172};  // the first knob's body
    canvas.drawCircle(body, kBlue, kRed);
    const int x0 = canvas.deviceX(body.left), x1 = canvas.deviceX(body.right);
    const int y0 = canvas.deviceY(body.top), y1 = canvas.deviceY(body.bottom);
    EXPECT_EQ(canvas.pixel((x0 + x1) / 2, (y0 + y1) / 2), kBlue);
    EXPECT_EQ(canvas.pixel(x0, y0), kBack);          // corners are outside the circle
    EXPECT_EQ(canvas.pixel(x1 - 1, y1 - 1), kBack);
    const Colour edge = canvas.pixel(x0, (y0 + y1) / 2);
    // The red channel tells the outline apart: the blue fill has none and the background only
    // 0x0C, so a value above 0x60 must come from the red outline, even when blended.
    EXPECT_GT((edge >> 16) & 0xFF, 0x60u) << std::hex << edge;  // the outline, antialiased
    // The box is taken before the second circle is drawn, as inkOf scans the whole canvas and
    // would include it.
    const Ink ink = inkOf(canvas, kBack);
    EXPECT_GE(ink.left, x0);
    EXPECT_GE(ink.top, y0);
    EXPECT_LE(ink.right, x1);
    EXPECT_LE(ink.bottom, y1);
    // Pre-drawn circles are kept per size and colours: another pair of
    // colours at the same size draws in its own colours.
    const Rect other{700, 138, 734, 172};
    canvas.drawCircle(other, kRed, kBlue);
    // Both circles span the same design rows, 138 to 172, so y0 and y1 serve for the second one
    // too.
    EXPECT_EQ(canvas.pixel((canvas.deviceX(other.left) + canvas.deviceX(other.right)) / 2, (y0 + y1) / 2), kRed);
    EXPECT_EQ(canvas.pixel((x0 + x1) / 2, (y0 + y1) / 2), kBlue);
  }
}

TEST_F(CairoCanvasTest, LongTextEndsInAnEllipsisOnCodePointBoundaries) {
  CairoCanvas canvas(1080, 760, resources);
  const Rect tile{31, 135, 81, 150};  // a pad tile's sample name
  EXPECT_EQ(canvas.fittedText(tile, "kick", Font::Small), "kick");
  EXPECT_EQ(canvas.fittedText(tile, "", Font::Small), "");

  struct Case {
    const char* text;
    Rect rect;
    Font font;
  };
  const Case cases[] = {
      {"a very long sample name that cannot fit.wav", tile, Font::Small},
      {"\xC3\x84\xC3\x96\xC3\x9C\xE2\x82\xAC\xF0\x9F\xA5\x81 drum loop \xE6\x97\xA5\xE6\x9C\xAC", tile, Font::Small},
      {"CAPTURE PAD -> STEP AND MORE WORDS", Rect{888, 416, 1052, 441}, Font::Label},
      {"QUOR  /  SAMPLER 16  /  WITH A LONGER TITLE", Rect{18, 12, 300, 46}, Font::Title},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string fitted = canvas.fittedText(c.rect, c.text, c.font);
    // Stops the test before size() - 3 could wrap round and make substr throw.
    ASSERT_GE(fitted.size(), 3u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_EQ(std::string(c.text).substr(0, kept.size()), kept);
    // A sequence cut in the middle would not survive the trip through UTF-16 unchanged, so
    // equality shows that the cut falls between code points. The second case, with characters of
    // two, three and four bytes, is the one that exercises this.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(kept).c_str(), std::string::npos), kept) << "cut inside a code point";
    EXPECT_FALSE(kept.empty());
  }
  // A rectangle too narrow for anything keeps only the ellipsis.
  EXPECT_EQ(canvas.fittedText(Rect{0, 0, 3, 15}, "kick", Font::Small), "...");
}

TEST_F(CairoCanvasTest, MalformedUtf8IsShownAsReplacementAndDrawingGoesOn) {
  CairoCanvas canvas(1080, 760, resources);
  canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
  // The literals are split before the c because a hex escape would otherwise take it in as another
  // digit.
  EXPECT_EQ(canvas.fittedText({0, 0, 500, 20}, "ab\xFF" "c", Font::Small), "ab\xEF\xBF\xBD" "c");
  canvas.drawText({10, 10, 200, 30}, "bad \xC3 byte \xFF", kRed, Font::Small, TextAlign::Left);
  // An error in a cairo context sticks and turns later drawing into nothing, so both ok() and the
  // fill that follows have to work after the bad bytes.
  EXPECT_TRUE(canvas.ok());
  canvas.fillRect({300, 300, 310, 310}, kBlue);
  EXPECT_EQ(canvas.pixel(305, 305), kBlue);
}

TEST_F(CairoCanvasTest, TextIsClippedCentredAndScaled) {
  int capHeight100 = 0;
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(zoom.percent);
    CairoCanvas canvas(zoom.width, zoom.height, resources);
    canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    const Rect r{100, 100, 300, 130};
    // Capital H has no descender and a flat top and bottom, so the height of the ink is the cap
    // height.
    canvas.drawText(r, "HHHH", kRed, Font::Label, TextAlign::Centre);
    const Ink ink = inkOf(canvas, kBack);
    ASSERT_TRUE(ink.any());
    const int x0 = canvas.deviceX(r.left), x1 = canvas.deviceX(r.right);
    const int y0 = canvas.deviceY(r.top), y1 = canvas.deviceY(r.bottom);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, (x0 + x1) / 2.0, 2.0);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (y0 + y1) / 2.0, 2.0 + zoom.percent / 100.0);
    const int capHeight = ink.bottom - ink.top;
    if (zoom.percent == 100) capHeight100 = capHeight;
    // The 60 and 80 % passes run before the reference is known and skip the comparison. From 100 %
    // on it applies: a cap height of 10 at 100 % would call for 15 at 150 %, within 1.5 pixels.
    if (capHeight100 > 0) {
      EXPECT_NEAR(capHeight, capHeight100 * zoom.percent / 100.0, 1.5);
    }

    // Left-aligned text that overflows stays inside its rectangle.
    CairoCanvas clip(zoom.width, zoom.height, resources);
    clip.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    const Rect small{31, 135, 81, 150};
    clip.drawText(small, "WWWWWWWWWWWWWWWWWWWWWWWW", kRed, Font::Small, TextAlign::Left);
    const Ink clipped = inkOf(clip, kBack);
    ASSERT_TRUE(clipped.any());
    EXPECT_GE(clipped.left, clip.deviceX(small.left));
    // Overflowing text has to start at the left edge; two pixels are allowed for the side bearing
    // of the first glyph and for antialiasing.
    EXPECT_LE(clipped.left, clip.deviceX(small.left) + 2);
    EXPECT_LE(clipped.right, clip.deviceX(small.right));
    EXPECT_GE(clipped.top, clip.deviceY(small.top));
    EXPECT_LE(clipped.bottom, clip.deviceY(small.bottom));
  }
}

TEST_F(CairoCanvasTest, TextStretchesWithAWindowOutOfProportion) {
  // A host may size the view 1080 x 1140: the design space, text included,
  // is stretched only vertically.
  auto inkOfText = [&](int width, int height) {
    CairoCanvas canvas(width, height, resources);
    canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    canvas.drawText({100, 100, 400, 130}, "HHHHHHHH", kRed, Font::Label, TextAlign::Left);
    return inkOf(canvas, kBack);
  };
  const Ink normal = inkOfText(1080, 760), tall = inkOfText(1080, 1140);
  ASSERT_TRUE(normal.any() && tall.any());
  EXPECT_NEAR(tall.right - tall.left, normal.right - normal.left, 2);
  // Only the height grows, by 1140 / 760 = 1.5, while the width in pixels is the same in both
  // canvases.
  EXPECT_NEAR(tall.bottom - tall.top, 1.5 * (normal.bottom - normal.top), 1.5);
}

TEST_F(CairoCanvasTest, WritesPngAndReportsAFailedWrite) {
  CairoCanvas canvas(864, 608, resources);
  canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
  canvas.fillRect({100, 100, 200, 200}, kRed);
  char dir[] = "/tmp/quor_canvas_XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so dir must be a writable array, and it
  // holds the real path afterwards.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out.png";
  std::string error;
  ASSERT_TRUE(canvas.writePng(path.c_str(), &error)) << error;
  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), 864);
  EXPECT_EQ(cairo_image_surface_get_height(back), 608);
  CairoCanvas reread(back, 864, 608, resources);
  // At 80 % the red square from 100 to 200 units covers pixels 80 to 159, so pixel (100, 100) is
  // inside it.
  EXPECT_EQ(reread.pixel(100, 100), kRed);
  EXPECT_EQ(reread.pixel(0, 0), kBack);
  cairo_surface_destroy(back);
  std::remove(path.c_str());
  rmdir(dir);

  // The folder was removed just above, so no part of this path below /tmp exists and opening the
  // file must fail.
  EXPECT_FALSE(canvas.writePng((std::string(dir) + "/missing/folder/out.png").c_str(), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(CairoCanvasTest, DrawsIntoTheCallersSurface) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1350, 950);
  {
    CairoCanvas canvas(target, 1350, 950, resources);
    ASSERT_TRUE(canvas.ok());
    canvas.fillRect({0, 0, kDesignWidth, kDesignHeight}, kBack);
    canvas.fillRect({540, 380, 1080, 760}, kRed);
  }
  // The canvas is gone; the caller's surface keeps the picture.
  cairo_surface_flush(target);
  const unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  auto at = [&](int x, int y) {
    // An ARGB32 pixel is one 32-bit word with alpha in its top byte; the mask leaves the colour
    // alone. Rows are stride bytes apart, so y is applied before the cast.
    return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFFu;
  };
  EXPECT_EQ(at(675, 475), kRed);  // 540 x 1.25, 380 x 1.25
  EXPECT_EQ(at(674, 474), kBack);
  EXPECT_EQ(at(1349, 949), kRed);
  cairo_surface_destroy(target);

  CairoCanvas none(nullptr, 100, 100, resources);
  // Without a surface the canvas reports itself unusable, drawing calls do nothing and writePng
  // returns false.
  EXPECT_FALSE(none.ok());
  none.fillRect({0, 0, 10, 10}, kRed);  // ignored, no crash
  EXPECT_FALSE(none.writePng("/tmp/never.png"));
}

}  // namespace
}  // namespace quor
