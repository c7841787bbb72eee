/*
 * Finds the double-click time that the desktop's settings manager publishes. doubleClickTimeMs
 * fetches the raw property and findXSettingsInteger walks its records through Reader, a
 * bounds-checked cursor. A missing manager, malformed data or an implausible value ends in the
 * default, so the caller needs no error path.
 */
#include "ui/linux/xsettings.h"

#include <X11/Xlib.h>

#include <string>

namespace quor::x11 {

namespace {

// Each read checks the bytes left before it moves, and a failed one leaves the position alone.
// Since pos_ never passes size_, size_ - pos_ cannot wrap, and a huge length from the data is
// refused without an overflowing addition.
class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size, bool msbFirst) : data_(data), size_(size), msb_(msbFirst) {}
  bool skip(std::size_t n) {
    if (size_ - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  bool u8(std::uint32_t& out) {
    if (size_ - pos_ < 1) return false;
    out = data_[pos_++];
    return true;
  }
  bool u16(std::uint32_t& out) {
    if (size_ - pos_ < 2) return false;
    const std::uint32_t a = data_[pos_];
    const std::uint32_t b = data_[pos_ + 1];
    out = msb_ ? (a << 8) | b : (b << 8) | a;
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t& out) {
    if (size_ - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      // Takes the most significant byte first in either order: the bytes 90 01 00 00, least
      // significant first, are read from index 3 down to 0 and give 0x190, or 400.
      const std::uint32_t byte = data_[pos_ + static_cast<std::size_t>(msb_ ? i : 3 - i)];
      out = (out << 8) | byte;
    }
    pos_ += 4;
    return true;
  }
  bool text(std::size_t n, std::string_view& out) {
    if (size_ - pos_ < n) return false;
    out = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool msb_;
};

// Rounds up to a multiple of four: 5 becomes 8, while 0 and 8 stay.
std::size_t padded(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

}  // namespace

std::optional<std::int32_t> findXSettingsInteger(const unsigned char* data, std::size_t size, std::string_view name) {
  if (!data || size < 12) return std::nullopt;
  // Byte 0: 0 for least significant byte first, 1 for most significant first.
  if (data[0] > 1) return std::nullopt;
  Reader in(data, size, data[0] == 1);
  std::uint32_t serial = 0;
  std::uint32_t count = 0;
  if (!in.skip(4) || !in.u32(serial) || !in.u32(count)) return std::nullopt;
  // A count larger than the records present ends at the first read that fails.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t lastChange = 0;
    std::string_view settingName;
    if (!in.u8(type) || !in.skip(1) || !in.u16(nameLength) || !in.text(nameLength, settingName) ||
        !in.skip(padded(nameLength) - nameLength) || !in.u32(lastChange)) {
      return std::nullopt;
    }
    switch (type) {
      case 0: {  // integer
        std::uint32_t value = 0;
        if (!in.u32(value)) return std::nullopt;
        if (settingName == name) return static_cast<std::int32_t>(value);
        break;
      }
      // Unwanted values are still stepped over, since the next record starts right behind them.
      case 1: {  // string
        std::uint32_t length = 0;
        if (!in.u32(length) || !in.skip(padded(length))) return std::nullopt;
        break;
      }
      case 2:  // colour: four 16-bit channels
        if (!in.skip(8)) return std::nullopt;
        break;
      default:
        // The length of an unknown type is unknown, so the next record cannot be found.
        return std::nullopt;
    }
  }
  return std::nullopt;
}

int doubleClickTimeMs(Display* display) {
  if (!display) return kDefaultDoubleClickMs;
  const std::string selectionName = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, selectionName.c_str(), False);
  const Window owner = XGetSelectionOwner(display, selection);
  if (owner == None) return kDefaultDoubleClickMs;
  const Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int result = kDefaultDoubleClickMs;
  if (XGetWindowProperty(display, owner, property, 0, 65536, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success && data) {
    // With format 8, count is the number of bytes, as the parser expects.
    if (format == 8) {
      const auto value = findXSettingsInteger(data, count, "Net/DoubleClickTime");
      if (value && *value >= 50 && *value <= 5000) result = *value;
    }
    XFree(data);
  }
  return result;
}

}  // namespace quor::x11
