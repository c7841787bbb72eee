// The Linux editor window: X11 in the host's run loop.
#include "ui/os_platform.h"

#include "ui/linux/x11_window.h"

namespace quor {

EditorPlatform* osEditorPlatform() {
  // Stateless; every window keeps its own state.
  static x11::X11Platform platform;
  return &platform;
}

}  // namespace quor
