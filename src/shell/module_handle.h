// The module instance handle, remembered when the module is loaded; the
// editor uses it to register its window class. The module's only global state.
//
// Threads: set once by the module's entry point while the loader holds the
// module (before any factory exists) and read afterwards on the
// user-interface thread, so it needs no atomic.
#pragma once

namespace quor {

// [module load] Remembers the handle (null at unload).
void setModuleHandle(void* handle);
// [ui-thread] The handle given at load, or null.
void* moduleHandle();

}  // namespace quor
