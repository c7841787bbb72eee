// The optional stages of the pad effect chain and the per-block values they
// use. The sine and square roots of the ring modulator and autopan are
// taken in double precision and rounded once.
#include "engine/pad_chain.h"

#include <cmath>

#include "engine/voice.h"

namespace quor {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMaxTailSeconds = 90.0;

double advancePhase(double phase, double step) {
  phase += step;
  return phase >= kTwoPi ? phase - kTwoPi : phase;
}

// Soft clipper: a full-scale input stays at full scale.
float shape(float x, float g, float makeup) {
  x = x * g;
  x = x / (std::fabs(x) + 1.0f);
  return x * makeup;
}

float crush(float x, float levels) {
  const double q = levels;
  return static_cast<float>(std::floor(static_cast<double>(x) * q + 0.5) / q);
}

}  // namespace

void resolveChainStages(Voice& voice) {
  const float* s = voice.settings;
  ChainCoefficients& c = voice.chain;
  std::uint32_t stages = 0;
  if (s[kPadDistortion] > 1e-4f) stages |= kStageDrive;
  if (s[kPadBitCrush] < 15.9f) stages |= kStageCrush;
  // With "Rate reduce" 1 and no countdown running every frame passes as it is.
  if (c.holdSamples != 1 || voice.holdCountdown > 1) stages |= kStageRateReduce;
  if (s[kPadRingMix] > 1e-4f) stages |= kStageRing;
  // With no depth and the gain at rest, multiplying by 1 changes nothing.
  if (s[kPadGatorDepth] != 0.0f || voice.gatorGain != 1.0f) stages |= kStageGator;
  if (s[kPadAutopan] > 1e-4f) stages |= kStageAutopan;
  if (voice.stealTail[0] != 0.0f || voice.stealTail[1] != 0.0f) stages |= kStageStealTail;
  c.stages = stages;
  c.velocity[0] = c.velocity[1] = voice.velocity;
}

void resolveChainCoefficients(const Engine& engine, Voice& voice) {
  const float* s = voice.settings;
  ChainCoefficients& c = voice.chain;
  const double rate = engine.sampleRate;
  c.holdSamples = static_cast<std::int32_t>(s[kPadRateReduce]);
  c.filterCoef[0] = c.filterCoef[1] = voice.filterCoef;
  c.dryCoef[0] = c.dryCoef[1] = 1.0f - voice.filterCoef;
  c.width[0] = c.width[1] = s[kPadStereoWidth];
  c.gain[0] = s[kPadVolume] * voice.panLeft;
  c.gain[1] = s[kPadVolume] * voice.panRight;
  const float cross = s[kPadEchoCross] * 0.5f;
  c.feedbackKeep[0] = c.feedbackKeep[1] = 1.0f - cross;
  c.feedbackCross[0] = c.feedbackCross[1] = cross;
  c.feedback[0] = c.feedback[1] = s[kPadFeedback];
  c.delayMix[0] = c.delayMix[1] = s[kPadDelayMix];
  c.echoCross[0] = c.echoCross[1] = s[kPadEchoCross];
  c.reverbSend = s[kPadReverbSend];
  c.driveMakeup = 1.0f / voice.driveGain + 1.0f;
  c.delayTarget = delayTargetSamples(s[kPadDelayTime], rate);
  c.gatorStep = 1.0f / static_cast<float>(rate * 0.001);
  // The same double operations the per-sample formulas name, done once.
  c.ringStep = kTwoPi * static_cast<double>(s[kPadRingFreq]) / rate;
  c.autopanStep = kTwoPi * static_cast<double>(s[kPadAutopan]) / rate;
  c.gatorCycles = std::ldexp(1.0, static_cast<int>(s[kPadGatorRate]) - 2);
  c.tailLimit = static_cast<std::int32_t>(rate * kMaxTailSeconds);
}

Frame driveStage(const Voice& voice, Frame x) {
  return Frame{shape(x[0], voice.driveGain, voice.chain.driveMakeup), shape(x[1], voice.driveGain, voice.chain.driveMakeup)};
}

Frame crushStage(const Voice& voice, Frame x) { return Frame{crush(x[0], voice.crushLevels), crush(x[1], voice.crushLevels)}; }

// Sample and hold: a new frame every "Rate reduce" samples.
Frame rateReduceStage(Voice& voice, Frame x) {
  const std::int32_t c = voice.holdCountdown;
  voice.holdCountdown = c - 1;
  if (c >= 2) return stereo::load(voice.heldSample);
  stereo::store(voice.heldSample, x);
  voice.holdCountdown = voice.chain.holdSamples;
  return x;
}

// The sine uses the phase before the advance, so a fresh voice starts at phase 0.
Frame ringStage(Voice& voice, Frame x) {
  const float mix = voice.settings[kPadRingMix];
  const float g = static_cast<float>(std::sin(voice.ringPhase)) * mix + (1.0f - mix);
  voice.ringPhase = advancePhase(voice.ringPhase, voice.chain.ringStep);
  return x * g;
}

// Open in the first half of each cycle of the song position, closed in the second.
Frame gatorStage(Voice& voice, Frame x, double position) {
  const double cycles = voice.chain.gatorCycles * position;
  const bool closed = cycles - std::floor(cycles) >= 0.5;
  const float target = closed ? 1.0f - voice.settings[kPadGatorDepth] : 1.0f;
  voice.gatorGain = stereo::approach(voice.gatorGain, target, voice.chain.gatorStep);
  return x * voice.gatorGain;
}

Frame autopanGains(Voice& voice) {
  double p = static_cast<double>(voice.settings[kPadPan]) + 0.8 * std::sin(voice.autopanPhase);
  p = p < -1.0 ? -1.0 : (p > 1.0 ? 1.0 : p);
  const float volume = voice.settings[kPadVolume];
  voice.autopanPhase = advancePhase(voice.autopanPhase, voice.chain.autopanStep);
  return Frame{volume * static_cast<float>(std::sqrt((1.0 - p) / 2.0)),
               volume * static_cast<float>(std::sqrt((1.0 + p) / 2.0))};
}

}  // namespace quor
