// The effect chain that every voice runs after its sample reader: lowpass,
// drive, bit crush, rate reduce, ring modulator, gator, width, pan with
// volume and velocity, the voice's own delay, the steal tail and the mix.
// Internal to the engine.
#pragma once
#include "engine/engine.h"

namespace quor {

// [audio-thread] Runs the chain on one reader frame (inL, inR) and adds the
// voice's output to the left, right and reverb-send sums. x is the musical
// position in quarter notes. Clears voice.active when the voice's tail has
// died away (the caller then drops the sample reference).
void runPadChain(Engine& engine, Voice& voice, float inL, float inR, float& left, float& right, float& send,
                 double x);

}  // namespace quor
