// The pad effect chain: its per-block values and every stage but the delay
// (voice_delay.cpp). The sine and square roots of the ring modulator and
// autopan are taken in double precision and rounded once.
#include "engine/pad_chain.h"

#include <emmintrin.h>

#include <cmath>

#include "engine/math_shortcuts.h"
#include "engine/stereo_frame.h"
#include "engine/voice.h"

namespace quor {

namespace {

using namespace stereo;

constexpr double kMaxTailSeconds = 90.0;
constexpr float kStealTailDecay = 0.96f;

std::uint32_t settingStages(const float* s) {
  std::uint32_t stages = 0;
  if (s[kPadDistortion] > 1e-4f) stages |= kStageDrive;
  if (s[kPadBitCrush] < 15.9f) stages |= kStageCrush;
  if (s[kPadRingMix] > 1e-4f) stages |= kStageRing;
  if (s[kPadGatorDepth] != 0.0f) stages |= kStageGator;
  if (s[kPadAutopan] > 1e-4f) stages |= kStageAutopan;
  return stages;
}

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

QUOR_HOT_INLINE double advancePhase(double phase, double step) {
  phase += step;
  return phase >= kTwoPi ? phase - kTwoPi : phase;
}

void lowpassStage(Voice& voice, const ChainSpan& span) {
  const Frame dry = load(voice.chain.dryCoef);
  const Frame coef = load(voice.chain.filterCoef);
  Frame y = load(voice.filterState);
  for (std::int32_t s = 0; s < span.count; ++s) {
    float* frame = span.frames + 2 * s;
    y = flushTiny(dry * load(frame) + coef * y);
    store(frame, y);
  }
  store(voice.filterState, y);
}

// Soft clipper: a full-scale input stays at full scale.
void driveStage(const Voice& voice, const ChainSpan& span) {
  const float gain = voice.chain.driveGain;
  const float makeup = voice.chain.driveMakeup;
  const auto shape = [gain, makeup](auto x) {
    x = x * gain;
    x = x / (magnitudeOf(x) + 1.0f);
    return x * makeup;
  };
  std::int32_t s = 0;
  for (; s + 2 <= span.count; s += 2) storePair(span.frames + 2 * s, shape(loadPair(span.frames + 2 * s)));
  if (s < span.count) {
    const FramePair last = shape(pairOf(load(span.frames + 2 * s)));
    store(span.frames + 2 * s, Frame{last[0], last[1]});
  }
}

// Rounded to a multiple of 1 / levels, in double precision.
void crushStage(const Voice& voice, const ChainSpan& span) {
  const double levels = voice.chain.crushLevels;
  std::int32_t s = 0;
  for (; s + 2 <= span.count; s += 2) {
    float* frames = span.frames + 2 * s;
    const Frame first = exact::crush(load(frames), levels);
    const Frame second = exact::crush(load(frames + 2), levels);
    storePair(frames, FramePair{first[0], first[1], second[0], second[1]});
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

// A phase in [0, 2pi) that advances by less than 2pi stays there, and so
// within the range of the sine of math_shortcuts.h, from frame to frame.
bool phaseStaysInTurn(double phase, double step) {
  return phase >= 0.0 && phase < kTwoPi && step >= 0.0 && step < kTwoPi;
}

// The sine uses the phase before the advance, so a fresh voice starts at phase 0.
void ringStage(Voice& voice, const ChainSpan& span) {
  const ChainCoefficients& c = voice.chain;
  double phase = voice.ringPhase;
  std::int32_t s = 0;
  if (phaseStaysInTurn(phase, c.ringStep)) {
    for (; s + 2 <= span.count; s += 2) {
      const double next = advancePhase(phase, c.ringStep);
      const Frame g = exact::sinesAsFloat(Double2{phase, next}) * c.ringMix + c.ringDry;
      phase = advancePhase(next, c.ringStep);
      float* frames = span.frames + 2 * s;
      storePair(frames, loadPair(frames) * FramePair{g[0], g[0], g[1], g[1]});
    }
  }
  for (; s < span.count; ++s) {
    float* frame = span.frames + 2 * s;
    const float g = exact::sineAsFloat(phase) * c.ringMix + c.ringDry;
    phase = advancePhase(phase, c.ringStep);
    store(frame, load(frame) * g);
  }
  voice.ringPhase = phase;
}

// The half cycle of the song position that frame s lies in: twice the
// whole cycles, plus 1 in the closed second half. Positions only grow from
// frame to frame, so this never falls, and all the frames between two in
// the same half cycle lie in it too.
struct GateHalf {
  double index;
  bool closed;
};

GateHalf gateHalf(const ChainCoefficients& c, const ChainSpan& span, std::int32_t s) {
  const double cycles = c.gatorCycles * span.position.at(s);
  const double whole = exact::floor(cycles);
  const bool closed = cycles - whole >= 0.5;
  return GateHalf{2.0 * whole + (closed ? 1.0 : 0.0), closed};
}

// The number of frames from s on that lie in the half cycle of frame s.
std::int32_t framesInGateHalf(const ChainCoefficients& c, const ChainSpan& span, std::int32_t s, double half) {
  std::int32_t beyond = span.count - 1;  // the first frame known to lie beyond
  if (gateHalf(c, span, beyond).index == half) return span.count - s;
  std::int32_t inside = s + 1;  // the frames before it lie in the half cycle
  while (inside < beyond) {
    const std::int32_t mid = inside + (beyond - inside) / 2;
    if (gateHalf(c, span, mid).index == half) {
      inside = mid + 1;
    } else {
      beyond = mid;
    }
  }
  return inside - s;
}

// Open in the first half of each cycle of the song position, closed in the
// second; the gain follows with a 1 ms full swing.
void gatorStage(Voice& voice, const ChainSpan& span) {
  const ChainCoefficients& c = voice.chain;
  float gain = voice.gatorGain;
  for (std::int32_t s = 0; s < span.count;) {
    const GateHalf half = gateHalf(c, span, s);
    const std::int32_t end = s + framesInGateHalf(c, span, s, half.index);
    const float target = half.closed ? c.gatorClosed : 1.0f;
    for (; s < end && gain != target; ++s) {
      gain = approach(gain, target, c.gatorStep);
      store(span.frames + 2 * s, load(span.frames + 2 * s) * gain);
    }
    // At the target the gain stays where it is.
    for (; s + 2 <= end; s += 2) storePair(span.frames + 2 * s, loadPair(span.frames + 2 * s) * gain);
    if (s < end) {
      store(span.frames + 2 * s, load(span.frames + 2 * s) * gain);
      ++s;
    }
  }
  voice.gatorGain = gain;
}

// Stereo width: mid = (L + R) x 0.5 and side = (L - R) x 0.5 x width; the
// right channel forms (R - L) x 0.5 x width, which is exactly -side.
template <class F>
QUOR_HOT_INLINE F widened(F x, float width) {
  const F other = swapped(x);
  const F mid = (x + other) * 0.5f;
  const F side = (x - other) * 0.5f * width;
  return mid + side;
}

// Width, then pan and volume, then velocity, with the pan gains of the block.
void widthAndLevelStage(const Voice& voice, const ChainSpan& span) {
  const ChainCoefficients& c = voice.chain;
  const float width = c.width[0];
  const FramePair gain = pairOf(load(c.gain));
  const float velocity = c.velocity[0];
  std::int32_t s = 0;
  for (; s + 2 <= span.count; s += 2) {
    float* frames = span.frames + 2 * s;
    storePair(frames, widened(loadPair(frames), width) * gain * velocity);
  }
  if (s < span.count) {
    float* frame = span.frames + 2 * s;
    store(frame, widened(load(frame), width) * load(c.gain) * velocity);
  }
}

// The pan gains of the autopan, sqrt((1 - p) / 2) and sqrt((1 + p) / 2)
// with p = pan + 0.8 sin(phase) clamped to [-1, 1], each in double
// precision and then rounded to single.
Frame autopanPanGains(double phase, double pan) {
  double p = pan + 0.8 * std::sin(phase);
  p = p < -1.0 ? -1.0 : (p > 1.0 ? 1.0 : p);
  return Frame{static_cast<float>(std::sqrt((1.0 - p) / 2.0)), static_cast<float>(std::sqrt((1.0 + p) / 2.0))};
}

// The same from a sine of math_shortcuts.h, when that is sure to give the
// same floats. Where the library's sine differs from it by up to its
// tolerance, p and (1 -+ p) / 2 move by at most that plus a few units of
// 2^-53, and a gain g by at most twice that over g, plus its own rounding.
QUOR_HOT_INLINE bool autopanPanGainsSurely(double sine, double tolerance, double pan, Frame& gains) {
  double p = pan + 0.8 * sine;
  p = p > 1.0 ? 1.0 : p;
  p = p < -1.0 ? -1.0 : p;
  const Double2 halves = (Double2{1.0, 1.0} - Double2{p, -p}) * 0.5;  // exactly / 2
  const Double2 g = _mm_sqrt_pd(halves);
  const Double2 moved = 2.0 * (tolerance + 0x1p-49) / g + 0x1p-52;
  return exact::roundsSurely(g, moved, gains);
}

// Width, then the pan of the autopan oscillator with volume, then velocity,
// two frames at a time where the phase allows.
void widthAndAutopanStage(Voice& voice, const ChainSpan& span) {
  const ChainCoefficients& c = voice.chain;
  const auto pan = static_cast<double>(c.pan);
  double phase = voice.autopanPhase;
  std::int32_t s = 0;
  if (phaseStaysInTurn(phase, c.autopanStep)) {
    for (; s + 2 <= span.count; s += 2) {
      const double next = advancePhase(phase, c.autopanStep);
      const exact::Sine2 sines = exact::sine(Double2{phase, next});
      Frame first, second;
      if (!autopanPanGainsSurely(sines.value[0], sines.tolerance[0], pan, first)) first = autopanPanGains(phase, pan);
      if (!autopanPanGainsSurely(sines.value[1], sines.tolerance[1], pan, second)) second = autopanPanGains(next, pan);
      phase = advancePhase(next, c.autopanStep);
      const FramePair gain = c.volume * FramePair{first[0], first[1], second[0], second[1]};
      float* frames = span.frames + 2 * s;
      storePair(frames, widened(loadPair(frames), c.width[0]) * gain * c.velocity[0]);
    }
  }
  for (; s < span.count; ++s) {
    float* frame = span.frames + 2 * s;
    Frame gain;
    const exact::Sine sine = exact::sineCovers(phase) ? exact::sine(phase) : exact::Sine{0.0, 0.0};
    if (!exact::sineCovers(phase) || !autopanPanGainsSurely(sine.value, sine.tolerance, pan, gain)) {
      gain = autopanPanGains(phase, pan);
    }
    phase = advancePhase(phase, c.autopanStep);
    store(frame, widened(load(frame), c.width[0]) * (c.volume * gain) * c.velocity[0]);
  }
  voice.autopanPhase = phase;
}

// The stolen voice's last output fading out over the voice's own.
void stealTailStage(Voice& voice, const ChainSpan& span) {
  Frame tail = load(voice.stealTail);
  for (std::int32_t s = 0; s < span.count; ++s) {
    float* frame = span.frames + 2 * s;
    tail = tail * kStealTailDecay;
    store(frame, load(frame) + tail);
  }
  store(voice.stealTail, tail);
}

// Adds the frames to the sums, four at a time where it can; the last frame
// is the voice's last output.
void mixStage(Voice& voice, const ChainSpan& span, float* mix, float* send) {
  const float reverbSend = voice.chain.reverbSend;
  const float* frames = span.frames;
  std::int32_t s = 0;
  for (; s + 4 <= span.count; s += 4) {
    const FramePair a = loadPair(frames + 2 * s);
    const FramePair b = loadPair(frames + 2 * s + 4);
    storePair(mix + 2 * s, loadPair(mix + 2 * s) + a);
    storePair(mix + 2 * s + 4, loadPair(mix + 2 * s + 4) + b);
    const FramePair lefts = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    const FramePair rights = __builtin_shufflevector(a, b, 1, 3, 5, 7);
    storePair(send + s, loadPair(send + s) + (lefts + rights) * 0.5f * reverbSend);
  }
  for (; s < span.count; ++s) {
    const Frame x = load(frames + 2 * s);
    store(mix + 2 * s, load(mix + 2 * s) + x);
    send[s] += (x[0] + x[1]) * 0.5f * reverbSend;
  }
  voice.lastOutput[0] = frames[2 * span.count - 2];
  voice.lastOutput[1] = frames[2 * span.count - 1];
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
  c.gatorCycles = std::ldexp(1.0, static_cast<int>(s[kPadGatorRate]) - 2);
  c.tailLimit = static_cast<std::int32_t>(rate * kMaxTailSeconds);
}

std::int32_t runChain(Voice& voice, const ChainSpan& span, float* mix, float* send) {
  const std::uint32_t stages = spanStages(voice);
  lowpassStage(voice, span);
  if (stages & kStageDrive) driveStage(voice, span);
  if (stages & kStageCrush) crushStage(voice, span);
  if (stages & kStageRateReduce) rateReduceStage(voice, span);
  if (stages & kStageRing) ringStage(voice, span);
  if (stages & kStageGator) gatorStage(voice, span);
  if (stages & kStageAutopan) {
    widthAndAutopanStage(voice, span);
  } else {
    widthAndLevelStage(voice, span);
  }
  ChainSpan rendered = span;
  rendered.count = voiceDelayStage(voice, span);
  if (stages & kStageStealTail) stealTailStage(voice, rendered);
  mixStage(voice, rendered, mix, send);
  return rendered.count;
}

}  // namespace quor
