// The master bus: one fixed chain from the voice sums to the output frame.
// Exponentials are taken once per block, and only when the settings changed;
// per sample only the compressor's power (above its threshold), the
// limiter's tanh (above 0.85) and the crusher's and gator's floors run. The
// bus renders a segment at a time with its state in locals.
#include "engine/master_bus.h"

#include <cmath>
#include <cstring>

#include "engine/dsp_basics.h"
#include "engine/math_shortcuts.h"
#include "engine/stereo_frame.h"
#include "engine/voice.h"

namespace quor {

namespace {

using namespace stereo;

constexpr double kCompThreshold = 0.4;
constexpr double kLimiterKnee = 0.85;

// Four combs side by side, in the layout of two stereo frames.
using Quad = FramePair;

// The bus's state and settings, held in locals while a segment renders.
struct MasterLocals {
  Frame lowpassState;
  Frame highpassState;
  Frame highpassInput;
  float compEnvelope;
  float gatorGain;
  float smoothedDelay;
  std::int32_t delayWrite;
  std::int32_t delayFilled;
  std::int32_t delayCapacity;
  float* delayBuffer;
  Quad combStates[2];
  exact::CrushScale crush;
  // Settings of the block.
  float saturation;
  float bitCrush;
  float gatorDepth;
  float compressor;
  float feedback;
  float delayMix;
  float reverb;
  float width;
  float output;
};

MasterLocals loadMasterLocals(const Engine& engine, const MasterCoefficients& c) {
  MasterLocals b;
  b.crush = exact::crushScale(c.crushLevels);
  b.lowpassState = load(engine.masterLowpassState);
  b.highpassState = load(engine.masterHighpassState);
  b.highpassInput = load(engine.masterHighpassInput);
  b.compEnvelope = engine.compEnvelope;
  b.gatorGain = engine.masterGatorGain;
  const DelayLine& line = engine.masterDelay;
  b.smoothedDelay = line.smoothedDelay;
  b.delayWrite = line.writeIndex;
  b.delayFilled = line.filled;
  b.delayCapacity = line.capacity;
  b.delayBuffer = line.buffer;
  for (int half = 0; half < 2; ++half) {
    const CombFilter* combs = engine.reverbCombs + 4 * half;
    b.combStates[half] = Quad{combs[0].state, combs[1].state, combs[2].state, combs[3].state};
  }
  const float* m = engine.masterValues;
  b.saturation = m[kMasterSaturation];
  b.bitCrush = m[kMasterBitCrush];
  b.gatorDepth = m[kMasterGatorDepth];
  b.compressor = m[kMasterCompressor];
  b.feedback = m[kMasterFeedback];
  b.delayMix = m[kMasterDelayMix];
  b.reverb = m[kMasterReverb];
  b.width = m[kMasterWidth];
  b.output = m[kMasterOutput];
  return b;
}

void storeMasterLocals(Engine& engine, const MasterLocals& b) {
  store(engine.masterLowpassState, b.lowpassState);
  store(engine.masterHighpassState, b.highpassState);
  store(engine.masterHighpassInput, b.highpassInput);
  engine.compEnvelope = b.compEnvelope;
  engine.masterGatorGain = b.gatorGain;
  DelayLine& line = engine.masterDelay;
  line.smoothedDelay = b.smoothedDelay;
  line.writeIndex = b.delayWrite;
  line.filled = b.delayFilled;
  for (int k = 0; k < kNumCombs; ++k) engine.reverbCombs[k].state = b.combStates[k / 4][k % 4];
}

QUOR_HOT_INLINE Frame filters(MasterLocals& b, const MasterCoefficients& c, Frame x) {
  const Frame y = flushTiny(x * (1.0f - c.lowpass) + b.lowpassState * c.lowpass);
  b.lowpassState = y;
  const Frame z = flushTiny((b.highpassState + y - b.highpassInput) * c.highpass);
  b.highpassInput = y;
  b.highpassState = z;
  return z;
}

// Opens on every sixteenth note of the song position and closes halfway through it.
QUOR_HOT_INLINE Frame gator(MasterLocals& b, const MasterCoefficients& c, Frame x, double position) {
  const double sixteenths = 4.0 * position;
  const bool closed = sixteenths - exact::floor(sixteenths) > 0.5;
  const float target = closed ? 1.0f - b.gatorDepth : 1.0f;
  b.gatorGain = approach(b.gatorGain, target, c.gatorStep);
  return x * b.gatorGain;
}

// std::fmax without the call: the other value when one is NaN.
QUOR_HOT_INLINE float maxOf(float a, float b) { return (a > b || b != b) ? a : b; }

// A 4:1 curve on the envelope above 0.4, blended with the dry level.
QUOR_HOT_INLINE Frame compressor(MasterLocals& b, const MasterCoefficients& c, Frame x) {
  const float peak = maxOf(std::fabs(x[0]), std::fabs(x[1]));
  const float k = peak > b.compEnvelope ? c.attack : c.release;
  const float envelope = b.compEnvelope * k + peak * (1.0f - k);
  b.compEnvelope = envelope;
  const float amount = b.compressor;
  // With no amount the gain is exactly 1 whatever the envelope does.
  if (amount == 0.0f) return x;
  float ratio = 1.0f;
  if (envelope > kCompThreshold) {
    ratio = static_cast<float>(std::pow(kCompThreshold / static_cast<double>(envelope), 0.75));
  }
  return x * (ratio * amount + (1.0f - amount));
}

// Each channel's echo feeds back into the other channel, so echoes alternate sides.
QUOR_HOT_INLINE Frame pingPongDelay(MasterLocals& b, const MasterCoefficients& c, Frame x) {
  b.smoothedDelay = approach(b.smoothedDelay, c.delayTarget, kDelayGlidePerSample);
  std::int32_t d = static_cast<std::int32_t>(b.smoothedDelay);
  if (d <= 0) {
    d = 1;
  } else if (d > b.delayCapacity - 2) {
    d = b.delayCapacity - 2;
  }
  Frame read = both(0.0f);
  const std::int32_t at = b.delayWrite;
  if (b.delayFilled > d) {
    std::int32_t k = at - d;
    if (k < 0) k += b.delayCapacity;
    read = load(b.delayBuffer + 2 * k);
  }
  store(b.delayBuffer + 2 * at, clampDelayWrite(swapped(read) * b.feedback + x));
  b.delayWrite = at + 1 == b.delayCapacity ? 0 : at + 1;
  if (b.delayFilled < b.delayCapacity) b.delayFilled += 1;
  return x + read * b.delayMix;
}

// Eight parallel damped combs, four per channel, fed by the mid signal and
// the voices' sends; the comb updates run four at a time. combAt[k] points
// at the current position of comb k's buffer.
QUOR_HOT_INLINE Frame reverb(MasterLocals& b, float* const combAt[kNumCombs], float send, Frame x) {
  const float input = ((x[0] + x[1]) * 0.5f * b.reverb + send) * 0.16f;
  Quad outs[2];
  for (int half = 0; half < 2; ++half) {
    float* const* at = combAt + 4 * half;
    outs[half] = Quad{*at[0], *at[1], *at[2], *at[3]};
    const Quad state = flushTiny(outs[half] * 0.28f + b.combStates[half] * 0.72f);
    const Quad write = flushTiny(state * 0.78f + input);
    b.combStates[half] = state;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) *at[k] = write[k];
  }
  const float sumL = outs[0][0] + outs[0][1] + outs[0][2] + outs[0][3];
  const float sumR = outs[1][0] + outs[1][1] + outs[1][2] + outs[1][3];
  return Frame{x[0] + 0.6f * sumL, x[1] + 0.6f * sumR};
}

// The safety stage on both channels; the tanh runs only for a magnitude above
// 0.85. The single-precision 0.85f lies just above 0.85, so the floats below
// it are exactly those that safetyLimit passes unchanged.
QUOR_HOT_INLINE Frame safety(Frame x) {
  const Frame magnitude = frameOf(bitsOf(x) & 0x7fffffff);
  const FrameMask plain = magnitude < 0.85f;
  if (plain[0] && plain[1]) return x;
  return Frame{safetyLimit(x[0]), safetyLimit(x[1])};
}

QUOR_HOT_INLINE Frame masterSample(MasterLocals& b, const MasterCoefficients& c, float* const combAt[kNumCombs],
                                   Frame f, float send, double x) {
  f = filters(b, c, f);
  if (b.saturation > 1e-4f) f = driven(f, c.saturationGain, c.saturationMakeup);
  if (b.bitCrush < 15.9f) f = exact::crush(f, b.crush);
  // With no depth the gain rests at 1 and multiplying by it changes nothing.
  if (b.gatorDepth != 0.0f || b.gatorGain != 1.0f) f = gator(b, c, f, x);
  f = compressor(b, c, f);
  f = pingPongDelay(b, c, f);
  f = reverb(b, combAt, send, f);
  // mid + side on the left; lane 1 forms mid - side exactly, as in the pad chain.
  const Frame other = swapped(f);
  f = ((f + other) * 0.5f + (f - other) * 0.5f * b.width) * b.output;
  return safety(f);
}

// The number of samples, at most limit, before any comb's index wraps.
std::int32_t samplesBeforeCombWrap(const Engine& engine, std::int32_t limit) {
  for (const CombFilter& comb : engine.reverbCombs) {
    if (comb.length - comb.index < limit) limit = comb.length - comb.index;
  }
  return limit;
}

}  // namespace

