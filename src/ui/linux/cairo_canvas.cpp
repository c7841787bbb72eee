/*
 * Draws the editor with cairo, mapping design units to pixels so that one layout serves any window
 * size. CairoResources holds font faces, fallback fonts and a small cache of circle sprites, and
 * can be shared by canvases; it must outlive them, since a canvas keeps a plain pointer. Each
 * CairoCanvas holds its surface, context and fonts scaled to its own size. Text passes through
 * fit, which shortens it, and shape, which splits it into runs by face, before drawText places the
 * glyphs. paintViewDamage drives a repaint, one clipped rectangle at a time.
 */
#include "ui/linux/cairo_canvas.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>
#include <utility>
#include <vector>

#include "editor/damage.h"
#include "editor/editor_view.h"
#include "platform/text.h"

namespace quor {

namespace {

constexpr const char* kEllipsis = "...";

// The enum's value indexes the faces, families and fallbacks, which the CairoResources constructor
// fills for 0 to 2; another font needs that loop and those arrays to grow.
int fontIndex(Font font) { return static_cast<int>(font); }

// Colours are 0xRRGGBB and cairo wants 0 to 1 per channel: 0xFF8000 becomes 1.0, 0.502, 0.0.
void setSource(cairo_t* cr, Colour colour) {
  cairo_set_source_rgb(cr, static_cast<double>((colour >> 16) & 0xFF) / 255.0,
                       static_cast<double>((colour >> 8) & 0xFF) / 255.0, static_cast<double>(colour & 0xFF) / 255.0);
}

// A pattern can carry several family names, for example in different languages, so each is
// compared, ignoring case.
bool hasFamily(FcPattern* pattern, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
  }
  return false;
}

FcPattern* fontRequest(const char* family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Fontconfig expects both substitutions before a match or sort: the first applies the user's
  // configuration, the second fills in values still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

cairo_font_face_t* faceOf(FcPattern* resolved) {
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(resolved);
  // Cairo reports failure through an error object, not null, so the status decides, and the failed
  // object is still released.
  if (cairo_font_face_status(face) == CAIRO_STATUS_SUCCESS) return face;
  cairo_font_face_destroy(face);
  return nullptr;
}

// The face fontconfig picks for family and weight, with the characters it
// has (`charset`, the caller's reference), or null when fontconfig would
// substitute another family (it always answers with something; only the
// last resort may be any family).
cairo_font_face_t* matchFace(const char* family, int weight, bool anyFamily, std::string& resolved,
                             FcCharSet*& charset) {
  FcPattern* pattern = fontRequest(family, weight);
  if (!pattern) return nullptr;
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  cairo_font_face_t* face = nullptr;
  if (anyFamily || hasFamily(match, family)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
      resolved = reinterpret_cast<const char*>(name);
    }
    face = faceOf(match);
    FcCharSet* has = nullptr;
    // The set found in the pattern belongs to the pattern, which is destroyed below; FcCharSetCopy
    // takes a reference that outlives it. It is taken only when the face was made, so a null
    // charset also means no face from fontconfig.
    if (face && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch) charset = FcCharSetCopy(has);
  }
  FcPatternDestroy(match);
  return face;
}

// Fill-style rounding of a design coordinate onto `pixels` pixels spanning
// `units` design units, as GDI maps window to viewport coordinates.
int mapCoordinate(int v, int pixels, int units) {
  // Adding half a unit before the division rounds to nearest, with halves going up: v = 1 on 150
  // pixels over 100 units is 400 / 200 = 2, and v = -1 is -200 / 200 = -1. The 64-bit product
  // cannot overflow for int inputs.
  const std::int64_t num = 2 * static_cast<std::int64_t>(v) * pixels + units;
  const std::int64_t den = 2 * static_cast<std::int64_t>(units);
  std::int64_t q = num / den;
  // C++ division truncates towards zero: v = -2 on 120 pixels over 100 units gives -380 / 200 =
  // -1, and the step down makes it -2, the nearest pixel to -2.4.
  if (num % den != 0 && num < 0) --q;  // floor for negative coordinates
  return static_cast<int>(q);
}

// Decodes the code point of valid UTF-8 at text[i] and advances i.
char32_t decode(const std::string& text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  // The lead byte tells how many continuation bytes follow, each adding six bits: E2 82 AC starts
  // with 2, becomes 130, then 0x20AC. The size check in the loop keeps a cut-off sequence from
  // reading past the end.
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t c = more == 3 ? lead & 0x07u : more == 2 ? lead & 0x0Fu : more == 1 ? lead & 0x1Fu : lead;
  for (; more > 0 && i < text.size(); --more) c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
  return c;
}

// Byte offsets just past each code point of valid UTF-8.
std::vector<std::size_t> codePointEnds(const std::string& text) {
  std::vector<std::size_t> ends;
  // A code point ends where the next byte is not a continuation byte (10xxxxxx) or the text stops:
  // bytes 61 C3 A9 give the ends 1 and 3.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (i + 1 == text.size() || (next & 0xC0) != 0x80) ends.push_back(i + 1);
  }
  return ends;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources

// The characters of the main face and the system's sans-serif fonts in
// fontconfig's order of preference, whose faces are made when a character
// first needs them.
struct CairoResources::Fallbacks {
  FcCharSet* primary = nullptr;
  FcPattern* request = nullptr;
  FcFontSet* sorted = nullptr;
  // Parallel to sorted->fonts, one entry per font; null until that font is first needed, and owned
  // here once made.
  std::vector<cairo_font_face_t*> faces;

