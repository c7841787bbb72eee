// What the editor draws with. Painting, widgets and hit tests work in one
// design space of 1080 x 760 units (x to the right, y down); a Canvas maps it
// onto the window's pixels, so the same calls draw at every zoom. Backends:
// the recording canvas (tests), the cairo raster canvas (Linux, PNG files,
// the X11 window) and the GDI canvas (the Windows window).
//
// A canvas is made for one paint pass and used on the thread that paints
// ([ui-thread]); nothing drawn is cached between passes.
#pragma once
#include <cstdint>
#include <string_view>

namespace quor {

inline constexpr int kDesignWidth = 1080;
inline constexpr int kDesignHeight = 760;

// A rectangle in design units; right and bottom are exclusive.
struct Rect {
  int left;
  int top;
  int right;
  int bottom;
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// 0xRRGGBB.
using Colour = std::uint32_t;
constexpr Colour rgb(int r, int g, int b) {
  return (static_cast<Colour>(r) << 16) | (static_cast<Colour>(g) << 8) | static_cast<Colour>(b);
}

// The editor's three faces: small 11 units normal, label 12 semibold, title
// 26 semibold ("Segoe UI", or the closest sans-serif a platform has).
enum class Font { Small, Label, Title };

enum class TextAlign { Left, Centre };

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Fills the rectangle with a solid colour.
  virtual void fillRect(Rect r, Colour colour) = 0;
  // Frames the rectangle with a border one unit wide, inside its edges.
  virtual void frameRect(Rect r, Colour colour) = 0;
  // A solid line of the given width in units from (x1, y1) toward (x2, y2);
  // the end point itself is left out.
  virtual void drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) = 0;
  // A circle (ellipse) inscribed in the rectangle, filled and outlined one
  // unit wide.
  virtual void drawCircle(Rect bounds, Colour fill, Colour outline) = 0;
  // One line of UTF-8 text in the rectangle, vertically centred, left-aligned
  // or centred; text that does not fit ends in an ellipsis.
  virtual void drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) = 0;
};

}  // namespace quor
