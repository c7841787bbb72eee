// Placeholder until this OS's window lands: no platform type is supported,
// so views can be created but never attached.
#include "platform/ui/os_platform.h"

namespace quor {

EditorPlatform* osEditorPlatform() { return nullptr; }

}  // namespace quor
