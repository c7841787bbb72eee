// The code that renders voices exists once per instruction set: the SSE2
// baseline that every x86-64 processor has, and AVX2 (without fused
// multiply-add, which would round differently). Both compute every value
// with the same single- and double-precision operations, so they give the
// same bits; the wider one just does more at once. The path is chosen once
// when the module loads, from the processor's features. Internal to the
// engine.
//
// The files of the voice path (voice_render.cpp, pad_chain.cpp,
// pad_modulators.cpp, voice_delay.cpp) are compiled once per path, each
// time into the namespace QUOR_VOICE_PATH names.
#pragma once
#include <cstdint>

#include "engine/segment.h"

#ifndef QUOR_VOICE_PATH
#define QUOR_VOICE_PATH sse2
#endif

namespace quor {

struct Engine;
struct Voice;

enum class VoicePath : std::int32_t { Sse2, Avx2 };
inline constexpr int kNumVoicePaths = 2;

// [any-thread] Whether this processor (and its operating system) can run the path.
bool voicePathAvailable(VoicePath path);
// [any-thread] The path in use: the widest available, unless selectVoicePath chose.
VoicePath activeVoicePath();
// [ui-thread, never while a block renders] Uses the path from now on, for
// tests and benchmarks that compare the paths; false (and nothing changes)
// when the processor cannot run it.
bool selectVoicePath(VoicePath path);
const char* voicePathName(VoicePath path);

// Each path's entry points; renderVoiceSegment and renderVoices (voice.h)
// call the active one's.
namespace sse2 {
void renderVoiceSegment(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                        float* mix, float* send);
void renderVoices(Engine& engine, const SegmentPosition& position, std::int32_t count, float* const* padMix,
                  float* send);
}  // namespace sse2
namespace avx2 {
void renderVoiceSegment(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                        float* mix, float* send);
void renderVoices(Engine& engine, const SegmentPosition& position, std::int32_t count, float* const* padMix,
                  float* send);
}  // namespace avx2

}  // namespace quor
