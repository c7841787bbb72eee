// The master bus: one fixed chain from the voice sums to the output frame.
// Exponentials are taken once per block, and only when the settings changed;
// per sample only the compressor's power (above its threshold), the
// limiter's tanh (above 0.85) and the crusher's and gator's floors run. The
// bus renders a segment at a time with its state in locals.
#include "engine/master_bus.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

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

// Opens on every sixteenth note of the song position and closes halfway
// through it: closed strictly inside the second half of each sixteenth, so
// open on both edges. A phase just below an edge counts as on it, one at most
// kEdgeTolerance above as well, so that the gate moves at the same sample
// whichever way its position was rounded.
QUOR_HOT_INLINE Frame gator(MasterLocals& b, const MasterCoefficients& c, Frame x, double position) {
  const double halves = 8.0 * position;  // half sixteenths, exact
  const double edge = exact::floor(halves + kEdgeTolerance);
  const bool closed = edge != 2.0 * exact::floor(0.5 * edge) && halves - edge > kEdgeTolerance;
  const float target = closed ? 1.0f - b.gatorDepth : 1.0f;
  b.gatorGain = approach(b.gatorGain, target, c.gatorStep);
  return x * b.gatorGain;
}

// Which of two values a comparison picks, as a mask rather than a jump:
// on a signal the comparisons of the compressor below go either way from
// one sample to the next, where a jump would be mispredicted half the time.
QUOR_HOT_INLINE float pick(__m128 mask, float ifTrue, float ifFalse) {
  return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(mask, _mm_set_ss(ifTrue)), _mm_andnot_ps(mask, _mm_set_ss(ifFalse))));
}

// std::fmax without the call: the other value when one is NaN, that is
// (a > b || b != b) ? a : b.
QUOR_HOT_INLINE float maxOf(float a, float b) {
  const __m128 va = _mm_set_ss(a), vb = _mm_set_ss(b);
  return pick(_mm_or_ps(_mm_cmpgt_ss(va, vb), _mm_cmpunord_ss(vb, vb)), a, b);
}

