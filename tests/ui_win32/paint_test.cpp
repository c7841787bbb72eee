// The editor painted by GDI: into a memory bitmap at 100 % and 80 %, and
// through the window's own WM_PAINT into the attached window; pixels of
// known places are checked against the palette. The memory pictures are
// also written as PNG files beside the raster canvas's snapshot (out/), so
// the two renderings can be compared by eye.
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/layout.h"
#include "support/png_file.h"
#include "window_fixture.h"

namespace quor::testing {
namespace {

// A point in design units and the colour the editor must show there.
struct Expected {
  const char* what;
  double x;
  double y;
  Colour colour;
};

// Places whose colour the scene below fixes. Each point lies in the middle
// of a region at least four units wide, so it stays inside at every zoom.
const Expected kPlaces[] = {
    {"background above the panels", 8, 70, kColorBackground},
    {"pads panel between tiles", 21, 200, kColorPanel},
    {"knob panel", 306, 300, kColorPanel},
    {"unselected pad 1", 28.5, 152, kColorControl},
    {"selected pad 3", 158.5, 152, kColorPadSelected},
    {"flash strip of pad 6", 120, 162.6, kColorAccent},
    {"no flash on pad 7", 185, 162.6, kColorControl},
    {"step 1 on", 29, 474.5, kColorStepOn},
    {"step 2 off", 93, 474.5, kColorControl},
    {"step 17 beyond the length 16", 29, 504.5, kColorBackground},
    {"lock marker of step 2", 140, 465, kColorLock},
    {"left meter level", 850, 624.5, kColorAccent},
    {"left meter trough beyond 0.5", 1000, 624.5, kColorBackground},
    {"right meter clipped at full length", 1049, 632.5, kColorAccent},
    {"sequencer panel", 20, 590, kColorPanel},
};

class Paint : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    view->selectedPad = 2;  // pad 3
    view->selectedStep = 4;
    const int pad = view->selectedPad;
    engine->pattern.cells[pad][0].on.store(1);
    engine->pattern.cells[pad][1].lockMask.store(1u << 3);
    engine->params[pad * 28 + 27].store(15.0f / 63.0f);  // "Pattern length" 16 of 1..64
    engine->padFlash[5].store(5);
    engine->peakLeft.store(0.5f);
    engine->peakRight.store(1.7f);
  }

  void setSize(int width, int height) {
    vst3::ViewRect size{0, 0, width, height};
    ASSERT_EQ(plugView->onSize(&size), vst3::kResultOk);
  }

  // Pixel coordinates of a design point at the view's size.
  int px(double x) const { return static_cast<int>(std::floor(x * view->width / kDesignWidth)); }
  int py(double y) const { return static_cast<int>(std::floor(y * view->height / kDesignHeight)); }

  template <typename PixelAt>
  void expectPlaces(PixelAt pixelAt) {
    for (const Expected& place : kPlaces) {
      const Colour got = pixelAt(px(place.x), py(place.y));
      EXPECT_EQ(got, place.colour) << place.what << " at (" << place.x << ", " << place.y << ") -> pixel ("
                                   << px(place.x) << ", " << py(place.y) << ") of " << view->width << " x "
                                   << view->height << std::hex << ": got 0x" << got << ", want 0x" << place.colour;
    }
  }

  // Paints into a memory bitmap, checks the places and keeps the picture.
  void paintIntoMemory(const char* pngName) {
    GdiBitmap bitmap(view->width, view->height);
    ASSERT_TRUE(bitmap.valid());
    EditorFonts fonts = createEditorFonts();
    paintEditor(*view, bitmap.dc(), fonts);
    deleteEditorFonts(fonts);
    EXPECT_EQ(win32::GetMapMode(bitmap.dc()), win32::MM_TEXT);
    EXPECT_EQ(engine->audioInUse.load(), 0);
    expectPlaces([&](int x, int y) { return bitmap.pixel(x, y); });
    // The header texts leave ink where they stand, in their colours.
    EXPECT_TRUE(hasInk(bitmap, {18, 12, 428, 46}, kColorAccent)) << "title";
    EXPECT_TRUE(hasInk(bitmap, {18, 739, 1063, 756}, kColorTextDim)) << "status line";

    const std::filesystem::path out = std::filesystem::path(QUOR_SOURCE_DIR) / "out";
    std::error_code ignored;
    std::filesystem::create_directories(out, ignored);
    const std::vector<std::uint8_t> rgb = bitmap.rgb();
    EXPECT_TRUE(png::writeRgb((out / pngName).string(), rgb.data(), bitmap.width(), bitmap.height()));
  }

  // True when some pixel inside the design rectangle has exactly the colour.
  bool hasInk(const GdiBitmap& bitmap, Rect r, Colour colour) const {
    for (int y = py(r.top); y < py(r.bottom); ++y)
      for (int x = px(r.left); x < px(r.right); ++x)
        if (bitmap.pixel(x, y) == colour) return true;
    return false;
  }
};

TEST_F(Paint, MemoryBitmapAt100Percent) { paintIntoMemory("editor-gdi-100.png"); }

TEST_F(Paint, MemoryBitmapAt80Percent) {
  setSize(864, 608);
  paintIntoMemory("editor-gdi-80.png");
}

TEST_F(Paint, TheWindowPaintsItselfThroughItsBackBuffer) {
  setSize(864, 608);
  attach();
  win32::InvalidateRect(hwnd(), nullptr, 0);
  win32::UpdateWindow(hwnd());
  win32::RECT pending{};
  EXPECT_FALSE(win32::GetUpdateRect(hwnd(), &pending, 0)) << "WM_PAINT validated the window";
  win32::HDC dc = win32::GetDC(hwnd());
  ASSERT_NE(dc, nullptr);
  expectPlaces([&](int x, int y) {
    const win32::COLORREF c = win32::GetPixel(dc, x, y);
    return static_cast<Colour>(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
  });
  win32::ReleaseDC(hwnd(), dc);
  EXPECT_EQ(engine->audioInUse.load(), 0);
}

TEST_F(Paint, TheWindowIgnoresEraseRequests) {
  attach();
  EXPECT_EQ(win32::SendMessageW(hwnd(), win32::WM_ERASEBKGND, 0, 0), 1);
}

}  // namespace
}  // namespace quor::testing
