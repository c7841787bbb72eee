/*
 * Appends one DrawCall per drawing call, in order and without merging or clipping, and searches
 * that list by exact equality. Pointers from the finders lead into calls, so they hold only until
 * the next drawing call or clear().
 */
#include "ui/recording_canvas.h"

namespace quor {

void RecordingCanvas::fillRect(Rect r, Colour colour) {
  // Fields that a kind does not use get fixed fillers; the font of a fill means nothing.
  calls.push_back(DrawCall{DrawCall::Kind::kFill, r, colour, 0, 0, Font::Small, TextAlign::Left, {}});
}

void RecordingCanvas::frameRect(Rect r, Colour colour) {
  calls.push_back(DrawCall{DrawCall::Kind::kFrame, r, colour, 0, 0, Font::Small, TextAlign::Left, {}});
}

void RecordingCanvas::drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) {
  calls.push_back(DrawCall{DrawCall::Kind::kLine, Rect{x1, y1, x2, y2}, colour, 0, width, Font::Small, TextAlign::Left, {}});
}

void RecordingCanvas::drawCircle(Rect bounds, Colour fill, Colour outline) {
  calls.push_back(DrawCall{DrawCall::Kind::kCircle, bounds, fill, outline, 0, Font::Small, TextAlign::Left, {}});
}

void RecordingCanvas::drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) {
  // Copied, because the caller's characters may be gone when the record is read.
  calls.push_back(DrawCall{DrawCall::Kind::kText, r, colour, 0, 0, font, align, std::string(utf8)});
}

const DrawCall* RecordingCanvas::findText(std::string_view text) const {
  for (const DrawCall& call : calls) {
    if (call.kind == DrawCall::Kind::kText && call.text == text) return &call;
  }
  return nullptr;
}

const DrawCall* RecordingCanvas::textIn(Rect r) const {
  for (const DrawCall& call : calls) {
    if (call.kind == DrawCall::Kind::kText && call.rect == r) return &call;
  }
  return nullptr;
}

const DrawCall* RecordingCanvas::lastFill(Rect r) const {
  // Searches from the end: after a red and then a blue fill of one rectangle, the blue one is
  // returned.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->kind == DrawCall::Kind::kFill && it->rect == r) return &*it;
  }
  return nullptr;
}

}  // namespace quor
