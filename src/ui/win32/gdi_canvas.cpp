/*
 * Turns the editor's drawing calls into GDI calls in design units. The constructor sets the DC's
 * mapping once, and GDI then scales each later shape, pen and font, so no method here computes
 * pixels. A GDI object that cannot be created means that shape is skipped, while text falls back
 * to the font already selected.
 */
#include "ui/win32/gdi_canvas.h"

#include "platform/text.h"

namespace quor {

namespace {

win32::RECT toRect(Rect r) { return {r.left, r.top, r.right, r.bottom}; }

win32::HFONT makeFont(int height, int weight) {
  // The minus sign asks for a character height of that many units; a positive value would include
  // the internal leading and give smaller letters.
  return win32::CreateFontW(-height, 0, 0, 0, weight, 0, 0, 0, win32::DEFAULT_CHARSET, win32::OUT_DEFAULT_PRECIS,
                            win32::CLIP_DEFAULT_PRECIS, win32::CLEARTYPE_QUALITY,
                            win32::DEFAULT_PITCH | win32::FF_DONTCARE, u"Segoe UI");
}

void deleteFont(win32::HFONT& font) {
  if (font) win32::DeleteObject(font);
  font = nullptr;
}

}  // namespace

EditorFonts createEditorFonts() {
  return {makeFont(11, win32::FW_NORMAL), makeFont(12, win32::FW_SEMIBOLD), makeFont(26, win32::FW_SEMIBOLD)};
}

void deleteEditorFonts(EditorFonts& fonts) {
  deleteFont(fonts.small);
  deleteFont(fonts.label);
  deleteFont(fonts.title);
}

void setDesignMapping(win32::HDC dc, int width, int height) {
  // The mode comes first because GDI ignores both extents in fixed modes such as MM_TEXT. With a
  // 540 x 380 view, design point (1080, 760) lands on pixel (540, 380).
  win32::SetMapMode(dc, win32::MM_ANISOTROPIC);
  win32::SetWindowExtEx(dc, kDesignWidth, kDesignHeight, nullptr);
  win32::SetViewportExtEx(dc, width, height, nullptr);
}

GdiCanvas::GdiCanvas(win32::HDC dc, const EditorFonts& fonts, int width, int height) : dc_(dc), fonts_(fonts) {
  setDesignMapping(dc, width, height);
}

void GdiCanvas::fillRect(Rect r, Colour colour) {
  const win32::RECT rect = toRect(r);
  win32::HBRUSH brush = win32::CreateSolidBrush(win32::colorRef(colour));
  if (!brush) return;
  win32::FillRect(dc_, &rect, brush);
  win32::DeleteObject(brush);
}

void GdiCanvas::frameRect(Rect r, Colour colour) {
  const win32::RECT rect = toRect(r);
  win32::HBRUSH brush = win32::CreateSolidBrush(win32::colorRef(colour));
  if (!brush) return;
  win32::FrameRect(dc_, &rect, brush);
  win32::DeleteObject(brush);
}

void GdiCanvas::drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) {
  win32::HPEN pen = win32::CreatePen(win32::PS_SOLID, width, win32::colorRef(colour));
  if (!pen) return;
  win32::HGDIOBJ previous = win32::SelectObject(dc_, pen);
  win32::MoveToEx(dc_, x1, y1, nullptr);
  win32::LineTo(dc_, x2, y2);
  // The pen must leave the DC before it is deleted, since GDI does not delete a selected pen.
  win32::SelectObject(dc_, previous);
  win32::DeleteObject(pen);
}

void GdiCanvas::drawCircle(Rect bounds, Colour fill, Colour outline) {
  win32::HBRUSH brush = win32::CreateSolidBrush(win32::colorRef(fill));
  win32::HPEN pen = win32::CreatePen(win32::PS_SOLID, 1, win32::colorRef(outline));
  // One Ellipse call fills with the brush and outlines with the pen, so it needs both. If just one
  // was created, nothing is drawn and that one is still deleted below.
  if (brush && pen) {
    win32::HGDIOBJ previousBrush = win32::SelectObject(dc_, brush);
    win32::HGDIOBJ previousPen = win32::SelectObject(dc_, pen);
    win32::Ellipse(dc_, bounds.left, bounds.top, bounds.right, bounds.bottom);
    win32::SelectObject(dc_, previousPen);
    win32::SelectObject(dc_, previousBrush);
  }
  if (pen) win32::DeleteObject(pen);
  if (brush) win32::DeleteObject(brush);
}

void GdiCanvas::drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) {
  const bool centred = align == TextAlign::Centre;
  char16_t text[kTextUnits];
  utf8ToField(text, centred ? kButtonLabelUnits : kTextUnits, utf8);
  win32::RECT rect = toRect(r);
  win32::HFONT face = fontFor(font);
  win32::HGDIOBJ previous = face ? win32::SelectObject(dc_, face) : nullptr;
  win32::SetTextColor(dc_, win32::colorRef(colour));
  win32::SetBkMode(dc_, win32::TRANSPARENT);
  // The -1 makes DrawTextW read up to the terminating zero, so the field must be terminated.
  win32::DrawTextW(dc_, text, -1, &rect, centred ? kCentredTextFormat : kLeftTextFormat);
  if (previous) win32::SelectObject(dc_, previous);
}

win32::HFONT GdiCanvas::fontFor(Font font) const {
  switch (font) {
    case Font::Small:
      return fonts_.small;
    case Font::Label:
      return fonts_.label;
    case Font::Title:
      return fonts_.title;
  }
  return fonts_.small;
}

}  // namespace quor