float safetyLimit(float x) {
  if (!std::isfinite(x)) return 0.0f;
  const float magnitude = std::fabs(x);
  if (!(magnitude > kLimiterKnee)) return x;
  const double bent = kLimiterKnee + 0.13 * std::tanh((static_cast<double>(magnitude) - kLimiterKnee) / 0.13);
  const auto y = static_cast<float>(bent);
  return x < 0.0f ? -y : y;
}

void computeMasterCoefficients(const Engine& engine, MasterCoefficients& c) {
  const float* m = engine.masterValues;
  const double rate = engine.sampleRate;
  c.lowpass = static_cast<float>(lowpassCoefficient(m[kMasterLowpass], rate));
  c.highpass = static_cast<float>(std::exp(-kTwoPi * static_cast<double>(m[kMasterHighpass]) / rate));
  c.attack = static_cast<float>(std::exp(-1.0 / (rate * 0.004)));
  c.release = static_cast<float>(std::exp(-1.0 / (rate * 0.12)));
  c.gatorStep = static_cast<float>(1.0 / (rate * 0.001));
  c.delayTarget = delayTargetSamples(m[kMasterDelayTime], rate);
  c.crushLevels = static_cast<float>(std::pow(2.0, std::trunc(static_cast<double>(m[kMasterBitCrush])) - 1.0));
  c.saturationGain = static_cast<float>(16.0 * static_cast<double>(m[kMasterSaturation]) + 1.0);
  c.saturationMakeup = 1.0f / c.saturationGain + 1.0f;
  c.fromRate = rate;
  std::memcpy(c.fromValues, m, sizeof c.fromValues);
}

