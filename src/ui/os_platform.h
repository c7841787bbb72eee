// The editor services of this OS's UI library (ui/win32 or
// ui/linux), handed to the editor when the module loads.
#pragma once
#include "editor/platform.h"

namespace quor {

// The one EditorPlatform object of the module (static storage), or null
// where the OS has no window support.
EditorPlatform* osEditorPlatform();

}  // namespace quor
