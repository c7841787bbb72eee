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
// - text is one line in the 11, 12 or 26 unit font, stretched with the
//   same two factors.
//
// A window keeps one CairoResources while it is open (fonts resolved once,
// the knob bodies drawn once per size) and makes a canvas per paint:
//   CairoResources resources;                       // when the window opens
//   CairoCanvas canvas(backBuffer, width, height, &resources);  // per paint
//   paintView(view, canvas);
// A snapshot makes its own image instead:
//   CairoCanvas canvas(width, height);  paintView(view, canvas);
//   canvas.writePng("editor.png");
//
// [ui-thread] Everything here runs on the thread that paints; a canvas is
// made for one paint pass, resources live as long as their owner wants.
#pragma once
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/canvas.h"

namespace quor {

struct EditorView;

// What painting keeps between passes. The editor's three faces, resolved
// through fontconfig: "Segoe UI" where the system has it, else Open Sans,
// else fontconfig's sans-serif; small is the regular weight, label and
// title the semibold one. Characters a face lacks (a Japanese sample name,
// say) are drawn with the first sans-serif font of the system that has
// them, as Windows links fonts. And a few pre-drawn circles: antialiasing a
// circle costs far more than copying one, and the 36 knob bodies of a paint
// are all alike.
class CairoResources {
 public:
  CairoResources();
  ~CairoResources();
  CairoResources(const CairoResources&) = delete;
  CairoResources& operator=(const CairoResources&) = delete;

  // Never null: a face fontconfig could not resolve falls back to cairo's
  // built-in sans-serif.
  cairo_font_face_t* face(Font font) const;
  // The family the face was resolved to, for reports and tests.
  const std::string& family(Font font) const;
  // The face that draws code point c: the font's own face when it has the
  // character (or when no font on the system has it), else a fallback.
  cairo_font_face_t* faceFor(Font font, char32_t c);
  // Em height in design units: 11, 12 or 26.
  static int designSize(Font font);

  // A w x h pixel image of a filled circle inscribed in it with an outline
  // `pen` pixels wide inside its edge, transparent around it; null when
  // cairo has no memory for it. Owned here; the last few sizes are kept.
  cairo_surface_t* circle(int w, int h, int pen, Colour fill, Colour outline);

 private:
  struct Fallbacks;
  struct Sprite {
    int w, h, pen;
    Colour fill, outline;
    cairo_surface_t* surface;
  };
  cairo_font_face_t* faces_[3] = {};
  std::string families_[3];
  std::unique_ptr<Fallbacks> fallbacks_[3];
  std::vector<Sprite> sprites_;
};

// The name the X11 window first knew these resources by.
using CairoFonts = CairoResources;

class CairoCanvas final : public Canvas {
 public:
  // A new width x height pixel image (RGB, black until painted). Uses the
  // given resources, or makes its own when `resources` is null.
  CairoCanvas(int width, int height, CairoResources* resources = nullptr);
  // Draws into `target` (the caller keeps it and its ownership); width and
  // height are the pixel size the design space is stretched onto.
  CairoCanvas(cairo_surface_t* target, int width, int height, CairoResources* resources = nullptr);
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

  // Limits drawing to the pixels a fill of the design rectangle covers,
  // until unclip; clips do not nest.
  void clip(Rect r);
  void unclip();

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
  // Glyphs of one line of text from x = 0 on the baseline, in runs that
  // share a face.
  struct Shaped {
    std::vector<cairo_glyph_t> glyphs;
    std::vector<std::pair<std::size_t, cairo_scaled_font_t*>> runs;  // first glyph, font
    double width = 0.0;
  };
  struct SizedFont {
    cairo_font_face_t* face;
    Font font;
    cairo_scaled_font_t* scaled;
  };

  void init(int width, int height, CairoResources* resources);
  void setColour(Colour colour);
  cairo_scaled_font_t* scaledFont(cairo_font_face_t* face, Font font);
  bool shape(const std::string& text, Font font, Shaped& out);
  // The fitted text shaped; false when nothing is to be drawn.
  bool fit(Rect r, std::string_view utf8, Font font, std::string& text, Shaped& shaped);
  // Whole pixels for a band `units` wide: scaled, rounded, at least one.
  int bandX(int units) const;
  int bandY(int units) const;
  void fillDevice(int x0, int y0, int x1, int y1);

  int width_ = 0;
  int height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_options_t* fontOptions_ = nullptr;
  std::unique_ptr<CairoResources> ownResources_;
  CairoResources* resources_ = nullptr;
  std::vector<SizedFont> fonts_;
  bool clipped_ = false;
};

// A rectangle of pixels.
struct PixelRect {
  int x;
  int y;
  int width;
  int height;
};

// [ui-thread] Paints what changed into a canvas over a back buffer that
// keeps the view's last painted frame (or, after forgetShownScene, into
// any buffer): the damage brought up to date (damage.h), each damaged
// rectangle clipped and played back, the damage committed. `painted` gets
// the pixels that changed, for the copy to the screen; empty when nothing
// did. Afterwards the buffer is, pixel for pixel, a full paintView of the
// frame.
void paintViewDamage(EditorView& view, CairoCanvas& canvas, std::vector<PixelRect>& painted);

}  // namespace quor