  ~Fallbacks() {
    for (cairo_font_face_t* face : faces) {
      if (face) cairo_font_face_destroy(face);
    }
    if (sorted) FcFontSetDestroy(sorted);
    if (request) FcPatternDestroy(request);
    if (primary) FcCharSetDestroy(primary);
  }

  // The first font in preference order that has the character decides, so an uncommon character
  // does not cause faces to be made for fonts that lack it. A null result makes faceFor use the
  // main face.
  cairo_font_face_t* find(char32_t c) {
    if (!sorted) return nullptr;
    for (int j = 0; j < sorted->nfont; ++j) {
      FcCharSet* has = nullptr;
      if (FcPatternGetCharSet(sorted->fonts[j], FC_CHARSET, 0, &has) != FcResultMatch ||
          !FcCharSetHasChar(has, c)) {
        continue;
      }
      auto& face = faces[static_cast<std::size_t>(j)];
      if (!face) {
        // Patterns from FcFontSort are not complete for rendering; FcFontRenderPrepare merges in
        // the request's settings, which is why request is kept as long as sorted.
        FcPattern* prepared = FcFontRenderPrepare(nullptr, request, sorted->fonts[j]);
        if (!prepared) return nullptr;
        face = faceOf(prepared);
        FcPatternDestroy(prepared);
      }
      return face;
    }
    return nullptr;
  }
};

// For each font the named families are tried in order and must really be installed; then any
// sans-serif font is taken, and last cairo's toy face, so faces_ is filled even when fontconfig
// finds nothing. In the toy case primary stays null, and faceFor then gives the main face for each
// character.
CairoResources::CairoResources() {
  static constexpr const char* kFamilies[] = {"Segoe UI", "Open Sans"};
  for (int i = 0; i < 3; ++i) {
    const int weight = i == fontIndex(Font::Small) ? FC_WEIGHT_REGULAR : FC_WEIGHT_SEMIBOLD;
    fallbacks_[i] = std::make_unique<Fallbacks>();
    Fallbacks& fallbacks = *fallbacks_[i];
    for (const char* family : kFamilies) {
      faces_[i] = matchFace(family, weight, false, families_[i], fallbacks.primary);
      if (faces_[i]) break;
    }
    if (!faces_[i]) faces_[i] = matchFace("sans-serif", weight, true, families_[i], fallbacks.primary);
    fallbacks.request = fontRequest("sans-serif", weight);
    if (fallbacks.request) {
      FcResult result = FcResultNoMatch;
      // FcTrue trims fonts that add no characters beyond those ahead of them, which keeps the list
      // that find walks short.
      fallbacks.sorted = FcFontSort(nullptr, fallbacks.request, FcTrue, nullptr, &result);
      if (fallbacks.sorted) fallbacks.faces.assign(static_cast<std::size_t>(fallbacks.sorted->nfont), nullptr);
    }
    if (!faces_[i]) {
      faces_[i] = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                             weight > FC_WEIGHT_MEDIUM ? CAIRO_FONT_WEIGHT_BOLD
                                                                       : CAIRO_FONT_WEIGHT_NORMAL);
      families_[i] = "sans-serif";
    }
  }
}

