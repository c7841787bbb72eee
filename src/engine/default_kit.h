// The synthesized default kit: sixteen drum sounds computed from formulas.
#pragma once
#include "engine/engine.h"

namespace quor {

inline constexpr double kDefaultKitRate = 48000.0;

// Frame count and name of default sound i (0..15).
std::uint32_t defaultSoundFrames(int index);
const char* defaultSoundName(int index);

// [ui-thread] Builds sound i as a new sample with one reference, or null
// when memory runs out.
Sample* buildDefaultSound(int index);

// [ui-thread] Builds all sixteen sounds and publishes them into the slots:
// copies of the process's shared kit, which the first call synthesizes.
void loadDefaultKit(Engine& engine);

// [ui-thread] Frees the shared kit (the module's exit function calls it);
// a later load synthesizes it again.
void releaseDefaultKit();

}  // namespace quor
