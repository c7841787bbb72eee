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

}  // namespace quor
