// The hook through which createView reaches the editor. The editor sits
// above the shell, so the shell cannot call it directly: the module's top
// layer registers the editor's view factory when the module loads, and a
// shell without one (its own tests, a build without an editor) answers
// createView with null.
#pragma once
#include "vst3/interfaces.h"

namespace quor {

class PluginInstance;

// Makes a new view of the instance with a view count of 1 that holds one
// reference on the instance; null when it cannot.
using ViewFactory = vst3::IPlugView* (*)(PluginInstance& instance);

// [ui-thread] Registers the factory (null unregisters). Called when the
// module loads, before any instance exists.
void setViewFactory(ViewFactory factory);
// [ui-thread] The registered factory, or null.
ViewFactory viewFactory();

}  // namespace quor
