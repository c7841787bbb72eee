// Windows' editor services: the Win32 child window with GDI drawing.
#include "ui/os_platform.h"

#include "ui/win32/editor_window.h"

namespace quor {

EditorPlatform* osEditorPlatform() {
  static Win32EditorPlatform platform;
  return &platform;
}

}  // namespace quor
