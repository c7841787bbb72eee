// The lock-free hand-off of samples into the engine's pad slots. Samples are
// retired and freed on the UI thread only; the audio thread just loads slots
// and counts references, so it never allocates or frees.
#pragma once
#include "engine/engine.h"

namespace quor {

// [ui-thread] Makes the sample the pad's sample, taking over the caller's
// reference; the previous one is retired and freed once nobody reads it.
// A pad index of 16 or more frees the given sample and changes nothing.
void publishSample(Engine& engine, int pad, Sample* sample);

// [ui-thread] Makes a sample that the caller still holds a reference to
// (one taken from a slot earlier, as the edit history keeps them) the pad's
// sample again: it leaves the retired list if it waits there, the slot takes
// a reference of its own, and the previous sample is retired. The caller
// keeps its reference. Null empties the slot.
void republishSample(Engine& engine, int pad, Sample* sample);

// [ui-thread] Frees retired samples that no voice plays, when no reader is active.
void reclaimRetiredSamples(Engine& engine);

// [ui-thread] The end of an instance: empties every slot and frees every
// retired sample regardless of counts. Only when no reader can exist.
void releaseAllSamples(Engine& engine);

}  // namespace quor
