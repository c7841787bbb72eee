// The effect chain that every voice runs after its sample reader: lowpass,
// drive, bit crush, rate reduce, ring modulator, gator, width, pan with
// volume and velocity, the voice's own delay, the steal tail and the mix.
// Internal to the engine: voice_render.cpp composes the stages per sample.
//
// Stage arithmetic is single precision, on both channels of a Frame at once
// (stereo_frame.h). While a segment renders, the voice's chain state lives
// in a ChainState local, so that it can stay in registers from sample to
// sample. Optional stages are skipped by one test of a stage bit; skipping
// a stage never changes the output.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/engine.h"
#include "engine/stereo_frame.h"

namespace quor {

// Bits of ChainCoefficients::stages (from the settings) and of the stages
// of a segment (chainSegmentStages, which adds what the state asks for).
inline constexpr std::uint32_t kStageDrive = 1u << 0;
inline constexpr std::uint32_t kStageCrush = 1u << 1;
inline constexpr std::uint32_t kStageRateReduce = 1u << 2;
inline constexpr std::uint32_t kStageRing = 1u << 3;
inline constexpr std::uint32_t kStageGator = 1u << 4;
inline constexpr std::uint32_t kStageAutopan = 1u << 5;
inline constexpr std::uint32_t kStageStealTail = 1u << 6;

// [audio-thread] Derives voice.chain from the voice's settings, velocity and
// its filterCoef, driveGain, crushLevels, panLeft and panRight; part of
// resolveVoiceSettings whenever the settings or the rates changed.
void resolveChainCoefficients(const Engine& engine, Voice& voice);

// The ring modulator's gain at a phase (a sine in double precision).
float ringGain(double phase, float mix, float dry);
// The autopan gains at a phase, "Volume" included.
Frame autopanGains(double phase, float pan, float volume);

// A voice's chain state over one segment.
struct ChainState {
  Frame filter;
  Frame held;
  Frame stealTail;
  Frame lastOutput;
  double ringPhase;
  double autopanPhase;
  float gatorGain;
  std::int32_t holdCountdown;
  std::int32_t silentSamples;
  float smoothedDelay;
  std::int32_t writeIndex;
  std::int32_t filled;
  std::int32_t capacity;
  float* buffer;
};

namespace chain {

using namespace stereo;

inline constexpr float kStealTailDecay = 0.96f;
inline constexpr double kTwoPi = 6.283185307179586;

QUOR_HOT_INLINE ChainState loadState(const Voice& voice) {
  ChainState st;
  st.filter = stereo::load(voice.filterState);
  st.held = stereo::load(voice.heldSample);
  st.stealTail = stereo::load(voice.stealTail);
  st.lastOutput = stereo::load(voice.lastOutput);
  st.ringPhase = voice.ringPhase;
  st.autopanPhase = voice.autopanPhase;
  st.gatorGain = voice.gatorGain;
  st.holdCountdown = voice.holdCountdown;
  st.silentSamples = voice.silentSamples;
  st.smoothedDelay = voice.delay.smoothedDelay;
  st.writeIndex = voice.delay.writeIndex;
  st.filled = voice.delay.filled;
  st.capacity = voice.delay.capacity;
  st.buffer = voice.delay.buffer;
  return st;
}

QUOR_HOT_INLINE void storeState(Voice& voice, const ChainState& st) {
  stereo::store(voice.filterState, st.filter);
  stereo::store(voice.heldSample, st.held);
  stereo::store(voice.stealTail, st.stealTail);
  stereo::store(voice.lastOutput, st.lastOutput);
  voice.ringPhase = st.ringPhase;
  voice.autopanPhase = st.autopanPhase;
  voice.gatorGain = st.gatorGain;
  voice.holdCountdown = st.holdCountdown;
  voice.silentSamples = st.silentSamples;
  voice.delay.smoothedDelay = st.smoothedDelay;
  voice.delay.writeIndex = st.writeIndex;
  voice.delay.filled = st.filled;
}

// The stages that must run in a segment: those the settings engage, and
// those whose state has not come to rest.
QUOR_HOT_INLINE std::uint32_t segmentStages(const ChainCoefficients& c, const ChainState& st) {
  std::uint32_t stages = c.stages;
  // With "Rate reduce" 1 and no countdown running every frame passes as it is.
  if (c.holdSamples != 1 || st.holdCountdown > 1) stages |= kStageRateReduce;
  // With no depth and the gain at rest, multiplying by 1 changes nothing.
  if (st.gatorGain != 1.0f) stages |= kStageGator;
  // A zero tail adds nothing that could reach the sums.
  if (st.stealTail[0] != 0.0f || st.stealTail[1] != 0.0f) stages |= kStageStealTail;
  return stages;
}

QUOR_HOT_INLINE double advancePhase(double phase, double step) {
  phase += step;
  return phase >= kTwoPi ? phase - kTwoPi : phase;
}

QUOR_HOT_INLINE Frame lowpass(ChainState& st, const ChainCoefficients& c, Frame x) {
  const Frame y = flushTiny(load(c.dryCoef) * x + load(c.filterCoef) * st.filter);
  st.filter = y;
  return y;
}

// Soft clipper: a full-scale input stays at full scale.
QUOR_HOT_INLINE Frame drive(const ChainCoefficients& c, Frame x) {
  x = x * c.driveGain;
  x = x / (frameOf(bitsOf(x) & 0x7fffffff) + 1.0f);
  return x * c.driveMakeup;
}

QUOR_HOT_INLINE float crushValue(float x, double levels) {
  return static_cast<float>(std::floor(static_cast<double>(x) * levels + 0.5) / levels);
}

QUOR_HOT_INLINE Frame crush(const ChainCoefficients& c, Frame x) {
  const double levels = c.crushLevels;
  return Frame{crushValue(x[0], levels), crushValue(x[1], levels)};
}

// Sample and hold: a new frame every "Rate reduce" samples.
QUOR_HOT_INLINE Frame rateReduce(ChainState& st, const ChainCoefficients& c, Frame x) {
  const std::int32_t countdown = st.holdCountdown;
  st.holdCountdown = countdown - 1;
  if (countdown >= 2) return st.held;
  st.held = x;
  st.holdCountdown = c.holdSamples;
  return x;
}

// The sine uses the phase before the advance, so a fresh voice starts at phase 0.
QUOR_HOT_INLINE Frame ring(ChainState& st, const ChainCoefficients& c, Frame x) {
  const float g = ringGain(st.ringPhase, c.ringMix, c.ringDry);
  st.ringPhase = advancePhase(st.ringPhase, c.ringStep);
  return x * g;
}

// Open in the first half of each cycle of the song position, closed in the second.
QUOR_HOT_INLINE Frame gator(ChainState& st, const ChainCoefficients& c, Frame x, double position) {
  const double cycles = c.gatorCycles * position;
  const bool closed = cycles - std::floor(cycles) >= 0.5;
  st.gatorGain = approach(st.gatorGain, closed ? c.gatorClosed : 1.0f, c.gatorStep);
  return x * st.gatorGain;
}

// mid = (L + R) x 0.5 and side = (L - R) x 0.5 x width; lane 1 forms
// (R - L) x 0.5 x width, which is exactly -side.
QUOR_HOT_INLINE Frame stereoWidth(const ChainCoefficients& c, Frame x) {
  const Frame other = swapped(x);
  const Frame mid = (x + other) * 0.5f;
  const Frame side = (x - other) * 0.5f * load(c.width);
  return mid + side;
}

// Pan with volume, then velocity.
QUOR_HOT_INLINE Frame panAndLevel(ChainState& st, const ChainCoefficients& c, std::uint32_t stages, Frame x) {
  Frame gain = load(c.gain);
  if (stages & kStageAutopan) {
    gain = autopanGains(st.autopanPhase, c.pan, c.volume);
    st.autopanPhase = advancePhase(st.autopanPhase, c.autopanStep);
  }
  return x * gain * load(c.velocity);
}

// The voice's stereo delay: a gliding, linearly interpolated read with
// cross-fed feedback. Clears active once a finished voice's echoes are silent.
QUOR_HOT_INLINE Frame voiceDelay(ChainState& st, const ChainCoefficients& c, Frame x, bool ended, bool& active) {
  const float smoothed = approach(st.smoothedDelay, c.delayTarget, kDelayGlidePerSample);
  st.smoothedDelay = smoothed;
  std::int32_t d = static_cast<std::int32_t>(smoothed);
  if (d <= 0) {
    d = 1;
  } else if (d > st.capacity - 2) {
    d = st.capacity - 2;
  }
  Frame read = both(0.0f);
  const std::int32_t at = st.writeIndex;
  if (st.filled > d + 1) {
    const float f = smoothed - static_cast<float>(d);
    std::int32_t k = at - d;
    if (k < 0) k += st.capacity;
    const std::int32_t k1 = k == 0 ? st.capacity - 1 : k - 1;
    read = both(1.0f - f) * load(st.buffer + 2 * k) + both(f) * load(st.buffer + 2 * k1);
  }
  const Frame other = swapped(read);
  const Frame fed = (read * load(c.feedbackKeep) + other * load(c.feedbackCross)) * load(c.feedback) + x;
  stereo::store(st.buffer + 2 * at, clampDelayWrite(fed));
  st.writeIndex = at + 1 == st.capacity ? 0 : at + 1;
  if (st.filled < st.capacity) st.filled += 1;
  if (ended) {
    if (std::fabs(read[0]) + std::fabs(read[1]) < 1e-7f) {
      st.silentSamples += 1;
    } else {
      st.silentSamples = 0;
    }
    if (c.delayMixAndCross < 1e-5f || st.silentSamples > st.capacity) active = false;
  }
  return x + read * load(c.delayMix) + other * load(c.echoCross);
}

// Stages 1 to 10 on the reader's frame; adds the result to the sums of the
// sample (an interleaved frame and the reverb send).
QUOR_HOT_INLINE void run(ChainState& st, const ChainCoefficients& c, std::uint32_t stages, Frame x, double position,
                         bool ended, bool& active, float* mix, float* send) {
  x = lowpass(st, c, x);
  if (stages & kStageDrive) x = drive(c, x);
  if (stages & kStageCrush) x = crush(c, x);
  if (stages & kStageRateReduce) x = rateReduce(st, c, x);
  if (stages & kStageRing) x = ring(st, c, x);
  if (stages & kStageGator) x = gator(st, c, x, position);
  x = stereoWidth(c, x);
  x = panAndLevel(st, c, stages, x);
  x = voiceDelay(st, c, x, ended, active);
  if (stages & kStageStealTail) {
    st.stealTail = st.stealTail * kStealTailDecay;
    x += st.stealTail;
  }
  st.lastOutput = x;
  stereo::store(mix, stereo::load(mix) + x);
  *send += (x[0] + x[1]) * 0.5f * c.reverbSend;
}

}  // namespace chain
}  // namespace quor
