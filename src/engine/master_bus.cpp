// The master bus: one fixed chain from the voice sums to the output frame.
// Exponentials are taken once per block; per sample only the compressor's
// power (above its threshold), the limiter's tanh (above 0.85) and the
// crusher's and gator's floors run.
#include "engine/master_bus.h"

#include <cmath>
#include <cstring>

#include "engine/stereo_frame.h"
#include "engine/voice.h"

namespace quor {

namespace {

using namespace stereo;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kCompThreshold = 0.4;
constexpr double kLimiterKnee = 0.85;
constexpr int kLeftCombs = kNumCombs / 2;

// Four combs side by side.
using Quad = float __attribute__((vector_size(16)));
using QuadMask = std::int32_t __attribute__((vector_size(16)));

QUOR_HOT_INLINE Quad flushTinyQuad(Quad v) {
  QuadMask bits;
  std::memcpy(&bits, &v, sizeof bits);
  Quad magnitude;
  const QuadMask absBits = bits & 0x7fffffff;
  std::memcpy(&magnitude, &absBits, sizeof magnitude);
  const QuadMask kept = bits & ~(magnitude < kFlushBelow);
  Quad out;
  std::memcpy(&out, &kept, sizeof out);
  return out;
}

double lowpassCoefficient(double cutoff, double sampleRate) {
  if (cutoff < 20.0) cutoff = 20.0;
  if (cutoff > 0.45 * sampleRate) cutoff = 0.45 * sampleRate;
  return std::exp(-kTwoPi * cutoff / sampleRate);
}

QUOR_HOT_INLINE Frame filters(Engine& engine, const MasterCoefficients& c, Frame x) {
  const Frame y = flushTiny(x * (1.0f - c.lowpass) + load(engine.masterLowpassState) * c.lowpass);
  store(engine.masterLowpassState, y);
  const Frame z = flushTiny((load(engine.masterHighpassState) + y - load(engine.masterHighpassInput)) * c.highpass);
  store(engine.masterHighpassInput, y);
  store(engine.masterHighpassState, z);
  return z;
}

float saturate(float x, float g) {
  x = x * g;
  x = x / (std::fabs(x) + 1.0f);
  return x * (1.0f / g + 1.0f);
}

float crush(float x, float levels) {
  const double q = levels;
  return static_cast<float>(std::floor(static_cast<double>(x) * q + 0.5) / q);
}

// Opens on every sixteenth note of the song position and closes halfway through it.
Frame gator(Engine& engine, const MasterCoefficients& c, Frame x, double position) {
  const double sixteenths = 4.0 * position;
  const bool closed = sixteenths - std::floor(sixteenths) > 0.5;
  const float target = closed ? 1.0f - engine.masterValues[kMasterGatorDepth] : 1.0f;
  engine.masterGatorGain = approach(engine.masterGatorGain, target, c.gatorStep);
  return x * engine.masterGatorGain;
}

// A 4:1 curve on the envelope above 0.4, blended with the dry level.
QUOR_HOT_INLINE Frame compressor(Engine& engine, const MasterCoefficients& c, Frame x) {
  const float peak = std::fmax(std::fabs(x[0]), std::fabs(x[1]));
  const float k = peak > engine.compEnvelope ? c.attack : c.release;
  const float envelope = engine.compEnvelope * k + peak * (1.0f - k);
  engine.compEnvelope = envelope;
  const float amount = engine.masterValues[kMasterCompressor];
  // With no amount the gain is exactly 1 whatever the envelope does.
  if (amount == 0.0f) return x;
  float ratio = 1.0f;
  if (envelope > kCompThreshold) {
    ratio = static_cast<float>(std::pow(kCompThreshold / static_cast<double>(envelope), 0.75));
  }
  return x * (ratio * amount + (1.0f - amount));
}

// Each channel's echo feeds back into the other channel, so echoes alternate sides.
QUOR_HOT_INLINE Frame pingPongDelay(Engine& engine, const MasterCoefficients& c, Frame x) {
  DelayLine& line = engine.masterDelay;
  line.smoothedDelay = approach(line.smoothedDelay, c.delayTarget, kDelayGlidePerSample);
  std::int32_t d = static_cast<std::int32_t>(line.smoothedDelay);
  if (d <= 0) {
    d = 1;
  } else if (d > line.capacity - 2) {
    d = line.capacity - 2;
  }
  Frame read = both(0.0f);
  const std::int32_t at = line.writeIndex;
  if (line.filled > d) {
    std::int32_t k = at - d;
    if (k < 0) k += line.capacity;
    read = load(line.buffer + 2 * k);
  }
  store(line.buffer + 2 * at, clampDelayWrite(swapped(read) * engine.masterValues[kMasterFeedback] + x));
  line.writeIndex = at + 1 == line.capacity ? 0 : at + 1;
  if (line.filled < line.capacity) line.filled += 1;
  return x + read * engine.masterValues[kMasterDelayMix];
}

// Eight parallel damped combs, four per channel, fed by the mid signal and
// the voices' sends; the comb updates run four at a time.
QUOR_HOT_INLINE Frame reverb(Engine& engine, float send, Frame x) {
  const float input = ((x[0] + x[1]) * 0.5f * engine.masterValues[kMasterReverb] + send) * 0.16f;
  float outs[kNumCombs];
  float states[kNumCombs];
#pragma GCC unroll 8
  for (int k = 0; k < kNumCombs; ++k) {
    const CombFilter& comb = engine.reverbCombs[k];
    outs[k] = comb.buffer[comb.index];
    states[k] = comb.state;
  }
  float writes[kNumCombs];
#pragma GCC unroll 2
  for (int half = 0; half < kNumCombs; half += 4) {
    Quad out, state;
    std::memcpy(&out, outs + half, sizeof out);
    std::memcpy(&state, states + half, sizeof state);
    state = flushTinyQuad(out * 0.28f + state * 0.72f);
    const Quad write = flushTinyQuad(state * 0.78f + input);
    std::memcpy(states + half, &state, sizeof state);
    std::memcpy(writes + half, &write, sizeof write);
  }
#pragma GCC unroll 8
  for (int k = 0; k < kNumCombs; ++k) {
    CombFilter& comb = engine.reverbCombs[k];
    comb.state = states[k];
    comb.buffer[comb.index] = writes[k];
    comb.index = comb.index + 1 == comb.length ? 0 : comb.index + 1;
  }
  const float sumL = outs[0] + outs[1] + outs[2] + outs[3];
  const float sumR = outs[kLeftCombs] + outs[kLeftCombs + 1] + outs[kLeftCombs + 2] + outs[kLeftCombs + 3];
  return Frame{x[0] + 0.6f * sumL, x[1] + 0.6f * sumR};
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
}

void renderMasterFrame(Engine& engine, const MasterCoefficients& c, float left, float right, float send, double x,
                       float& outLeft, float& outRight) {
  const float* m = engine.masterValues;
  Frame f = filters(engine, c, Frame{left, right});
  if (m[kMasterSaturation] > 1e-4f) f = Frame{saturate(f[0], c.saturationGain), saturate(f[1], c.saturationGain)};
  if (m[kMasterBitCrush] < 15.9f) f = Frame{crush(f[0], c.crushLevels), crush(f[1], c.crushLevels)};
  // With no depth the gain rests at 1 and multiplying by it changes nothing.
  if (m[kMasterGatorDepth] != 0.0f || engine.masterGatorGain != 1.0f) f = gator(engine, c, f, x);
  f = compressor(engine, c, f);
  f = pingPongDelay(engine, c, f);
  f = reverb(engine, send, f);
  // mid + side on the left; lane 1 forms mid - side exactly, as in the pad chain.
  const Frame other = swapped(f);
  f = ((f + other) * 0.5f + (f - other) * 0.5f * m[kMasterWidth]) * m[kMasterOutput];
  outLeft = safetyLimit(f[0]);
  outRight = safetyLimit(f[1]);
}

}  // namespace quor
