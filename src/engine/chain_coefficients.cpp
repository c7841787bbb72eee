// The per-block values of the pad effect chain, derived from a voice's
// settings whenever they or the rates change: after a change of settings
// alone, only the values those settings feed.
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/pad_chain.h"
#include "engine/voice.h"

namespace quor {

namespace {

constexpr double kMaxTailSeconds = 90.0;

// A stage's bit is set once its setting leaves neutral. Bit crush runs the other way: 15.9 and
// above counts as off.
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

void resolveChainCoefficients(const Engine& engine, Voice& voice) { resolveChangedChainCoefficients(engine, voice, ~0u); }

// Each value below is derived again when a setting it is a function of
// changed; those of the rate alone come with every setting's bit. A new value
// goes under the bits of all the settings it reads.
void resolveChangedChainCoefficients(const Engine& engine, Voice& voice, std::uint32_t changed) {
  const auto any = [changed](std::initializer_list<int> settings) {
    for (const int k : settings) {
      if (changed & (1u << k)) return true;
    }
    return false;
  };
  const float* s = voice.settings;
  ChainCoefficients& c = voice.chain;
  const double rate = engine.sampleRate;
  c.stages = settingStages(s);
  if (any({kPadRateReduce})) c.holdSamples = static_cast<std::int32_t>(s[kPadRateReduce]);
  if (any({kPadLowpass})) {
    c.filterCoef[0] = c.filterCoef[1] = voice.filterCoef;
    c.dryCoef[0] = c.dryCoef[1] = 1.0f - voice.filterCoef;
  }
  if (any({kPadStereoWidth})) c.width[0] = c.width[1] = s[kPadStereoWidth];
  if (any({kPadVolume, kPadPan})) {
    c.gain[0] = s[kPadVolume] * voice.panLeft;
    c.gain[1] = s[kPadVolume] * voice.panRight;
    c.pan = s[kPadPan];
    c.volume = s[kPadVolume];
  }
  if (any({kPadEchoCross})) {
    const float cross = s[kPadEchoCross] * 0.5f;
    c.feedbackKeep[0] = c.feedbackKeep[1] = 1.0f - cross;
    c.feedbackCross[0] = c.feedbackCross[1] = cross;
    c.echoCross[0] = c.echoCross[1] = s[kPadEchoCross];
  }
  if (any({kPadFeedback})) c.feedback[0] = c.feedback[1] = s[kPadFeedback];
  if (any({kPadDelayMix})) c.delayMix[0] = c.delayMix[1] = s[kPadDelayMix];
  if (any({kPadDelayMix, kPadEchoCross})) c.delayMixAndCross = s[kPadDelayMix] + s[kPadEchoCross];
  if (any({kPadReverbSend})) c.reverbSend = s[kPadReverbSend];
  if (any({kPadDistortion})) {
    c.driveGain = voice.driveGain;
    c.driveMakeup = 1.0f / voice.driveGain + 1.0f;
  }
  if (any({kPadBitCrush})) c.crushLevels = voice.crushLevels;
  if (any({kPadRingMix})) {
    c.ringMix = s[kPadRingMix];
    c.ringDry = 1.0f - s[kPadRingMix];
  }
  if (any({kPadGatorDepth})) c.gatorClosed = 1.0f - s[kPadGatorDepth];
  if (any({kPadDelayTime})) c.delayTarget = delayTargetSamples(s[kPadDelayTime], rate);
  // The same double operations the per-sample formulas name, done once.
  if (any({kPadRingFreq})) c.ringStep = kTwoPi * static_cast<double>(s[kPadRingFreq]) / rate;
  if (any({kPadAutopan})) c.autopanStep = kTwoPi * static_cast<double>(s[kPadAutopan]) / rate;
  if (any({kPadGatorRate})) c.gatorCycles = powerOfTwo(static_cast<int>(s[kPadGatorRate]) - 2);
  if (changed == ~0u) {
    c.gatorStep = 1.0f / static_cast<float>(rate * 0.001);
    c.tailLimit = static_cast<std::int32_t>(rate * kMaxTailSeconds);
  }
}

}  // namespace quor
