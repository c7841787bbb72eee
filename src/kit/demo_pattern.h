// The built-in demo groove: kick, snare, hat and a locked, ratcheted
// percussion line on pads 1, 3, 5 and 12.
#pragma once
#include "engine/engine.h"

namespace quor {

// Receives every parameter edit of a pattern tool, so that the caller can
// store it and tell the host (a full begin/perform/end gesture per edit).
using ParamSetter = void (*)(void* context, ParamId id, float normalized);

// [ui-thread] A ParamSetter whose context is the Engine: stores the value
// into the parameter array and tells nobody.
void storeParamInEngine(void* engine, ParamId id, float normalized);

// [ui-thread] Replaces all sixteen patterns with the demo groove: every step
// reset to the initial step, "Sequence enabled" on for pads 1, 3, 5 and 12
// only, every "Pattern length" at 64 steps, the groove's steps and pad 12's
// locks, then the internal sequencer switched on. Samples and every other
// setting stay. A null setter stores the parameters directly into the engine.
void writeDemoGroove(Engine& engine, ParamSetter setParam = nullptr, void* context = nullptr);

}  // namespace quor