CairoResources::~CairoResources() {
  for (const Sprite& sprite : sprites_) cairo_surface_destroy(sprite.surface);
  for (cairo_font_face_t* face : faces_) cairo_font_face_destroy(face);
}

cairo_font_face_t* CairoResources::face(Font font) const { return faces_[fontIndex(font)]; }

const std::string& CairoResources::family(Font font) const { return families_[fontIndex(font)]; }

// Picks the face for one character, not for a whole text, so a single missing character does not
// change the look of the rest. With no fallback the main face is used and shows its own
// missing-glyph mark.
cairo_font_face_t* CairoResources::faceFor(Font font, char32_t c) {
  Fallbacks& fallbacks = *fallbacks_[fontIndex(font)];
  if (!fallbacks.primary || FcCharSetHasChar(fallbacks.primary, c)) return face(font);
  cairo_font_face_t* other = fallbacks.find(c);
  return other ? other : face(font);
}

int CairoResources::designSize(Font font) {
  switch (font) {
    case Font::Small: return 11;
    case Font::Label: return 12;
    case Font::Title: return 26;
  }
  return 11;
}

// Returns a cached circle or draws one, keyed by size, pen and both colours. The cache owns the
// surface: the caller must not destroy it, nor keep it without a reference past the next call,
// which may evict it. Null means the surface could not be made, and that failure is not cached.
cairo_surface_t* CairoResources::circle(int w, int h, int pen, Colour fill, Colour outline) {
  for (const Sprite& sprite : sprites_) {
    if (sprite.w == w && sprite.h == h && sprite.pen == pen && sprite.fill == fill && sprite.outline == outline) {
      return sprite.surface;
    }
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  // The outline lies inside the bounds, like a GDI ellipse's.
  const double rx = std::max(w / 2.0 - pen / 2.0, 0.5);
  // The radius stops half a pen short of the edge, since a stroke spreads to both sides: width 20
  // with pen 2 gives radius 9, inked from 8 to 10. The floor of 0.5 keeps the scale from reaching
  // zero, which would put the context into an error state.
  const double ry = std::max(h / 2.0 - pen / 2.0, 0.5);
  cairo_translate(cr, w / 2.0, h / 2.0);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * M_PI);
  // The path is already fixed in pixels; dropping the scale before the stroke keeps the pen
  // equally wide all round, also when w and h differ.
  cairo_identity_matrix(cr);
  setSource(cr, fill);
  cairo_fill_preserve(cr);
  setSource(cr, outline);
  cairo_set_line_width(cr, pen);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Zoom changes bring new sizes; a handful covers every colour pair and
  // size a window shows.
  constexpr std::size_t kKeep = 8;
  // The entry made first goes, however recently it was used. A context that still has it as its
  // source holds its own reference, so the pixels live on there.
  if (sprites_.size() == kKeep) {
    cairo_surface_destroy(sprites_.front().surface);
    sprites_.erase(sprites_.begin());
  }
  sprites_.push_back({w, h, pen, fill, outline, surface});
  return surface;
}

// ---------------------------------------------------------------------------
// Canvas

CairoCanvas::CairoCanvas(int width, int height, CairoResources* resources) {
  if (width > 0 && height > 0) surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  init(width, height, resources);
}

// Takes its own reference on the target, so the caller keeps and releases its own as before.
CairoCanvas::CairoCanvas(cairo_surface_t* target, int width, int height, CairoResources* resources) {
  if (target && width > 0 && height > 0) surface_ = cairo_surface_reference(target);
  init(width, height, resources);
}

