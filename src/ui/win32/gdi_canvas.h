// The editor's Canvas on GDI: draws the 1080 x 760 design space into a
// device context whose mapping mode (MM_ANISOTROPIC) lets GDI stretch it
// onto the window's pixels, so lines, fills and fonts all scale alike.
//
// Every brush and pen is created for one call and deleted right after it,
// and whatever the call selected into the context is put back, so the
// context leaves a drawing call as it entered it (mapping mode aside).
// [ui-thread] Like every Canvas, made for one paint pass.
#pragma once
#if defined(_WIN32)
#include "editor/canvas.h"
#include "ui/win32/win32_ui_api.h"

namespace quor {

// The editor's three "Segoe UI" faces (small 11 normal, label 12 semibold,
// title 26 semibold), in design units.
struct EditorFonts {
  win32::HFONT small = nullptr;
  win32::HFONT label = nullptr;
  win32::HFONT title = nullptr;
};

// [ui-thread] Creates the three fonts; a face that fails stays null (its
// text is then drawn in the context's current font).
EditorFonts createEditorFonts();
// [ui-thread] Deletes the fonts that exist and sets each to null.
void deleteEditorFonts(EditorFonts& fonts);

// [ui-thread] Maps the design space onto width x height pixels of dc.
void setDesignMapping(win32::HDC dc, int width, int height);

// Text buffers in UTF-16 code units (terminator included): every editor
// text fits with room to spare; a longer one is cut before the ellipsis.
inline constexpr int kTextUnits = 512;
inline constexpr int kButtonLabelUnits = 128;

// DrawTextW formats: layout texts left-aligned, button labels centred.
inline constexpr win32::UINT kLeftTextFormat =
    win32::DT_LEFT | win32::DT_VCENTER | win32::DT_SINGLELINE | win32::DT_NOPREFIX | win32::DT_END_ELLIPSIS;
inline constexpr win32::UINT kCentredTextFormat =
    win32::DT_CENTER | win32::DT_VCENTER | win32::DT_SINGLELINE | win32::DT_END_ELLIPSIS;

class GdiCanvas final : public Canvas {
 public:
  // Sets the design mapping of dc for a view of width x height pixels. The
  // fonts stay owned by the caller and must outlive the canvas.
  GdiCanvas(win32::HDC dc, const EditorFonts& fonts, int width, int height);

  void fillRect(Rect r, Colour colour) override;
  void frameRect(Rect r, Colour colour) override;
  void drawLine(int x1, int y1, int x2, int y2, Colour colour, int width) override;
  void drawCircle(Rect bounds, Colour fill, Colour outline) override;
  void drawText(Rect r, std::string_view utf8, Colour colour, Font font, TextAlign align) override;

 private:
  win32::HFONT fontFor(Font font) const;

  win32::HDC dc_;
  EditorFonts fonts_;
};

}  // namespace quor
#endif
