// A Canvas that draws nothing and records every call, in design units, with
// its rectangle, colours, font, alignment and text: what tests and the
// benchmark look at. [ui-thread] like every canvas.
#pragma once
#include <string>
#include <vector>

#include "editor/canvas.h"

namespace quor {

struct DrawCall {
  enum class Kind { kFill, kFrame, kLine, kCircle, kText };
  Kind kind;
  Rect rect;        // fill, frame, circle, text; for a line (x1, y1, x2, y2)
  Colour colour;    // fill colour for circles
  Colour outline;   // circles only
  int lineWidth;    // lines only
  Font font;        // texts only
  TextAlign align;  // texts only
  std::string text;
};

class RecordingCanvas final : public Canvas {
 public:
  void fillRect(Rect r, Colour colour) override;
  void frameRect(Rect r, Colour colour) override;
  void drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) override;
  void drawCircle(Rect bounds, Colour fill, Colour outline) override;
  void drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) override;

  // Forgets what was recorded, keeping the storage for the next pass.
  void clear() { calls.clear(); }

  // The first text call whose text is exactly `text`, or null.
  const DrawCall* findText(std::string_view text) const;
  // The first text call drawn in exactly this rectangle, or null.
  const DrawCall* textIn(Rect r) const;
  // The last fill of exactly this rectangle, or null.
  const DrawCall* lastFill(Rect r) const;

  std::vector<DrawCall> calls;
};

}  // namespace quor