// Shared by both constructors. Any failure returns early and leaves ok() false, which turns the
// drawing calls into no-ops; the destructor copes with whatever was made up to that point.
void CairoCanvas::init(int width, int height, CairoResources* resources) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  resources_ = resources;
  if (!surface_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return;
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return;
  // Without shared resources the canvas makes its own and repeats the whole font search, so code
  // that makes many canvases should pass one set.
  if (!resources_) {
    ownResources_ = std::make_unique<CairoResources>();
    resources_ = ownResources_.get();
  }
  fontOptions_ = cairo_font_options_create();
  cairo_font_options_set_antialias(fontOptions_, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fontOptions_, CAIRO_HINT_STYLE_SLIGHT);
  // Rounds font metrics such as advances to whole pixels, so the widths measured in shape match
  // the spacing on screen.
  cairo_font_options_set_hint_metrics(fontOptions_, CAIRO_HINT_METRICS_ON);
}

CairoCanvas::~CairoCanvas() {
  // Undoes the cairo_save of a clip still in force, so saves and restores balance before the
  // context goes.
  unclip();
  for (const SizedFont& font : fonts_) cairo_scaled_font_destroy(font.scaled);
  if (fontOptions_) cairo_font_options_destroy(fontOptions_);
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

bool CairoCanvas::ok() const { return cr_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS && resources_; }

bool CairoCanvas::writePng(const char* path, std::string* error) {
  if (!ok()) {
    if (error) *error = "no picture (the canvas could not be created)";
    return false;
  }
  cairo_surface_flush(surface_);
  const cairo_status_t status = cairo_surface_write_to_png(surface_, path);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  if (error) *error = cairo_status_to_string(status);
  return false;
}

// Reads one pixel back as 0xRRGGBB, for image surfaces with 32-bit pixels only. Other surfaces and
// points outside give 0, which cannot be told from black.
Colour CairoCanvas::pixel(int x, int y) {
  if (!surface_ || cairo_surface_get_type(surface_) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  // Pending drawing must reach the memory before it is read directly.
  cairo_surface_flush(surface_);
  const cairo_format_t format = cairo_image_surface_get_format(surface_);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return 0;
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) ||
      y >= cairo_image_surface_get_height(surface_)) {
    return 0;
  }
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // The stride counts bytes and may exceed 4 * width, so the row is found in bytes before the
  // cast.
  const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
  // The top byte is unused in RGB24 and alpha in ARGB32; neither is part of a Colour.
  return row[x] & 0xFFFFFFu;
}

int CairoCanvas::deviceX(int x) const { return mapCoordinate(x, width_, kDesignWidth); }
int CairoCanvas::deviceY(int y) const { return mapCoordinate(y, height_, kDesignHeight); }

// A thickness never falls below one pixel, so thin lines survive a small window: 1 unit at 40
// pixels per 100 units rounds to 0 and is raised to 1.
int CairoCanvas::bandX(int units) const { return std::max(1, mapCoordinate(units, width_, kDesignWidth)); }
int CairoCanvas::bandY(int units) const { return std::max(1, mapCoordinate(units, height_, kDesignHeight)); }

void CairoCanvas::setColour(Colour colour) { setSource(cr_, colour); }

// Replaces the current clip instead of narrowing it: the old one is undone first, so at most one
// cairo_save is outstanding. An empty rectangle leaves the path empty, and cairo then clips
// everything away.
void CairoCanvas::clip(Rect r) {
  if (!ok()) return;
  unclip();
  cairo_save(cr_);
  // fillDevice only appends to the current path, so leftovers from earlier calls would widen the
  // clip.
  cairo_new_path(cr_);
  fillDevice(deviceX(r.left), deviceY(r.top), deviceX(r.right), deviceY(r.bottom));
  cairo_clip(cr_);
  clipped_ = true;
}

void CairoCanvas::unclip() {
  if (!clipped_) return;
  cairo_restore(cr_);
  clipped_ = false;
}

// Adds a pixel rectangle to the path without painting it; the caller fills or clips. Empty and
// inverted rectangles add nothing, which frameRect relies on for its sides.
void CairoCanvas::fillDevice(int x0, int y0, int x1, int y1) {
  if (x1 <= x0 || y1 <= y0) return;
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
}

