// Windows' editor services: the Win32 child window with GDI drawing.
#include "platform/ui/os_platform.h"

#include "platform/ui/win32/editor_window.h"

namespace quor {

EditorPlatform* osEditorPlatform() {
  static Win32EditorPlatform platform;
  return &platform;
}

}  // namespace quor
