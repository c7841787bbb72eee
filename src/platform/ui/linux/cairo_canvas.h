// The raster canvas on Linux: draws the editor's Canvas calls with cairo into
// an image of its own (PNG files, snapshots, tests) or into a surface the
// caller owns (the X11 window's back buffer).
//
// The design space of 1080 x 760 units is stretched onto the pixel size the
// way a GDI device context in MM_ANISOTROPIC mode stretches it, with the
// factors width / 1080 and height / 760:
// - fills cover the pixels between the rounded images of their edges, so
//   neighbouring fills meet without gaps or seams;
// - frames and axis-aligned lines are pixel-aligned bands one unit wide,
//   scaled and rounded to whole pixels, never thinner than one pixel;
// - slanted lines and circles are antialiased;
// - text is one line in the 11, 12 or 26 unit font scaled by height / 760.
//
// A typical paint:
//   CairoFonts fonts;                         // once, while a window is open
//   CairoCanvas canvas(width, height, &fonts);
//   paintView(view, canvas);
//   canvas.writePng("editor.png");
//
// [ui-thread] Everything here runs on the thread that paints; a canvas is
// made for one paint pass, fonts live as long as their user wants.
#pragma once
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "editor/canvas.h"

namespace quor {

// The editor's three faces, resolved once through fontconfig: "Segoe UI"
// where the system has it, else Open Sans, else fontconfig's sans-serif.
// Small is the regular weight, label and title the semibold one. Characters
// the face lacks (a Japanese sample name, say) are drawn with the first
// sans-serif font of the system that has them, as Windows links fonts.
class CairoFonts {
 public:
  CairoFonts();
  ~CairoFonts();
  CairoFonts(const CairoFonts&) = delete;
  CairoFonts& operator=(const CairoFonts&) = delete;

  // Never null: a face fontconfig could not resolve falls back to cairo's
  // built-in sans-serif.
  cairo_font_face_t* face(Font font) const;
  // The family the face was resolved to, for reports and tests.
  const std::string& family(Font font) const;
  // The face that draws code point c: the font's own face when it has the
  // character (or when no font on the system has it), else a fallback.
  cairo_font_face_t* faceFor(Font font, char32_t c) const;
  // Em height in design units: 11, 12 or 26.
  static int designSize(Font font);

 private:
  struct Fallbacks;
  cairo_font_face_t* faces_[3] = {};
  std::string families_[3];
  std::unique_ptr<Fallbacks> fallbacks_[3];
};

class CairoCanvas final : public Canvas {
 public:
  // A new width x height pixel image (RGB, black until painted). Uses the
  // given fonts, or resolves its own when `fonts` is null.
  CairoCanvas(int width, int height, const CairoFonts* fonts = nullptr);
  // Draws into `target` (the caller keeps it and its ownership); width and
  // height are the pixel size the design space is stretched onto.
  CairoCanvas(cairo_surface_t* target, int width, int height, const CairoFonts* fonts = nullptr);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  // False when cairo could not make the image or the drawing context (out of
  // memory, an unusable target); drawing calls are then ignored.
  bool ok() const;
  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }

  // Writes the picture as a PNG file; false (and a reason in `error` when
  // given) if the canvas is unusable or the file could not be written.
  bool writePng(const char* path, std::string* error = nullptr);
  // The colour of pixel (x, y) of an image canvas (its own image, or a
  // target that is an image surface); 0 outside the image.
  Colour pixel(int x, int y);

  // The pixel a design coordinate maps to (rounded as the fills round).
  int deviceX(int x) const;
  int deviceY(int y) const;

  void fillRect(Rect r, Colour colour) override;
  void frameRect(Rect r, Colour colour) override;
  void drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) override;
  void drawCircle(Rect bounds, Colour fill, Colour outline) override;
  void drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) override;

  // What drawText would draw in r: the text itself, or the longest start of
  // it (whole code points) followed by "..." that fits the rectangle's width.
  // Malformed UTF-8 shows as U+FFFD, as on the Windows canvas.
  std::string fittedText(Rect r, std::string_view utf8, Font font);

 private:
  void init(int width, int height, const CairoFonts* fonts);
  void setColour(Colour colour);
  void setFont(Font font);
  // fittedText, and the width of what it returns in pixels.
  std::string fit(Rect r, std::string_view utf8, Font font, double& width);
  // Width in pixels of valid UTF-8 in `font`, fallback faces included;
  // draws it with its baseline start at (x, y) when `draw` is set.
  double showText(const std::string& text, Font font, bool draw, double x = 0, double y = 0);
  // Whole pixels for a band `units` wide: scaled, rounded, at least one.
  int bandX(int units) const;
  int bandY(int units) const;
  void fillDevice(int x0, int y0, int x1, int y1);

  int width_ = 0;
  int height_ = 0;
  bool ownsSurface_ = false;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<CairoFonts> ownFonts_;
  const CairoFonts* fonts_ = nullptr;
};

}  // namespace quor
