// The per-voice effect chain. Stage arithmetic is single precision; the few
// values that need a sine or a square root per sample (ring modulator,
// autopan) take them in double precision and round once. The costly stages
// are skipped below their thresholds; skipping never changes the output.
#include "engine/pad_chain.h"

#include <cmath>

#include "engine/voice.h"

namespace quor {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kFlushBelow = 1e-20f;
constexpr float kDelayClamp = 8.0f;
constexpr float kDelayGlidePerSample = 0.25f;
constexpr float kStealTailDecay = 0.96f;

float flushTiny(float v) { return std::fabs(v) < kFlushBelow ? 0.0f : v; }

float clampDelayWrite(float v) {
  v = v < -kDelayClamp ? -kDelayClamp : (v > kDelayClamp ? kDelayClamp : v);
  return flushTiny(v);
}

// Moves value toward target by at most step.
float approach(float value, float target, float step) {
  if (value < target) return value + step < target ? value + step : target;
  return value - step > target ? value - step : target;
}

double advancePhase(double phase, float frequency, double sampleRate) {
  phase += kTwoPi * static_cast<double>(frequency) / sampleRate;
  return phase >= kTwoPi ? phase - kTwoPi : phase;
}

// Soft clipper shared by drive: a full-scale input stays at full scale.
float shape(float x, float g, float makeup) {
  x = x * g;
  x = x / (std::fabs(x) + 1.0f);
  return x * makeup;
}

float crush(float x, float levels) {
  const double q = levels;
  return static_cast<float>(std::floor(static_cast<double>(x) * q + 0.5) / q);
}

void lowpass(Voice& voice, float& l, float& r) {
  const float c = voice.filterCoef;
  const float dry = 1.0f - c;
  l = flushTiny(dry * l + c * voice.filterState[0]);
  r = flushTiny(dry * r + c * voice.filterState[1]);
  voice.filterState[0] = l;
  voice.filterState[1] = r;
}

void rateReduce(Voice& voice, float& l, float& r) {
  const std::int32_t c = voice.holdCountdown;
  voice.holdCountdown = c - 1;
  if (c < 2) {
    voice.heldSample[0] = l;
    voice.heldSample[1] = r;
    voice.holdCountdown = static_cast<std::int32_t>(voice.settings[kPadRateReduce]);
  } else {
    l = voice.heldSample[0];
    r = voice.heldSample[1];
  }
}

void ringModulate(const Engine& engine, Voice& voice, float& l, float& r) {
  const float mix = voice.settings[kPadRingMix];
  const float g = static_cast<float>(std::sin(voice.ringPhase)) * mix + (1.0f - mix);
  l *= g;
  r *= g;
  voice.ringPhase = advancePhase(voice.ringPhase, voice.settings[kPadRingFreq], engine.sampleRate);
}

void gator(const Engine& engine, Voice& voice, float& l, float& r, double x) {
  const float depth = voice.settings[kPadGatorDepth];
  // With no depth the gain rests at 1 and multiplying by it changes nothing.
  if (depth == 0.0f && voice.gatorGain == 1.0f) return;
  const double cycles = std::ldexp(1.0, static_cast<int>(voice.settings[kPadGatorRate])) * x * 0.25;
  const bool closed = cycles - std::floor(cycles) >= 0.5;
  const float target = closed ? 1.0f - depth : 1.0f;
  const float step = 1.0f / static_cast<float>(engine.sampleRate * 0.001);
  voice.gatorGain = approach(voice.gatorGain, target, step);
  l *= voice.gatorGain;
  r *= voice.gatorGain;
}

void stereoWidth(const Voice& voice, float& l, float& r) {
  const float mid = (l + r) * 0.5f;
  const float side = (l - r) * 0.5f * voice.settings[kPadStereoWidth];
  l = mid + side;
  r = mid - side;
}

void panVolume(const Engine& engine, Voice& voice, float& l, float& r) {
  float gainL = voice.panLeft;
  float gainR = voice.panRight;
  const float autopan = voice.settings[kPadAutopan];
  if (autopan > 1e-4f) {
    double p = static_cast<double>(voice.settings[kPadPan]) + 0.8 * std::sin(voice.autopanPhase);
    p = p < -1.0 ? -1.0 : (p > 1.0 ? 1.0 : p);
    gainL = static_cast<float>(std::sqrt((1.0 - p) / 2.0));
    gainR = static_cast<float>(std::sqrt((1.0 + p) / 2.0));
    voice.autopanPhase = advancePhase(voice.autopanPhase, autopan, engine.sampleRate);
  }
  const float volume = voice.settings[kPadVolume];
  l = l * (volume * gainL) * voice.velocity;
  r = r * (volume * gainR) * voice.velocity;
}

// The voice's stereo delay: a gliding, linearly interpolated read with
// cross-fed feedback. Ends a finished voice once its echoes are silent.
void voiceDelay(const Engine& engine, Voice& voice, float& l, float& r) {
  DelayLine& line = voice.delay;
  const float* s = voice.settings;
  line.smoothedDelay =
      approach(line.smoothedDelay, delayTargetSamples(s[kPadDelayTime], engine.sampleRate), kDelayGlidePerSample);
  std::int32_t d = static_cast<std::int32_t>(line.smoothedDelay);
  if (d <= 0) {
    d = 1;
  } else if (d > line.capacity - 2) {
    d = line.capacity - 2;
  }
  const float f = line.smoothedDelay - static_cast<float>(d);
  float readL = 0.0f;
  float readR = 0.0f;
  if (line.filled > d + 1) {
    std::int32_t k = line.writeIndex - d;
    if (k < 0) k += line.capacity;
    const std::int32_t k1 = k == 0 ? line.capacity - 1 : k - 1;
    const float* a = line.buffer + 2 * k;
    const float* b = line.buffer + 2 * k1;
    readL = (1.0f - f) * a[0] + f * b[0];
    readR = (1.0f - f) * a[1] + f * b[1];
  }
  const float mix = s[kPadDelayMix];
  const float cross = s[kPadEchoCross];
  const float feedback = s[kPadFeedback];
  const float c = cross * 0.5f;
  float* w = line.buffer + 2 * line.writeIndex;
  w[0] = clampDelayWrite((readL * (1.0f - c) + readR * c) * feedback + l);
  w[1] = clampDelayWrite((readL * c + readR * (1.0f - c)) * feedback + r);
  l = l + readL * mix + readR * cross;
  r = r + readR * mix + readL * cross;
  line.writeIndex = line.writeIndex + 1 == line.capacity ? 0 : line.writeIndex + 1;
  if (line.filled < line.capacity) line.filled += 1;
  if (!voice.ended) return;
  if (std::fabs(readL) + std::fabs(readR) < 1e-7f) {
    voice.silentSamples += 1;
  } else {
    voice.silentSamples = 0;
  }
  if (mix + cross < 1e-5f || voice.silentSamples > line.capacity) voice.active = false;
}

}  // namespace