// The coefficients are pure functions of the rate and masterValues.
void updateMasterCoefficients(const Engine& engine, MasterCoefficients& c) {
  if (c.fromRate == engine.sampleRate && std::memcmp(c.fromValues, engine.masterValues, sizeof c.fromValues) == 0) return;
  computeMasterCoefficients(engine, c);
}

void renderMasterSegment(Engine& engine, const MasterCoefficients& c, const SegmentPosition& position,
                         std::int32_t count, float* frames, const float* send) {
  MasterLocals b = loadMasterLocals(engine, c);
  // In runs that no comb index wraps in, the combs are read and written
  // through plain pointers.
  for (std::int32_t s = 0; s < count;) {
    const std::int32_t run = samplesBeforeCombWrap(engine, count - s);
    float* combAt[kNumCombs];
    for (int k = 0; k < kNumCombs; ++k) combAt[k] = engine.reverbCombs[k].buffer + engine.reverbCombs[k].index;
    for (std::int32_t t = 0; t < run; ++t, ++s) {
      const Frame f = masterSample(b, c, combAt, load(frames + 2 * s), send[s], position.at(s));
      store(frames + 2 * s, f);
#pragma GCC unroll 8
      for (int k = 0; k < kNumCombs; ++k) ++combAt[k];
    }
    for (CombFilter& comb : engine.reverbCombs) {
      comb.index += run;
      if (comb.index == comb.length) comb.index = 0;
    }
  }
  storeMasterLocals(engine, b);
}

void renderMasterFrame(Engine& engine, const MasterCoefficients& c, float left, float right, float send, double x,
                       float& outLeft, float& outRight) {
  float frame[2] = {left, right};
  renderMasterSegment(engine, c, SegmentPosition{x, 0.0, 0}, 1, frame, &send);
  outLeft = frame[0];
  outRight = frame[1];
}

}  // namespace quor
