// The pad effect chain: the order of its stages, and the stages that treat
// every frame alike; its per-block values are in chain_coefficients.cpp. The delay is in voice_delay.cpp,
// the stages that follow an oscillator or the song position in
// pad_modulators.cpp.
#include "engine/pad_chain.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "engine/math_shortcuts.h"
#include "engine/stereo_frame.h"
#include "engine/voice.h"

// Four-frame vectors (FrameQuad) pass between always-inlined functions here;
// GCC's note that their calling convention differs without AVX does not
// concern calls that are never made.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quor {
namespace QUOR_VOICE_PATH {

namespace {

using namespace stereo;

constexpr float kStealTailDecay = 0.96f;

// The stages the span runs: those the settings engage, and those whose
// state has not come to rest.
std::uint32_t spanStages(const Voice& voice) {
  std::uint32_t stages = voice.chain.stages;
  // With "Rate reduce" 1 and no countdown running every frame passes as it is.
  if (voice.chain.holdSamples != 1 || voice.holdCountdown > 1) stages |= kStageRateReduce;
  // With no depth and the gain at rest, multiplying by 1 changes nothing.
  if (voice.gatorGain != 1.0f) stages |= kStageGator;
  // A zero tail adds nothing that could reach the sums.
  if (voice.stealTail[0] != 0.0f || voice.stealTail[1] != 0.0f) stages |= kStageStealTail;
  return stages;
}

// Soft clipper: a full-scale input stays at full scale.
void driveStage(const Voice& voice, const ChainSpan& span) {
  const float gain = voice.chain.driveGain;
  const float makeup = voice.chain.driveMakeup;
  const auto shape = [gain, makeup](auto x) { return driven(x, gain, makeup); };
  std::int32_t s = 0;
#if defined(__AVX__)
  for (; s + 4 <= span.count; s += 4) storeQuad(span.frames + 2 * s, shape(loadQuad(span.frames + 2 * s)));
#endif
  for (; s + 2 <= span.count; s += 2) storePair(span.frames + 2 * s, shape(loadPair(span.frames + 2 * s)));
  if (s < span.count) {
    const FramePair last = shape(pairOf(load(span.frames + 2 * s)));
    store(span.frames + 2 * s, Frame{last[0], last[1]});
  }
}

// Rounded to a multiple of 1 / levels, in double precision.
void crushStage(const Voice& voice, const ChainSpan& span) {
  const exact::CrushScale levels = exact::crushScale(voice.chain.crushLevels);
  std::int32_t s = 0;
  for (; s + 2 <= span.count; s += 2) {
    float* frames = span.frames + 2 * s;
#if defined(__AVX__)
    storePair(frames, exact::crush(loadPair(frames), levels));
#else
    const Frame first = exact::crush(load(frames), levels);
    const Frame second = exact::crush(load(frames + 2), levels);
    storePair(frames, FramePair{first[0], first[1], second[0], second[1]});
#endif
  }
  if (s < span.count) store(span.frames + 2 * s, exact::crush(load(span.frames + 2 * s), levels));
}

// Sample and hold: a new frame every "Rate reduce" samples.
void rateReduceStage(Voice& voice, const ChainSpan& span) {
  std::int32_t countdown = voice.holdCountdown;
  Frame held = load(voice.heldSample);
  const std::int32_t holdSamples = voice.chain.holdSamples;
  for (std::int32_t s = 0; s < span.count; ++s) {
    float* frame = span.frames + 2 * s;
    const std::int32_t c = countdown;
    countdown = c - 1;
    if (c >= 2) {
      store(frame, held);
    } else {
      held = load(frame);
      countdown = holdSamples;
    }
  }
  voice.holdCountdown = countdown;
  store(voice.heldSample, held);
}

// The stolen voice's last output fading out over the voice's own; below
// 1e-20 it is 0, like the filter and delay states, so that it never turns
// subnormal (and the stage stops running once both channels are 0).
void stealTailStage(Voice& voice, const ChainSpan& span) {
  Frame tail = load(voice.stealTail);
  for (std::int32_t s = 0; s < span.count; ++s) {
    float* frame = span.frames + 2 * s;
    tail = flushTiny(tail * kStealTailDecay);
    store(frame, load(frame) + tail);
  }
  store(voice.stealTail, tail);
}

// Adds the frames to the sums, four at a time where it can; the last frame
// is the voice's last output.
void mixStage(Voice& voice, const ChainSpan& span, float* mix, float* send) {
  MixSink sink{mix, send, voice.chain.reverbSend, load(voice.lastOutput)};
  const float* frames = span.frames;
  const std::int32_t count = span.count;  // in a local: the stores to the sums could alias the span
  std::int32_t s = 0;
  for (; kWideFrames && s + 4 <= count; s += 4) sink(s, loadQuad(frames + 2 * s));
  for (; s + 2 <= count; s += 2) sink(s, loadPair(frames + 2 * s));
  for (; s < count; ++s) sink(s, load(frames + 2 * s));
  store(voice.lastOutput, sink.last);
}

// The delay, with the level before it unless the autopan stage has set it.
template <class Post>
std::int32_t levelAndDelay(Voice& voice, const ChainSpan& span, bool levelled, Post& post) {
  if (levelled) return voiceDelayStage(voice, span, AsTheyAre{}, post);
  return voiceDelayStage(voice, span, LevelKernel(voice.chain), post);
}

}  // namespace

// Frames from to end - 1 of the span through the voice's lowpass.
void lowpassFrames(Voice& voice, float* frames, std::int32_t from, std::int32_t end) {
  const Frame dry = load(voice.chain.dryCoef);
  const Frame coef = load(voice.chain.filterCoef);
  Frame y = load(voice.filterState);
  for (std::int32_t s = from; s < end; ++s) {
    float* frame = frames + 2 * s;
    y = dry * load(frame) + coef * y;
    if (__builtin_expect(anyTiny(y), 0)) y = flushTiny(y);
    store(frame, y);
  }
  store(voice.filterState, y);
}

std::int32_t runStagesAfterLowpass(Voice& voice, const ChainSpan& span, float* mix, float* send) {
  const std::uint32_t stages = spanStages(voice);
  if (stages & kStageDrive) driveStage(voice, span);
  if (stages & kStageCrush) crushStage(voice, span);
  if (stages & kStageRateReduce) rateReduceStage(voice, span);
  if (stages & kStageRing) ringStage(voice, span);
  if (stages & kStageGator) gatorStage(voice, span);
  const bool levelled = (stages & kStageAutopan) != 0;
  if (levelled) widthAndAutopanStage(voice, span);
  if (stages & kStageStealTail) {
    // The tail adds to the delay's output before the mix.
    StoreSink frames{span.frames};
    ChainSpan rendered = span;
    rendered.count = levelAndDelay(voice, span, levelled, frames);
    stealTailStage(voice, rendered);
    mixStage(voice, rendered, mix, send);
    return rendered.count;
  }
  MixSink sums{mix, send, voice.chain.reverbSend, load(voice.lastOutput)};
  const std::int32_t rendered = levelAndDelay(voice, span, levelled, sums);
  store(voice.lastOutput, sums.last);
  return rendered;
}

std::int32_t runChain(Voice& voice, const ChainSpan& span, float* mix, float* send) {
  lowpassFrames(voice, span.frames, 0, span.count);
  return runStagesAfterLowpass(voice, span, mix, send);
}

// The filters' recursions are independent, so each runs in the lanes beside
// the others' and their latencies overlap: two voices per register, two
// registers side by side. Each lane computes what lowpassFrames does for
// its channel.
void lowpassGroup(Voice* const* voices, const ChainSpan* spans, int count, float* const* spare) {
  static_assert(kLowpassGroup == 4);
  // Lanes without a voice filter silence into a spare buffer.
  static const float kSilence[2 * kSegmentSamples] = {};
  float dry[2 * kLowpassGroup] = {};
  float coef[2 * kLowpassGroup] = {};
  float state[2 * kLowpassGroup] = {};
  std::int32_t both = kSegmentSamples;
  const float* in[kLowpassGroup];
  float* out[kLowpassGroup];
  for (int v = 0; v < kLowpassGroup; ++v) {
    in[v] = kSilence;
    out[v] = spare[v];
    if (v >= count) continue;
    const Voice& voice = *voices[v];
    for (int c = 0; c < 2; ++c) {
      dry[2 * v + c] = voice.chain.dryCoef[c];
      coef[2 * v + c] = voice.chain.filterCoef[c];
      state[2 * v + c] = voice.filterState[c];
    }
    in[v] = out[v] = spans[v].frames;
    if (spans[v].count < both) both = spans[v].count;
  }
#if defined(__AVX__)
  // All four voices in one register: the same lanes as the two below.
  const __m256 dry8 = _mm256_loadu_ps(dry), coef8 = _mm256_loadu_ps(coef);
  const __m256 magnitudeBits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 flushBelow = _mm256_set1_ps(kFlushBelow);
  __m256 y8 = _mm256_loadu_ps(state);
  const auto frameAt = [](const float* p) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))); };
  for (std::int32_t s = 0; s < both; ++s) {
    const __m128 x01 = _mm_loadh_pi(frameAt(in[0] + 2 * s), reinterpret_cast<const __m64*>(in[1] + 2 * s));
    const __m128 x23 = _mm_loadh_pi(frameAt(in[2] + 2 * s), reinterpret_cast<const __m64*>(in[3] + 2 * s));
    const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(x01), x23, 1);
    y8 = _mm256_add_ps(_mm256_mul_ps(dry8, x), _mm256_mul_ps(coef8, y8));
    const __m256 tiny = _mm256_cmp_ps(_mm256_and_ps(y8, magnitudeBits), flushBelow, _CMP_LT_OQ);
    if (__builtin_expect(_mm256_movemask_ps(tiny) != 0, 0)) y8 = _mm256_andnot_ps(tiny, y8);
    const __m128 y01 = _mm256_castps256_ps128(y8);
    const __m128 y23 = _mm256_extractf128_ps(y8, 1);
    _mm_storel_pi(reinterpret_cast<__m64*>(out[0] + 2 * s), y01);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out[1] + 2 * s), y01);
    _mm_storel_pi(reinterpret_cast<__m64*>(out[2] + 2 * s), y23);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out[3] + 2 * s), y23);
  }
  _mm256_storeu_ps(state, y8);
