// The module instance handle, remembered when the module is loaded; the
// editor uses it to register its window class. The module's only global state.
#pragma once

namespace quor {

void setModuleHandle(void* handle);
void* moduleHandle();

}  // namespace quor
