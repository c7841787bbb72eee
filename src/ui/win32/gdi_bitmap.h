// An off-screen 32-bit picture with its own memory device context: what the
// editor paints into for snapshots and tests, read back pixel by pixel.
// [ui-thread]
#pragma once
#if defined(_WIN32)
#include <cstdint>
#include <vector>

#include "editor/canvas.h"
#include "ui/win32/win32_ui_api.h"

namespace quor {

class GdiBitmap {
 public:
  // A width x height picture, top row first; valid() is false when GDI
  // could not make it.
  GdiBitmap(int width, int height);
  GdiBitmap(const GdiBitmap&) = delete;
  GdiBitmap& operator=(const GdiBitmap&) = delete;
  ~GdiBitmap();

  bool valid() const { return bits_ != nullptr; }
  win32::HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The pixel at (x, y) as 0xRRGGBB (after a GdiFlush).
  Colour pixel(int x, int y) const;
  // All pixels as 8-bit R, G, B triples, top row first.
  std::vector<std::uint8_t> rgb() const;

 private:
  int width_;
  int height_;
  win32::HDC dc_ = nullptr;
  win32::HBITMAP bitmap_ = nullptr;
  win32::HGDIOBJ previous_ = nullptr;
  const std::uint32_t* bits_ = nullptr;
};

}  // namespace quor
#endif