#else
  const FramePair dryA = loadPair(dry), dryB = loadPair(dry + 4);
  const FramePair coefA = loadPair(coef), coefB = loadPair(coef + 4);
  FramePair yA = loadPair(state), yB = loadPair(state + 4);
  const auto frameAt = [](const float* p) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))); };
  for (std::int32_t s = 0; s < both; ++s) {
    const auto xA = static_cast<FramePair>(_mm_movelh_ps(frameAt(in[0] + 2 * s), frameAt(in[1] + 2 * s)));
    const auto xB = static_cast<FramePair>(_mm_movelh_ps(frameAt(in[2] + 2 * s), frameAt(in[3] + 2 * s)));
    yA = dryA * xA + coefA * yA;
    yB = dryB * xB + coefB * yB;
    if (__builtin_expect(anyTiny(yA), 0)) yA = flushTiny(yA);
    if (__builtin_expect(anyTiny(yB), 0)) yB = flushTiny(yB);
    _mm_storel_pi(reinterpret_cast<__m64*>(out[0] + 2 * s), static_cast<__m128>(yA));
    _mm_storeh_pi(reinterpret_cast<__m64*>(out[1] + 2 * s), static_cast<__m128>(yA));
    _mm_storel_pi(reinterpret_cast<__m64*>(out[2] + 2 * s), static_cast<__m128>(yB));
    _mm_storeh_pi(reinterpret_cast<__m64*>(out[3] + 2 * s), static_cast<__m128>(yB));
  }
  storePair(state, yA);
  storePair(state + 4, yB);
#endif
  for (int v = 0; v < count; ++v) {
    voices[v]->filterState[0] = state[2 * v];
    voices[v]->filterState[1] = state[2 * v + 1];
    if (both < spans[v].count) lowpassFrames(*voices[v], spans[v].frames, both, spans[v].count);
  }
}

}  // namespace QUOR_VOICE_PATH
}  // namespace quor