void CairoCanvas::fillRect(Rect r, Colour colour) {
  if (!ok()) return;
  // Edges already lie on whole pixels. Neighbouring rectangles map their shared coordinate to the
  // same pixel, so they meet without gap or overlap.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  setColour(colour);
  fillDevice(deviceX(r.left), deviceY(r.top), deviceX(r.right), deviceY(r.bottom));
  cairo_fill(cr_);
}

void CairoCanvas::frameRect(Rect r, Colour colour) {
  if (!ok()) return;
  const int x0 = deviceX(r.left), y0 = deviceY(r.top), x1 = deviceX(r.right), y1 = deviceY(r.bottom);
  if (x1 <= x0 || y1 <= y0) return;
  // The border is never thicker than the rectangle itself, so a tiny frame stays inside its
  // bounds.
  const int tx = std::min(bandX(1), x1 - x0), ty = std::min(bandY(1), y1 - y0);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  setColour(colour);
  fillDevice(x0, y0, x1, y0 + ty);                               // top
  // The max keeps the bottom band off the top one: at height 3 and thickness 2 the top takes rows
  // 0 and 1, the bottom only row 2, and the sides come out inverted and vanish.
  fillDevice(x0, std::max(y1 - ty, y0 + ty), x1, y1);            // bottom
  fillDevice(x0, y0 + ty, x0 + tx, y1 - ty);                     // left
  fillDevice(std::max(x1 - tx, x0 + tx), y0 + ty, x1, y1 - ty);  // right
  cairo_fill(cr_);
}

void CairoCanvas::drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) {
  if (!ok() || (x1 == x2 && y1 == y2)) return;
  width = std::max(width, 1);
  setColour(colour);
  if (x1 == x2 || y1 == y2) {
    // A band of whole pixels: the design cells from the start up to, not
    // including, the end point, `width` units across.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    if (x1 == x2) {
      // Drawn backwards, the start cell still counts and the end does not: from 5 to 2 gives top 3
      // and bottom 6, the cells 5, 4 and 3.
      const int top = y1 < y2 ? y1 : y2 + 1, bottom = y1 < y2 ? y2 : y1 + 1;
      // Centres the band on the line's pixel: 3 pixels start one before it, while 2 pixels start
      // on it and spread to the right.
      const int band = bandX(width), x = deviceX(x1) - (band - 1) / 2;
      fillDevice(x, deviceY(top), x + band, deviceY(bottom));
    } else {
      const int left = x1 < x2 ? x1 : x2 + 1, right = x1 < x2 ? x2 : x1 + 1;
      const int band = bandY(width), y = deviceY(y1) - (band - 1) / 2;
      fillDevice(deviceX(left), y, deviceX(right), y + band);
    }
    cairo_fill(cr_);
    return;
  }
  // Slanted lines use the unrounded scale and antialiasing, since snapping their ends to pixels
  // would change the slope.
  const double sx = static_cast<double>(width_) / kDesignWidth;
  const double sy = static_cast<double>(height_) / kDesignHeight;
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_width(cr_, bandX(width));
  // Wide GDI pens end round; a one-pixel pen has no caps to speak of.
  cairo_set_line_cap(cr_, width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr_, x1 * sx, y1 * sy);
  cairo_line_to(cr_, x2 * sx, y2 * sy);
  cairo_stroke(cr_);
}

void CairoCanvas::drawCircle(Rect bounds, Colour fill, Colour outline) {
  if (!ok()) return;
  const int x0 = deviceX(bounds.left), y0 = deviceY(bounds.top);
  const int x1 = deviceX(bounds.right), y1 = deviceY(bounds.bottom);
  if (x1 <= x0 || y1 <= y0) return;
  // The sprite has exactly the size of the target rectangle, so it is copied pixel for pixel, with
  // no scaling. Its smooth edge is already in its alpha, and antialiasing stays off for the copy.
  cairo_surface_t* sprite = resources_->circle(x1 - x0, y1 - y0, bandX(1), fill, outline);
  if (!sprite) return;
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_surface(cr_, sprite, x0, y0);
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  cairo_fill(cr_);
}

