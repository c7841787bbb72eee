// The per-block values of the pad effect chain, derived from a voice's
// settings whenever they or the rates change.
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/pad_chain.h"
#include "engine/voice.h"

namespace quor {

namespace {

constexpr double kMaxTailSeconds = 90.0;

std::uint32_t settingStages(const float* s) {
  std::uint32_t stages = 0;
  if (s[kPadDistortion] > 1e-4f) stages |= kStageDrive;
  if (s[kPadBitCrush] < 15.9f) stages |= kStageCrush;
  if (s[kPadRingMix] > 1e-4f) stages |= kStageRing;
  if (s[kPadGatorDepth] != 0.0f) stages |= kStageGator;
  if (s[kPadAutopan] > 1e-4f) stages |= kStageAutopan;
  return stages;
}

// 2^n, the bits std::ldexp(1.0, n) gives, built directly for the exponents
// of normal numbers (all that a setting's range reaches).
double powerOfTwo(int n) {
  if (n < -1022 || n > 1023) return std::ldexp(1.0, n);
  return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + n) << 52);
}

}  // namespace

void resolveChainCoefficients(const Engine& engine, Voice& voice) {
  const float* s = voice.settings;
  ChainCoefficients& c = voice.chain;
  const double rate = engine.sampleRate;
  c.stages = settingStages(s);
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
  c.delayMixAndCross = s[kPadDelayMix] + s[kPadEchoCross];
  c.reverbSend = s[kPadReverbSend];
  c.driveGain = voice.driveGain;
  c.driveMakeup = 1.0f / voice.driveGain + 1.0f;
  c.crushLevels = voice.crushLevels;
  c.ringMix = s[kPadRingMix];
  c.ringDry = 1.0f - s[kPadRingMix];
  c.gatorClosed = 1.0f - s[kPadGatorDepth];
  c.pan = s[kPadPan];
  c.volume = s[kPadVolume];
  c.delayTarget = delayTargetSamples(s[kPadDelayTime], rate);
  c.gatorStep = 1.0f / static_cast<float>(rate * 0.001);
  // The same double operations the per-sample formulas name, done once.
  c.ringStep = kTwoPi * static_cast<double>(s[kPadRingFreq]) / rate;
  c.autopanStep = kTwoPi * static_cast<double>(s[kPadAutopan]) / rate;
  c.gatorCycles = powerOfTwo(static_cast<int>(s[kPadGatorRate]) - 2);
  c.tailLimit = static_cast<std::int32_t>(rate * kMaxTailSeconds);
}

}  // namespace quor