void runPadChain(Engine& engine, Voice& voice, float inL, float inR, float& left, float& right, float& send,
                 double x) {
  float l = inL;
  float r = inR;
  const float* s = voice.settings;
  lowpass(voice, l, r);
  if (s[kPadDistortion] > 1e-4f) {
    const float g = voice.driveGain;
    const float makeup = 1.0f / g + 1.0f;
    l = shape(l, g, makeup);
    r = shape(r, g, makeup);
  }
  if (s[kPadBitCrush] < 15.9f) {
    l = crush(l, voice.crushLevels);
    r = crush(r, voice.crushLevels);
  }
  rateReduce(voice, l, r);
  if (s[kPadRingMix] > 1e-4f) ringModulate(engine, voice, l, r);
  gator(engine, voice, l, r, x);
  stereoWidth(voice, l, r);
  panVolume(engine, voice, l, r);
  voiceDelay(engine, voice, l, r);
  voice.stealTail[0] *= kStealTailDecay;
  voice.stealTail[1] *= kStealTailDecay;
  l += voice.stealTail[0];
  r += voice.stealTail[1];
  voice.lastOutput[0] = l;
  voice.lastOutput[1] = r;
  left += l;
  right += r;
  send += (l + r) * 0.5f * s[kPadReverbSend];
}

}  // namespace quor
