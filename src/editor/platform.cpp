#include "editor/platform.h"

#include <atomic>

namespace quor {

namespace {

// Set when the module loads (possibly from more than one thread, each
// storing the same values), read afterwards.
std::atomic<EditorPlatform*> registeredPlatform{nullptr};
std::atomic<bool> registered{false};

}  // namespace

void registerEditorPlatform(EditorPlatform* platform) {
  registeredPlatform.store(platform, std::memory_order_release);
  registered.store(true, std::memory_order_release);
}

EditorPlatform* editorPlatform() { return registeredPlatform.load(std::memory_order_acquire); }

bool editorRegistered() { return registered.load(std::memory_order_acquire); }

}  // namespace quor