// Cached per canvas, since the size depends on the canvas's pixels, and keyed by face as well as
// font, because fallback faces share a design size. The canvas owns the result; null means cairo
// refused, and the next call tries again.
cairo_scaled_font_t* CairoCanvas::scaledFont(cairo_font_face_t* face, Font font) {
  for (const SizedFont& sized : fonts_) {
    if (sized.face == face && sized.font == font) return sized.scaled;
  }
  // The font stretches with the design space: heights by the vertical
  // factor, widths by the horizontal one (the same at every zoom the editor
  // offers; a window sized out of proportion gets a stretched font, so text
  // still fits where the layout puts it).
  const double size = CairoResources::designSize(font);
  cairo_matrix_t fontMatrix, identity;
  // A 12-unit font on a canvas twice the design width and height becomes 24 pixels both ways; at
  // twice the width only, it is 24 wide and 12 high.
  cairo_matrix_init_scale(&fontMatrix, size * width_ / kDesignWidth, size * height_ / kDesignHeight);
  cairo_matrix_init_identity(&identity);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix, &identity, fontOptions_);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(scaled);
    return nullptr;
  }
  fonts_.push_back({face, font, scaled});
  return scaled;
}

// Lays the text out from x = 0 on a baseline of y = 0; drawText moves the glyphs into place later.
// Consecutive characters with the same face form one run, stored as its first glyph index and
// scaled font, so a Latin text with one fallback character in the middle has three runs. On
// failure out may hold only part of the text.
bool CairoCanvas::shape(const std::string& text, Font font, Shaped& out) {
  out.glyphs.clear();
  out.runs.clear();
  out.width = 0.0;
  std::size_t runStart = 0;
  cairo_font_face_t* runFace = nullptr;
  auto flush = [&](std::size_t end) {
    // Also covers the first character: runFace is still null then, and nothing has been collected.
    if (end == runStart) return true;
    cairo_scaled_font_t* scaled = scaledFont(runFace, font);
    if (!scaled) return false;
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t status =
        cairo_scaled_font_text_to_glyphs(scaled, out.width, 0.0, text.data() + runStart,
                                         static_cast<int>(end - runStart), &glyphs, &count, nullptr, nullptr, nullptr);
    if (status != CAIRO_STATUS_SUCCESS) return false;
    if (count > 0) {
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(scaled, glyphs, count, &extents);
      out.runs.emplace_back(out.glyphs.size(), scaled);
      out.glyphs.insert(out.glyphs.end(), glyphs, glyphs + count);
      out.width += extents.x_advance;
    }
    cairo_glyph_free(glyphs);
    return true;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    // decode moves i past the character, so start, saved before it, is where a new run has to
    // begin.
    cairo_font_face_t* face = resources_->faceFor(font, decode(text, i));
    if (face != runFace) {
      if (!flush(start)) return false;
      runFace = face;
      runStart = start;
    }
  }
  return flush(text.size());
}

