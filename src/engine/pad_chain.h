// The effect chain that every voice runs after its sample reader: lowpass,
// drive, bit crush, rate reduce, ring modulator, gator, width, pan with
// volume and velocity, the voice's own delay, the steal tail and the mix.
// Internal to the engine: voice_render.cpp runs it over spans of a voice's
// frames.
//
// Each stage runs over the whole span before the next one starts, with its
// own state in locals; since no stage looks at another stage's state, this
// gives every frame exactly what running the stages frame by frame would.
// The level (width, pan, volume, velocity) and the mix run inside the
// delay's loops, on the frames in their registers (chain_kernels.h).
// Stage arithmetic is single precision, on both channels of a frame at once
// (stereo_frame.h). Optional stages are skipped by their stage bits;
// skipping a stage never changes the output.
//
// A new stage touches: its setting in the pad catalogue (params/); its
// per-block values in ChainCoefficients and its state in Voice
// (engine.h); resetVoiceState (voice.cpp) for that state; a stage bit
// here, set in settingStages and resolveChainCoefficients
// (chain_coefficients.cpp) or in spanStages (pad_chain.cpp); its place in
// runChain (pad_chain.cpp); the stage itself (pad_chain.cpp, or
// pad_modulators.cpp when it follows an oscillator or the song position),
// which is compiled once per voice path (voice_paths.h); and the
// sample-by-sample reference model of the tests
// (tests/engine/reference_model.h).
#pragma once
#include <cstdint>

#include "engine/dsp_basics.h"
#include "engine/chain_kernels.h"
#include "engine/engine.h"
#include "engine/segment.h"
#include "engine/stereo_frame.h"
#include "engine/voice_paths.h"

namespace quor {

// Bits of ChainCoefficients::stages (from the settings) and of the stages
// that a span runs (which adds what the voice's state asks for).
inline constexpr std::uint32_t kStageDrive = 1u << 0;
inline constexpr std::uint32_t kStageCrush = 1u << 1;
inline constexpr std::uint32_t kStageRateReduce = 1u << 2;
inline constexpr std::uint32_t kStageRing = 1u << 3;
inline constexpr std::uint32_t kStageGator = 1u << 4;
inline constexpr std::uint32_t kStageAutopan = 1u << 5;
inline constexpr std::uint32_t kStageStealTail = 1u << 6;

// [audio-thread] Derives voice.chain from the voice's settings and its
// filterCoef, driveGain, crushLevels, panLeft and panRight; part of
// resolveVoiceSettings whenever the settings or the rates changed.
void resolveChainCoefficients(const Engine& engine, Voice& voice);

// The stages, once per voice path (voice_paths.h).
namespace QUOR_VOICE_PATH {

// A voice's frames on their way through the chain: count interleaved
// left/right frames; the voice's playback has ended from frame endedFrom on.
struct ChainSpan {
  float* frames;
  std::int32_t count;
  std::int32_t endedFrom;
  SegmentPosition position;  // of the span's first frame
};

// [audio-thread] Runs every stage over the span and adds the results to the
// sums (mix: interleaved frames, send: the reverb send), frame for frame.
// Returns the number of frames rendered: fewer than count when the delay
// ends the voice (active false), which it does in its last frame.
std::int32_t runChain(Voice& voice, const ChainSpan& span, float* mix, float* send);
// The same in two parts: the lowpass, for one voice's frames from to
// end - 1 or for up to kLowpassGroup voices' spans at once, and then every
// later stage with the mix, voice by voice.
void lowpassFrames(Voice& voice, float* frames, std::int32_t from, std::int32_t end);
// The group's spans may differ in length; spare holds kLowpassGroup
// buffers of kSegmentSamples frames that the lanes without a voice may use.
void lowpassGroup(Voice* const* voices, const ChainSpan* spans, int count, float* const* spare);
std::int32_t runStagesAfterLowpass(Voice& voice, const ChainSpan& span, float* mix, float* send);

// [audio-thread] The stages of pad_modulators.cpp, each over the whole span.
void ringStage(Voice& voice, const ChainSpan& span);
void gatorStage(Voice& voice, const ChainSpan& span);
// Width, then the pan of the autopan oscillator with volume, then velocity.
void widthAndAutopanStage(Voice& voice, const ChainSpan& span);


// [audio-thread] The voice's stereo delay over the span (voice_delay.cpp),
// in one pass with the stage before it and the one after: each frame is
// first brought to its level (pre: LevelKernel, or AsTheyAre once the
// autopan stage has done it), then delayed, then handed to post with its
// index (MixSink adds it to the sums, StoreSink writes it back for the
// steal tail). Returns the number of frames rendered, up to the one in
// which the voice's echoes have been silent long enough to end it.
template <class Pre, class Post>
std::int32_t voiceDelayStage(Voice& voice, const ChainSpan& span, const Pre& pre, Post& post);

}  // namespace QUOR_VOICE_PATH
}  // namespace quor
