// The synthesized default kit: sixteen drum sounds computed from formulas.
// Built on the user-interface thread when an instance is created and when a
// kit is reset; the audio thread only sees the finished samples through the
// slot hand-off.
#pragma once
#include "engine/engine.h"

namespace quor {

inline constexpr double kDefaultKitRate = 48000.0;

// [any thread] Frame count and name of default sound i (0..15); constant data.
std::uint32_t defaultSoundFrames(int index);
const char* defaultSoundName(int index);

// [ui-thread] Builds sound i as a new sample with one reference, or null
// when memory runs out.
Sample* buildDefaultSound(int index);

// [ui-thread] Builds all sixteen sounds and publishes them into the slots:
// copies of the process's shared kit, which the first call synthesizes;
// safe while blocks render (the old samples are retired, not freed).
void loadDefaultKit(Engine& engine);

// [ui-thread] Frees the shared kit (the module's exit function calls it);
// a later load synthesizes it again.
void releaseDefaultKit();

}  // namespace quor
