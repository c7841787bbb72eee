#include "editor/platform.h"

#include "editor/editor_view.h"
#include "shell/view_factory.h"

namespace quor {

namespace {

// Set once when the module loads, read afterwards.
EditorPlatform* registeredPlatform = nullptr;

vst3::IPlugView* makeView(PluginInstance& instance) { return createEditorView(instance); }

}  // namespace

void registerEditorPlatform(EditorPlatform* platform) {
  registeredPlatform = platform;
  setViewFactory(makeView);
}

EditorPlatform* editorPlatform() { return registeredPlatform; }

}  // namespace quor
