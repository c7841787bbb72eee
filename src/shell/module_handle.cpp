/*
 * Holds one module-wide pointer, null until the first store, behind two accessors.
 */
#include "shell/module_handle.h"

#include <atomic>

namespace quor {

namespace {
std::atomic<void*> gModuleHandle{nullptr};
}

void setModuleHandle(void* handle) { gModuleHandle.store(handle); }
void* moduleHandle() { return gModuleHandle.load(); }

}  // namespace quor
