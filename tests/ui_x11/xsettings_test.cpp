// The desktop's double-click time from XSETTINGS: the property format in
// both byte orders, and a settings manager on the display that the editor
// then follows.
#include "x11_fixture.h"

#include <cstdint>
#include <vector>

#include "ui/linux/xsettings.h"

namespace quor::testing {
namespace {

using Bytes = std::vector<unsigned char>;

// Builds the value of an XSETTINGS property byte by byte: a twelve-byte head of byte order,
// padding, serial and count, then one record per setting in the order of the calls. Numbers are
// laid out by shifting rather than copied from memory, so both byte orders come out the same on
// any machine.
class SettingsBlob {
 public:
  explicit SettingsBlob(bool msbFirst) : msb_(msbFirst) {
    bytes_ = {static_cast<unsigned char>(msbFirst ? 1 : 0), 0, 0, 0};
    u32(7);  // serial
    u32(0);  // count, patched below
  }
  void integer(const std::string& name, std::int32_t value) {
    header(0, name);
    u32(static_cast<std::uint32_t>(value));
  }
  void string(const std::string& name, const std::string& value) {
    header(1, name);
    u32(static_cast<std::uint32_t>(value.size()));
    text(value);
  }
  // The eight value bytes are all alike, so they need no byte order. A reader must step over
  // exactly these eight to find the next record.
  void colour(const std::string& name) {
    header(2, name);
    for (int i = 0; i < 8; ++i) bytes_.push_back(0xAB);
  }
  // Patches the count into a copy, so more settings can be added afterwards and bytes() called
  // again. The count sits at offset 8, after four bytes of order and padding and four of serial.
  // Four settings give 00 00 00 04 with the most significant byte first, 04 00 00 00 otherwise.
  Bytes bytes() const {
    Bytes out = bytes_;
    const std::uint32_t n = count_;
    for (int i = 0; i < 4; ++i) out[8 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (msb_ ? 24 - 8 * i : 8 * i));
    return out;
  }

 private:
  void header(unsigned char type, const std::string& name) {
    ++count_;
    bytes_.push_back(type);
    bytes_.push_back(0);
    // The length is that of the name without its padding, which a reader has to work out for
    // itself.
    const auto length = static_cast<std::uint16_t>(name.size());
    if (msb_) {
      bytes_.push_back(static_cast<unsigned char>(length >> 8));
      bytes_.push_back(static_cast<unsigned char>(length));
    } else {
      bytes_.push_back(static_cast<unsigned char>(length));
      bytes_.push_back(static_cast<unsigned char>(length >> 8));
    }
    text(name);
    u32(3);  // last-change serial
  }
  // Padding the whole buffer pads the string correctly only because each string starts at a
  // multiple of four. "Net/ThemeName" has 13 characters and gets three zeros.
  void text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (msb_ ? 24 - 8 * i : 8 * i)));
  }
  bool msb_;
  std::uint32_t count_ = 0;
  Bytes bytes_;
};

// The string and the colour come before the integers, so finding either integer means skipping
// values of other types and sizes. The double-click time stays last, which the truncation test
// relies on.
SettingsBlob desktopSettings(bool msbFirst, std::int32_t doubleClick) {
  SettingsBlob blob(msbFirst);
  blob.string("Net/ThemeName", "Adwaita");
  blob.colour("Gtk/Colour");
  blob.integer("Net/DoubleClickDistance", 5);
  blob.integer("Net/DoubleClickTime", doubleClick);
  return blob;
}

TEST(XSettings, FindsTheDoubleClickTimeInEitherByteOrder) {
  for (bool msb : {false, true}) {
    const Bytes data = desktopSettings(msb, 250).bytes();
    EXPECT_EQ(x11::findXSettingsInteger(data.data(), data.size(), "Net/DoubleClickTime"), 250) << msb;
    EXPECT_EQ(x11::findXSettingsInteger(data.data(), data.size(), "Net/DoubleClickDistance"), 5) << msb;
    EXPECT_FALSE(x11::findXSettingsInteger(data.data(), data.size(), "Net/ThemeName")) << "a string is no integer";
    EXPECT_FALSE(x11::findXSettingsInteger(data.data(), data.size(), "Net/CursorBlinkTime"));
  }
}

TEST(XSettings, MalformedDataGivesNothing) {
  const Bytes data = desktopSettings(false, 250).bytes();
  // The blob is 144 bytes long and ends with the wanted value, so even the longest cut, 141 bytes,
  // loses part of it.
  for (std::size_t cut = 0; cut < data.size(); cut += 3) {
    EXPECT_FALSE(x11::findXSettingsInteger(data.data(), cut, "Net/DoubleClickTime")) << "cut at " << cut;
  }
  Bytes badOrder = data;
  // Byte 0 holds the byte order, and 7 is neither of the two values the blob writes.
  badOrder[0] = 7;
  EXPECT_FALSE(x11::findXSettingsInteger(badOrder.data(), badOrder.size(), "Net/DoubleClickTime"));
  EXPECT_FALSE(x11::findXSettingsInteger(nullptr, 0, "Net/DoubleClickTime"));
}

// A settings manager: owns _XSETTINGS_S<screen> with the settings on its window.
class SettingsManager {
 public:
  SettingsManager(Display* display, const Bytes& settings) : display_(display) {
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    // Format 8 makes the server treat the data as plain bytes, so it doesn't swap them and the
    // blob's own order survives.
    XChangeProperty(display, window_, property, property, 8, PropModeReplace, settings.data(),
                    static_cast<int>(settings.size()));
    const std::string name = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    // Ownership is taken after the property is written, so a client that finds the owner also
    // finds its settings.
    XSetSelectionOwner(display, XInternAtom(display, name.c_str(), False), window_, CurrentTime);
    XSync(display, False);
  }
  // Destroying the window also ends its ownership of the selection, so the settings don't leak
  // into later tests. The display must still be open here.
  ~SettingsManager() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_;
};

TEST_F(X11EditorTest, TheDesktopsDoubleClickTimeDecidesWhatADoublePressIs) {
  EXPECT_EQ(x11::doubleClickTimeMs(host.display()), x11::kDefaultDoubleClickMs);
  SettingsManager manager(host.display(), desktopSettings(false, 250).bytes());
  EXPECT_EQ(x11::doubleClickTimeMs(host.display()), 250);
  attach();
  // Two presses 350 ms apart: a double by the default of 400 ms, two single
  // presses (two auditions) by the desktop's 250 ms.
  const Rect pad = padTileRect(7);
  click(pad.left + 5, pad.top + 30);
  settle(350ms);
  click(pad.left + 5, pad.top + 30);
  EXPECT_EQ(engine->auditionRequests[7].load(), 2);
}

TEST_F(X11EditorTest, AnImplausibleDesktopValueFallsBackTo400) {
  // This blob is well formed, so it is the value 20000 that gets turned down.
  SettingsManager manager(host.display(), desktopSettings(true, 20000).bytes());
  EXPECT_EQ(x11::doubleClickTimeMs(host.display()), x11::kDefaultDoubleClickMs);
}

}  // namespace
}  // namespace quor::testing
