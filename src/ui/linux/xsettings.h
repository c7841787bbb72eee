// The desktop's double-click time. GNOME, Xfce, KDE (through its GTK
// settings bridge) and xsettingsd publish desktop settings with the
// XSETTINGS protocol: the owner of the selection _XSETTINGS_S<screen> keeps
// them in its window's _XSETTINGS_SETTINGS property; "Net/DoubleClickTime"
// is the double-click time in milliseconds.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

struct _XDisplay;

namespace quor::x11 {

inline constexpr int kDefaultDoubleClickMs = 400;

// The integer setting of that name in an _XSETTINGS_SETTINGS property, or
// nothing when it is absent or the data is malformed.
std::optional<std::int32_t> findXSettingsInteger(const unsigned char* data, std::size_t size, std::string_view name);

// The display's double-click time: the XSETTINGS value when a settings
// manager runs and gives a plausible one (50 ms to 5 s), else 400 ms.
int doubleClickTimeMs(_XDisplay* display);

}  // namespace quor::x11
