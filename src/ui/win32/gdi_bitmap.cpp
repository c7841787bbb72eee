/*
 * A 32-bit DIB section is selected into a memory DC, so what GDI draws lands in memory that can be
 * indexed directly. The constructor sets bits_ last, as its mark of success: while it is null,
 * pixel() gives 0 and rgb() an empty vector.
 */
#include "ui/win32/gdi_bitmap.h"

namespace quor {

GdiBitmap::GdiBitmap(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) return;
  dc_ = win32::CreateCompatibleDC(nullptr);
  if (!dc_) return;
  win32::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = win32::BI_RGB;
  void* bits = nullptr;
  bitmap_ = win32::CreateDIBSection(dc_, &info, win32::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) return;
  previous_ = win32::SelectObject(dc_, bitmap_);
  bits_ = static_cast<const std::uint32_t*>(bits);
}

GdiBitmap::~GdiBitmap() {
  // A bitmap cannot be deleted while a DC holds it, so the DC's first bitmap goes back before the
  // deletions.
  if (dc_ && previous_) win32::SelectObject(dc_, previous_);
  if (bitmap_) win32::DeleteObject(bitmap_);
  if (dc_) win32::DeleteDC(dc_);
}

Colour GdiBitmap::pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // GDI may batch drawing calls; without the flush the memory could still lack the latest ones.
  win32::GdiFlush();
  // A 32-bit DIB pixel is B, G, R, unused in memory: 0x00RRGGBB as a word.
  return bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] &
         0xFFFFFFu;
}

std::vector<std::uint8_t> GdiBitmap::rgb() const {
  std::vector<std::uint8_t> out;
  if (!bits_) return out;
  win32::GdiFlush();
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    // 0x00112233 is pushed as 0x11, 0x22, 0x33.
    out.push_back(static_cast<std::uint8_t>(bits_[i] >> 16));
    out.push_back(static_cast<std::uint8_t>(bits_[i] >> 8));
    out.push_back(static_cast<std::uint8_t>(bits_[i]));
  }
  return out;
}

}  // namespace quor