// A 4:1 curve on the envelope above 0.4, blended with the dry level.
QUOR_HOT_INLINE Frame compressor(MasterLocals& b, const MasterCoefficients& c, Frame x) {
  const float peak = maxOf(std::fabs(x[0]), std::fabs(x[1]));
  const float k = pick(_mm_cmpgt_ss(_mm_set_ss(peak), _mm_set_ss(b.compEnvelope)), c.attack, c.release);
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

// The safety stage on both channels; the tanh runs only for a magnitude above
// 0.85. The single-precision 0.85f lies just above 0.85, so the floats below
// it are exactly those that safetyLimit passes unchanged.
QUOR_HOT_INLINE Frame safety(Frame x) {
  const Frame magnitude = frameOf(bitsOf(x) & 0x7fffffff);
  const FrameMask plain = magnitude < 0.85f;
  if (plain[0] && plain[1]) return x;
  return Frame{safetyLimit(x[0]), safetyLimit(x[1])};
}

QUOR_HOT_INLINE FramePair safety(FramePair x) {
  if (_mm_movemask_ps(_mm_cmplt_ps(static_cast<__m128>(magnitudeOf(x)), _mm_set1_ps(0.85f))) == 0xF) return x;
  return FramePair{safetyLimit(x[0]), safetyLimit(x[1]), safetyLimit(x[2]), safetyLimit(x[3])};
}

// The stages before the delay, which each depend on the sample before.
QUOR_HOT_INLINE Frame frontStages(MasterLocals& b, const MasterCoefficients& c, Frame f, double x) {
  f = filters(b, c, f);
  if (b.saturation > 1e-4f) f = driven(f, c.saturationGain, c.saturationMakeup);
  if (b.bitCrush < 15.9f) f = exact::crush(f, b.crush);
  // With no depth the gain rests at 1 and multiplying by it changes nothing.
  if (b.gatorDepth != 0.0f || b.gatorGain != 1.0f) f = gator(b, c, f, x);
  return compressor(b, c, f);
}

// The delay over n frames in place. While the delay time holds still at two
// samples or more, the line has filled past it and neither position wraps,
// frames go two at a time: each pair reads only frames written before it (the
// read position trails the write position by at least two, or leads it
// after a wrap), exactly as one frame at a time does.
QUOR_HOT_INLINE void delayPass(MasterLocals& b, const MasterCoefficients& c, float* frames, std::int32_t n) {
  if (b.smoothedDelay == c.delayTarget) {
    std::int32_t d = static_cast<std::int32_t>(b.smoothedDelay);
    if (d <= 0) {
      d = 1;
    } else if (d > b.delayCapacity - 2) {
      d = b.delayCapacity - 2;
    }
    const std::int32_t at = b.delayWrite;
    std::int32_t k = at - d;
    if (k < 0) k += b.delayCapacity;
    if (d >= 2 && b.delayFilled > d && at + n <= b.delayCapacity && k + n <= b.delayCapacity) {
      const float* read = b.delayBuffer + 2 * k;
      float* write = b.delayBuffer + 2 * at;
      std::int32_t t = 0;
      for (; t + 2 <= n; t += 2) {
        const FramePair echo = loadPair(read + 2 * t);
        const FramePair x = loadPair(frames + 2 * t);
        storePair(write + 2 * t, clampDelayWrite(swapped(echo) * b.feedback + x));
        storePair(frames + 2 * t, x + echo * b.delayMix);
      }
      if (t < n) {
        const Frame echo = load(read + 2 * t);
        const Frame x = load(frames + 2 * t);
        store(write + 2 * t, clampDelayWrite(swapped(echo) * b.feedback + x));
        store(frames + 2 * t, x + echo * b.delayMix);
      }
      b.delayWrite = at + n == b.delayCapacity ? 0 : at + n;
      b.delayFilled = b.delayFilled + n < b.delayCapacity ? b.delayFilled + n : b.delayCapacity;
      return;
    }
  }
  for (std::int32_t t = 0; t < n; ++t) store(frames + 2 * t, pingPongDelay(b, c, load(frames + 2 * t)));
}

// The reverb's feed from a frame after the delay and the sample's send.
QUOR_HOT_INLINE float reverbInput(const MasterLocals& b, Frame x, float send) {
  return ((x[0] + x[1]) * 0.5f * b.reverb + send) * 0.16f;
}

// The stages after the reverb, for a frame or two.
template <class F>
QUOR_HOT_INLINE F backStages(const MasterLocals& b, F f) {
  // mid + side on the left; lane 1 forms mid - side exactly, as in the pad chain.
  const F other = swapped(f);
  f = ((f + other) * 0.5f + (f - other) * 0.5f * b.width) * b.output;
  return safety(f);
}

// The eight combs, as two halves of four, over n samples that no comb index
// wraps in: at[k] points at comb k's current position, input holds each
// sample's feed, and sums[h] receives each sample's sum of half h's four
// comb outputs. Four samples at a time, each comb's four values are loaded
// and stored as one vector and turned into per-sample vectors (and back) by
// a transpose: every position is read before it is written and read once,
// as comb lengths are longer than any run, so the order of reads and writes
// does not matter. The two halves' state updates interleave, so that each
// waits on its own previous sample only.
QUOR_HOT_INLINE void combPass(Quad combStates[2], float* const at[kNumCombs], const float* input, float* const sums[2],
                              std::int32_t n) {
  Quad state[2] = {combStates[0], combStates[1]};
  std::int32_t t = 0;
  for (; t + 4 <= n; t += 4) {
    Quad outs[2][4];
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      __m128 r0 = _mm_loadu_ps(at[4 * h] + t);
      __m128 r1 = _mm_loadu_ps(at[4 * h + 1] + t);
      __m128 r2 = _mm_loadu_ps(at[4 * h + 2] + t);
      __m128 r3 = _mm_loadu_ps(at[4 * h + 3] + t);
      // The comb sums of samples t..t+3, added in comb order.
      _mm_storeu_ps(sums[h] + t, _mm_add_ps(_mm_add_ps(_mm_add_ps(r0, r1), r2), r3));
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      outs[h][0] = static_cast<Quad>(r0);
      outs[h][1] = static_cast<Quad>(r1);
      outs[h][2] = static_cast<Quad>(r2);
      outs[h][3] = static_cast<Quad>(r3);
    }
    Quad writes[2][4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
#pragma GCC unroll 2
      for (int h = 0; h < 2; ++h) {
        state[h] = flushTiny(outs[h][j] * 0.28f + state[h] * 0.72f);
        writes[h][j] = flushTiny(state[h] * 0.78f + input[t + j]);
      }
    }
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      __m128 w0 = static_cast<__m128>(writes[h][0]);
      __m128 w1 = static_cast<__m128>(writes[h][1]);
      __m128 w2 = static_cast<__m128>(writes[h][2]);
      __m128 w3 = static_cast<__m128>(writes[h][3]);
      _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
      _mm_storeu_ps(at[4 * h] + t, w0);
      _mm_storeu_ps(at[4 * h + 1] + t, w1);
      _mm_storeu_ps(at[4 * h + 2] + t, w2);
      _mm_storeu_ps(at[4 * h + 3] + t, w3);
    }
  }
  for (; t < n; ++t) {
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      float* const* a = at + 4 * h;
      const Quad outs = Quad{a[0][t], a[1][t], a[2][t], a[3][t]};
      sums[h][t] = outs[0] + outs[1] + outs[2] + outs[3];
      state[h] = flushTiny(outs * 0.28f + state[h] * 0.72f);
      const Quad write = flushTiny(state[h] * 0.78f + input[t]);
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) a[k][t] = write[k];
    }
  }
  combStates[0] = state[0];
  combStates[1] = state[1];
}

// Samples per pass of the segment loop: the reverb's feed and sums of a
// pass stay in locals.
constexpr std::int32_t kMasterPass = 128;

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

