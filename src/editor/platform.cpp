#include "editor/platform.h"

#include <atomic>

#include "editor/editor_view.h"
#include "shell/view_factory.h"

namespace quor {

namespace {

// Set when the module loads (possibly from more than one thread, each
// storing the same object), read afterwards.
std::atomic<EditorPlatform*> registeredPlatform{nullptr};

vst3::IPlugView* makeView(PluginInstance& instance) { return createEditorView(instance); }

}  // namespace

void registerEditorPlatform(EditorPlatform* platform) {
  registeredPlatform.store(platform, std::memory_order_release);
  setViewFactory(makeView);
}

EditorPlatform* editorPlatform() { return registeredPlatform.load(std::memory_order_acquire); }

}  // namespace quor
