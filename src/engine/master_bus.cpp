// The master bus: one fixed chain from the voice sums to the output frame.
// Exponentials are taken once per block; per sample only the compressor's
// power (above its threshold), the limiter's tanh (above 0.85) and the
// crusher's and gator's floors run.
#include "engine/master_bus.h"

#include <cmath>

#include "engine/voice.h"

namespace quor {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kFlushBelow = 1e-20f;
constexpr float kDelayClamp = 8.0f;
constexpr float kDelayGlidePerSample = 0.25f;
constexpr double kCompThreshold = 0.4;
constexpr double kLimiterKnee = 0.85;
constexpr int kLeftCombs = kNumCombs / 2;

float flushTiny(float v) { return std::fabs(v) < kFlushBelow ? 0.0f : v; }

float clampDelayWrite(float v) {
  v = v < -kDelayClamp ? -kDelayClamp : (v > kDelayClamp ? kDelayClamp : v);
  return flushTiny(v);
}

float approach(float value, float target, float step) {
  if (value < target) return value + step < target ? value + step : target;
  return value - step > target ? value - step : target;
}

double lowpassCoefficient(double cutoff, double sampleRate) {
  if (cutoff < 20.0) cutoff = 20.0;
  if (cutoff > 0.45 * sampleRate) cutoff = 0.45 * sampleRate;
  return std::exp(-kTwoPi * cutoff / sampleRate);
}

void filters(Engine& engine, const MasterCoefficients& c, float& l, float& r) {
  const float a = c.lowpass;
  const float b = c.highpass;
  float y[2] = {l, r};
  for (int ch = 0; ch < 2; ++ch) {
    y[ch] = flushTiny(y[ch] * (1.0f - a) + engine.masterLowpassState[ch] * a);
    engine.masterLowpassState[ch] = y[ch];
    const float z = flushTiny((engine.masterHighpassState[ch] + y[ch] - engine.masterHighpassInput[ch]) * b);
    engine.masterHighpassInput[ch] = y[ch];
    engine.masterHighpassState[ch] = z;
  }
  l = engine.masterHighpassState[0];
  r = engine.masterHighpassState[1];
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
void gator(Engine& engine, const MasterCoefficients& c, float& l, float& r, double x) {
  const float depth = engine.masterValues[kMasterGatorDepth];
  // With no depth the gain rests at 1 and multiplying by it changes nothing.
  if (depth == 0.0f && engine.masterGatorGain == 1.0f) return;
  const double sixteenths = 4.0 * x;
  const bool closed = sixteenths - std::floor(sixteenths) > 0.5;
  const float target = closed ? 1.0f - depth : 1.0f;
  engine.masterGatorGain = approach(engine.masterGatorGain, target, c.gatorStep);
  l *= engine.masterGatorGain;
  r *= engine.masterGatorGain;
}

// A 4:1 curve on the envelope above 0.4, blended with the dry level.
void compressor(Engine& engine, const MasterCoefficients& c, float& l, float& r) {
  const float peak = std::fmax(std::fabs(l), std::fabs(r));
  const float k = peak > engine.compEnvelope ? c.attack : c.release;
  const float envelope = engine.compEnvelope * k + peak * (1.0f - k);
  engine.compEnvelope = envelope;
  const float amount = engine.masterValues[kMasterCompressor];
  // With no amount the gain is exactly 1 whatever the envelope does.
  if (amount == 0.0f) return;
  float ratio = 1.0f;
  if (envelope > kCompThreshold) {
    ratio = static_cast<float>(std::pow(kCompThreshold / static_cast<double>(envelope), 0.75));
  }
  const float gain = ratio * amount + (1.0f - amount);
  l *= gain;
  r *= gain;
}

// Each channel's echo feeds back into the other channel, so echoes alternate sides.
void pingPongDelay(Engine& engine, const MasterCoefficients& c, float& l, float& r) {
  DelayLine& line = engine.masterDelay;
  line.smoothedDelay = approach(line.smoothedDelay, c.delayTarget, kDelayGlidePerSample);
  std::int32_t d = static_cast<std::int32_t>(line.smoothedDelay);
  if (d <= 0) {
    d = 1;
  } else if (d > line.capacity - 2) {
    d = line.capacity - 2;
  }
  float readL = 0.0f;
  float readR = 0.0f;
  if (line.filled > d) {
    std::int32_t k = line.writeIndex - d;
    if (k < 0) k += line.capacity;
    readL = line.buffer[2 * k];
    readR = line.buffer[2 * k + 1];
  }
  const float feedback = engine.masterValues[kMasterFeedback];
  float* w = line.buffer + 2 * line.writeIndex;
  w[0] = clampDelayWrite(readR * feedback + l);
  w[1] = clampDelayWrite(readL * feedback + r);
  line.writeIndex = line.writeIndex + 1 == line.capacity ? 0 : line.writeIndex + 1;
  if (line.filled < line.capacity) line.filled += 1;
  const float mix = engine.masterValues[kMasterDelayMix];
  l = l + readL * mix;
  r = r + readR * mix;
}

// Eight parallel damped combs, four per channel, fed by the mid signal and the voices' sends.
void reverb(Engine& engine, float send, float& l, float& r) {
  const float input = ((l + r) * 0.5f * engine.masterValues[kMasterReverb] + send) * 0.16f;
  float out[kNumCombs];
  for (int k = 0; k < kNumCombs; ++k) {
    CombFilter& comb = engine.reverbCombs[k];
    out[k] = comb.buffer[comb.index];
    comb.state = flushTiny(out[k] * 0.28f + comb.state * 0.72f);
    comb.buffer[comb.index] = flushTiny(comb.state * 0.78f + input);
    comb.index = comb.index + 1 == comb.length ? 0 : comb.index + 1;
  }
  float sumL = out[0];
  float sumR = out[kLeftCombs];
  for (int k = 1; k < kLeftCombs; ++k) {
    sumL += out[k];
    sumR += out[kLeftCombs + k];
  }
  l = l + 0.6f * sumL;
  r = r + 0.6f * sumR;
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
  float l = left;
  float r = right;
  filters(engine, c, l, r);
  if (m[kMasterSaturation] > 1e-4f) {
    l = saturate(l, c.saturationGain);
    r = saturate(r, c.saturationGain);
  }
  if (m[kMasterBitCrush] < 15.9f) {
    l = crush(l, c.crushLevels);
    r = crush(r, c.crushLevels);
  }
  gator(engine, c, l, r, x);
  compressor(engine, c, l, r);
  pingPongDelay(engine, c, l, r);
  reverb(engine, send, l, r);
  const float mid = (l + r) * 0.5f;
  const float side = (l - r) * 0.5f * m[kMasterWidth];
  const float output = m[kMasterOutput];
  outLeft = safetyLimit((mid + side) * output);
  outRight = safetyLimit((mid - side) * output);
}

}  // namespace quor