namespace {

constexpr std::uint32_t bit(int m) { return 1u << m; }

// The coefficients that the master settings among `changed` (bit m: setting
// m) feed; each is a function of its own settings and the rate alone, and
// those of the rate alone come with every setting's bit.
void deriveMasterCoefficients(const Engine& engine, MasterCoefficients& c, std::uint32_t changed) {
  const float* m = engine.masterValues;
  const double rate = engine.sampleRate;
  if (changed & bit(kMasterLowpass)) c.lowpass = static_cast<float>(lowpassCoefficient(m[kMasterLowpass], rate));
  if (changed & bit(kMasterHighpass)) {
    c.highpass = static_cast<float>(std::exp(-kTwoPi * static_cast<double>(m[kMasterHighpass]) / rate));
  }
  if (changed == ~0u) {
    c.attack = static_cast<float>(std::exp(-1.0 / (rate * 0.004)));
    c.release = static_cast<float>(std::exp(-1.0 / (rate * 0.12)));
    c.gatorStep = static_cast<float>(1.0 / (rate * 0.001));
  }
  if (changed & bit(kMasterDelayTime)) c.delayTarget = delayTargetSamples(m[kMasterDelayTime], rate);
  if (changed & bit(kMasterBitCrush)) {
    c.crushLevels = static_cast<float>(std::pow(2.0, std::trunc(static_cast<double>(m[kMasterBitCrush])) - 1.0));
  }
  if (changed & bit(kMasterSaturation)) {
    c.saturationGain = static_cast<float>(16.0 * static_cast<double>(m[kMasterSaturation]) + 1.0);
    c.saturationMakeup = 1.0f / c.saturationGain + 1.0f;
  }
  c.fromRate = rate;
  std::memcpy(c.fromValues, m, sizeof c.fromValues);
}

}  // namespace

void computeMasterCoefficients(const Engine& engine, MasterCoefficients& c) { deriveMasterCoefficients(engine, c, ~0u); }

// The coefficients are pure functions of the rate and masterValues: only
// those of the settings that changed (compared bit for bit) are derived again.
void updateMasterCoefficients(const Engine& engine, MasterCoefficients& c) {
  if (c.fromRate != engine.sampleRate) {
    computeMasterCoefficients(engine, c);
    return;
  }
  if (std::memcmp(c.fromValues, engine.masterValues, sizeof c.fromValues) == 0) return;
  std::uint32_t changed = 0;
  for (int m = 0; m < kNumMasterParams; ++m) {
    if (std::memcmp(&c.fromValues[m], &engine.masterValues[m], sizeof(float)) != 0) changed |= bit(m);
  }
  if (changed != 0) deriveMasterCoefficients(engine, c, changed);
}

void renderMasterSegment(Engine& engine, const MasterCoefficients& c, const SegmentPosition& position,
                         std::int32_t count, float* frames, const float* send) {
  MasterLocals b = loadMasterLocals(engine, c);
  // In runs that no comb index wraps in, the combs are read and written
  // through plain pointers. Each pass runs the stages before the delay
  // sample by sample, then the delay, the combs and the stages after them;
  // no stage reads what a later one writes in the same sample.
  alignas(16) float input[kMasterPass];
  alignas(16) float sums[2][kMasterPass];
  for (std::int32_t s = 0; s < count;) {
    std::int32_t run = samplesBeforeCombWrap(engine, count - s);
    if (run > kMasterPass) run = kMasterPass;
    for (std::int32_t t = 0; t < run; ++t) {
      store(frames + 2 * (s + t), frontStages(b, c, load(frames + 2 * (s + t)), position.at(s + t)));
    }
    delayPass(b, c, frames + 2 * s, run);
    for (std::int32_t t = 0; t < run; ++t) input[t] = reverbInput(b, load(frames + 2 * (s + t)), send[s + t]);
    float* combAt[kNumCombs];
    for (int k = 0; k < kNumCombs; ++k) combAt[k] = engine.reverbCombs[k].buffer + engine.reverbCombs[k].index;
    float* const sumsOf[2] = {sums[0], sums[1]};
    combPass(b.combStates, combAt, input, sumsOf, run);
    std::int32_t t = 0;
    for (; t + 2 <= run; t += 2) {
      float* at = frames + 2 * (s + t);
      // Left and right sums of the two frames side by side.
      const auto sum = static_cast<FramePair>(_mm_unpacklo_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(sums[0] + t)),
                                                              _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(sums[1] + t))));
      storePair(at, backStages(b, loadPair(at) + 0.6f * sum));
    }
    for (; t < run; ++t) {
      const Frame x = load(frames + 2 * (s + t));
      store(frames + 2 * (s + t), backStages(b, Frame{x[0] + 0.6f * sums[0][t], x[1] + 0.6f * sums[1][t]}));
    }
    for (CombFilter& comb : engine.reverbCombs) {
      comb.index += run;
      if (comb.index == comb.length) comb.index = 0;
    }
    s += run;
  }
  storeMasterLocals(engine, b);
}

void renderMasterFrame(Engine& engine, const MasterCoefficients& c, float left, float right, float send, double x,
                       float& outLeft, float& outRight) {
  float frame[2] = {left, right};
  renderMasterSegment(engine, c, SegmentPosition{x, 0.0, 1.0, 0}, 1, frame, &send);
  outLeft = frame[0];
  outRight = frame[1];
}

}  // namespace quor