bool CairoCanvas::fit(Rect r, std::string_view utf8, Font font, std::string& text, Shaped& shaped) {
  // Malformed input becomes U+FFFD exactly as the Windows canvas shows it
  // (and cairo refuses malformed UTF-8); plain ASCII needs no round trip.
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c > 0 && c < 0x7F; });
  text = ascii ? std::string(utf8) : utf16ToUtf8(utf8ToUtf16(utf8).c_str(), std::string::npos);
  if (!ok() || text.empty() || !shape(text, font, shaped)) return false;
  const double room = deviceX(r.right) - deviceX(r.left);
  if (shaped.width <= room) return true;
  // The longest start of whole code points that fits with the ellipsis;
  // widths grow with the length, so a binary search finds it.
  const std::vector<std::size_t> ends = codePointEnds(text);
  // The whole text is known not to fit, so at least one code point must go.
  std::size_t lo = 0, hi = ends.size() - 1;  // starts of lo code points fit
  std::string candidate;
  while (lo < hi) {
    // Rounding up guarantees progress: with lo = 3 and hi = 4, mid is 4, while rounding down would
    // give 3 and repeat forever once 3 fits.
    const std::size_t mid = (lo + hi + 1) / 2;
    candidate.assign(text, 0, ends[mid - 1]);
    candidate += kEllipsis;
    if (shape(candidate, font, shaped) && shaped.width <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // When not even one character fits, only the ellipsis remains, and it may be wider than the
  // room; drawText's clip cuts it off.
  text.assign(text, 0, lo == 0 ? 0 : ends[lo - 1]);
  text += kEllipsis;
  // The last candidate tried may have been one that did not fit, so shaped is rebuilt for the text
  // finally chosen.
  return shape(text, font, shaped);
}

std::string CairoCanvas::fittedText(Rect r, std::string_view utf8, Font font) {
  std::string text;
  Shaped shaped;
  // The result is ignored on purpose: text is set before anything can fail, so without a usable
  // canvas the caller gets the full, unshortened text.
  fit(r, utf8, font, text, shaped);
  return text;
}

void CairoCanvas::drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) {
  if (!ok()) return;
  const int x0 = deviceX(r.left), y0 = deviceY(r.top), x1 = deviceX(r.right), y1 = deviceY(r.bottom);
  if (x1 <= x0 || y1 <= y0) return;
  std::string text;
  Shaped shaped;
  if (!fit(r, utf8, font, text, shaped) || shaped.glyphs.empty()) return;
  // The line height comes from the main face even when fallback faces draw some characters, so the
  // baseline does not shift with the content.
  cairo_scaled_font_t* primary = scaledFont(resources_->face(font), font);
  if (!primary) return;
  cairo_font_extents_t metrics;
  cairo_scaled_font_extents(primary, &metrics);
  double x = x0;
  // Rounded down to a whole pixel: from 10 to 110 with a width of 41 the text starts at 39, not
  // 39.5. Any other alignment starts at the left edge.
  if (align == TextAlign::Centre) x = std::floor(x0 + (x1 - x0 - shaped.width) / 2.0);
  // The line's cell (ascent and descent) centred in the rectangle, the
  // baseline on a whole pixel.
  const double cellTop = std::floor(y0 + (y1 - y0 - (metrics.ascent + metrics.descent)) / 2.0);
  const double baseline = cellTop + std::round(metrics.ascent);
  for (cairo_glyph_t& glyph : shaped.glyphs) {
    glyph.x += x;
    glyph.y += baseline;
  }
  // A nested save narrows the clip in force, where clip() would replace it and let text spill out
  // of the damage being painted.
  cairo_save(cr_);
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(cr_);
  setColour(colour);
  for (std::size_t k = 0; k < shaped.runs.size(); ++k) {
    const std::size_t first = shaped.runs[k].first;
    // A run ends where the next begins, and the last one at the end of the glyphs.
    const std::size_t last = k + 1 < shaped.runs.size() ? shaped.runs[k + 1].first : shaped.glyphs.size();
    cairo_set_scaled_font(cr_, shaped.runs[k].second);
    cairo_show_glyphs(cr_, shaped.glyphs.data() + first, static_cast<int>(last - first));
  }
  cairo_restore(cr_);
}

// Repaints what changed and lists the pixel rectangles drawn. The order matters: updateDamage
// comes before the rectangles are read, and commitDamage only after the last is painted. If the
// canvas is unusable or updateDamage returns false, painted stays empty and nothing is committed.
void paintViewDamage(EditorView& view, CairoCanvas& canvas, std::vector<PixelRect>& painted) {
  painted.clear();
  if (!canvas.ok() || !updateDamage(view)) return;
  for (const Rect& r : damageRects(view)) {
    canvas.clip(r);
    paintDamage(view, canvas, r);
    canvas.unclip();
    // The same mapping as in clip, so each listed rectangle covers exactly the pixels that could
    // change; one that maps to no pixels is left out.
    const int x0 = canvas.deviceX(r.left), y0 = canvas.deviceY(r.top);
    const int x1 = canvas.deviceX(r.right), y1 = canvas.deviceY(r.bottom);
    if (x1 > x0 && y1 > y0) painted.push_back(PixelRect{x0, y0, x1 - x0, y1 - y0});
  }
  commitDamage(view);
  // Finishes pending drawing, so the surface can be read or copied outside this context.
  cairo_surface_flush(canvas.surface());
}

}  // namespace quor
