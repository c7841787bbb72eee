// The effect chain that every voice runs after its sample reader: lowpass,
// drive, bit crush, rate reduce, ring modulator, gator, width, pan with
// volume and velocity, the voice's own delay, the steal tail and the mix.
// Internal to the engine: voice_render.cpp composes the stages per sample.
//
// Stage arithmetic is single precision, on both channels of a Frame at once
// (stereo_frame.h). The stages that run for every voice are inline here; the
// optional ones live in pad_chain.cpp and are skipped by one test of
// ChainCoefficients::stages. Skipping a stage never changes the output.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/engine.h"
#include "engine/stereo_frame.h"

namespace quor {

// Bits of ChainCoefficients::stages.
inline constexpr std::uint32_t kStageDrive = 1u << 0;
inline constexpr std::uint32_t kStageCrush = 1u << 1;
inline constexpr std::uint32_t kStageRateReduce = 1u << 2;
inline constexpr std::uint32_t kStageRing = 1u << 3;
inline constexpr std::uint32_t kStageGator = 1u << 4;
inline constexpr std::uint32_t kStageAutopan = 1u << 5;
inline constexpr std::uint32_t kStageStealTail = 1u << 6;

// [audio-thread] Derives voice.chain from the voice's settings and its
// filterCoef, driveGain, panLeft and panRight; part of resolveVoiceSettings
// whenever the settings or the rates changed.
void resolveChainCoefficients(const Engine& engine, Voice& voice);
// [audio-thread] The parts of voice.chain that follow the voice's velocity
// and state (which optional stages must run); the last step of every
// resolveVoiceSettings.
void resolveChainStages(Voice& voice);

// The optional stages, [audio-thread], each on one frame of the voice.
Frame driveStage(const Voice& voice, Frame x);
Frame crushStage(const Voice& voice, Frame x);
Frame rateReduceStage(Voice& voice, Frame x);
Frame ringStage(Voice& voice, Frame x);
Frame gatorStage(Voice& voice, Frame x, double position);
// The autopan gains of this sample ("Volume" included); advances the phase.
Frame autopanGains(Voice& voice);

namespace chain {

using namespace stereo;

inline constexpr float kStealTailDecay = 0.96f;

QUOR_HOT_INLINE Frame lowpass(Voice& voice, Frame x) {
  const ChainCoefficients& c = voice.chain;
  const Frame y = flushTiny(load(c.dryCoef) * x + load(c.filterCoef) * load(voice.filterState));
  store(voice.filterState, y);
  return y;
}

// mid = (L + R) x 0.5 and side = (L - R) x 0.5 x width; lane 1 forms
// (R - L) x 0.5 x width, which is exactly -side.
QUOR_HOT_INLINE Frame stereoWidth(const Voice& voice, Frame x) {
  const Frame other = swapped(x);
  const Frame mid = (x + other) * 0.5f;
  const Frame side = (x - other) * 0.5f * load(voice.chain.width);
  return mid + side;
}

// The voice's stereo delay: a gliding, linearly interpolated read with
// cross-fed feedback. Ends a finished voice once its echoes are silent.
QUOR_HOT_INLINE Frame voiceDelay(Voice& voice, Frame x) {
  DelayLine& line = voice.delay;
  const ChainCoefficients& c = voice.chain;
  const float smoothed = approach(line.smoothedDelay, c.delayTarget, kDelayGlidePerSample);
  line.smoothedDelay = smoothed;
  std::int32_t d = static_cast<std::int32_t>(smoothed);
  if (d <= 0) {
    d = 1;
  } else if (d > line.capacity - 2) {
    d = line.capacity - 2;
  }
  Frame read = both(0.0f);
  const std::int32_t at = line.writeIndex;
  if (line.filled > d + 1) {
    const float f = smoothed - static_cast<float>(d);
    std::int32_t k = at - d;
    if (k < 0) k += line.capacity;
    const std::int32_t k1 = k == 0 ? line.capacity - 1 : k - 1;
    read = both(1.0f - f) * load(line.buffer + 2 * k) + both(f) * load(line.buffer + 2 * k1);
  }
  const Frame other = swapped(read);
  const Frame fed = (read * load(c.feedbackKeep) + other * load(c.feedbackCross)) * load(c.feedback) + x;
  store(line.buffer + 2 * at, clampDelayWrite(fed));
  line.writeIndex = at + 1 == line.capacity ? 0 : at + 1;
  if (line.filled < line.capacity) line.filled += 1;
  if (voice.ended) {
    if (std::fabs(read[0]) + std::fabs(read[1]) < 1e-7f) {
      voice.silentSamples += 1;
    } else {
      voice.silentSamples = 0;
    }
    if (c.delayMix[0] + c.echoCross[0] < 1e-5f || voice.silentSamples > line.capacity) voice.active = false;
  }
  return x + read * load(c.delayMix) + other * load(c.echoCross);
}

// The stolen voice's last output fading out, then the mix into the sums.
QUOR_HOT_INLINE void stealTailAndMix(Voice& voice, Frame x, float& left, float& right, float& send) {
  // A zero tail adds nothing that could reach the sums.
  if (voice.chain.stages & kStageStealTail) {
    const Frame tail = load(voice.stealTail) * kStealTailDecay;
    store(voice.stealTail, tail);
    x += tail;
  }
  store(voice.lastOutput, x);
  left += x[0];
  right += x[1];
  send += (x[0] + x[1]) * 0.5f * voice.chain.reverbSend;
}

// Stages 1 to 10 on the reader's frame.
QUOR_HOT_INLINE void run(Voice& voice, Frame x, float& left, float& right, float& send, double position) {
  const std::uint32_t stages = voice.chain.stages;
  x = lowpass(voice, x);
  if (stages & kStageDrive) x = driveStage(voice, x);
  if (stages & kStageCrush) x = crushStage(voice, x);
  if (stages & kStageRateReduce) x = rateReduceStage(voice, x);
  if (stages & kStageRing) x = ringStage(voice, x);
  if (stages & kStageGator) x = gatorStage(voice, x, position);
  x = stereoWidth(voice, x);
  const Frame gain = (stages & kStageAutopan) ? autopanGains(voice) : load(voice.chain.gain);
  x = x * gain * load(voice.chain.velocity);
  x = voiceDelay(voice, x);
  stealTailAndMix(voice, x, left, right, send);
}

}  // namespace chain
}  // namespace quor
