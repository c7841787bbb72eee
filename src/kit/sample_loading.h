// Loading one audio file from disk into one pad.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "platform/files.h"

namespace quor {

inline constexpr int kStatusTextBytes = 192;
inline constexpr std::uint64_t kMinSampleFileBytes = 12;
inline constexpr std::uint64_t kMaxSampleFileBytes = 268435456;  // 256 MB

// [ui-thread] Reads, decodes, names and publishes the file into the pad
// (0..15) and writes the outcome as a status text (at most 191 bytes and a
// zero). True when the pad now holds the new sample; on false the pad keeps
// its previous sample and nothing in the engine changed. A sample that would
// take the kit's frame data past kMaxStateAudioBytes is refused, so every kit
// can still be saved. The caller shows the text and tells the host
// (markEdited) after a successful load.
bool loadSampleFile(Engine& engine, int pad, const PathChar* path, char status[kStatusTextBytes]);

// [ui-thread] The same for several files (1..8) that become the pad's
// layers, in the order given, over the ranges given (ranges[i] = lowest and
// highest velocity of layer i, 1..127) or, with null ranges, over 1..127
// split evenly. Every file is read and checked before anything changes; on
// false the pad keeps what it had and the status names the file refused.
bool loadLayerFiles(Engine& engine, int pad, const PathChar* const* paths, int count, const int (*ranges)[2],
                    char status[kStatusTextBytes]);

// [ui-thread] Adds the file as a further layer of the pad (an empty pad
// gets it as its only layer); the layers' ranges are split evenly anew, in
// layer order. False (nothing changed) when the pad already has 8 layers or
// the file is refused.
bool addLayerFile(Engine& engine, int pad, const PathChar* path, char status[kStatusTextBytes]);

// [ui-thread] Takes layer `layer` out of the pad; the others keep their
// ranges (a velocity left in a gap plays the nearest layer, voice.h). The
// last layer cannot be removed this way (false, nothing changed).
bool removeLayer(Engine& engine, int pad, int layer, char status[kStatusTextBytes]);

}  // namespace quor
