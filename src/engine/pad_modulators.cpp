// The stages of the pad chain that follow an oscillator or the song
// position: the ring modulator, the gator and the autopan. The sines and
// square roots are taken in double precision and rounded once, through the
// shortcuts of math_shortcuts.h, which give the C library's bits.
#include <emmintrin.h>

#include <cmath>

#include "engine/math_shortcuts.h"
#include "engine/pad_chain.h"
#include "engine/stereo_frame.h"

// Four-lane doubles (Double4) pass between always-inlined functions here;
// GCC's note that their calling convention differs without AVX does not
// concern calls that are never made.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quor {
namespace QUOR_VOICE_PATH {

namespace {

using namespace stereo;

QUOR_HOT_INLINE double advancePhase(double phase, double step) {
  phase += step;
  return phase >= kTwoPi ? phase - kTwoPi : phase;
}

// A phase in [0, 2pi) that advances by less than 2pi stays there, and so
// within the range of the sine of math_shortcuts.h, from frame to frame.
bool phaseStaysInTurn(double phase, double step) {
  return phase >= 0.0 && phase < kTwoPi && step >= 0.0 && step < kTwoPi;
}

}  // namespace

// The sine uses the phase before the advance, so a fresh voice starts at phase 0.
void ringStage(Voice& voice, const ChainSpan& span) {
  const ChainCoefficients& c = voice.chain;
  double phase = voice.ringPhase;
  std::int32_t s = 0;
  if (phaseStaysInTurn(phase, c.ringStep)) {
    for (; s + 4 <= span.count; s += 4) {
      const double p1 = advancePhase(phase, c.ringStep);
      const double p2 = advancePhase(p1, c.ringStep);
      const double p3 = advancePhase(p2, c.ringStep);
      const FramePair g = exact::sinesAsFloat(Double4{phase, p1, p2, p3}) * c.ringMix + c.ringDry;
      phase = advancePhase(p3, c.ringStep);
      float* frames = span.frames + 2 * s;
      storePair(frames, loadPair(frames) * __builtin_shufflevector(g, g, 0, 0, 1, 1));
      storePair(frames + 4, loadPair(frames + 4) * __builtin_shufflevector(g, g, 2, 2, 3, 3));
    }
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

namespace {

// The half cycle of the song position that frame s lies in: twice the
// whole cycles, plus 1 in the closed second half. A phase just below an
// edge counts as on it (kEdgeTolerance), so that the gate opens and closes
// at the same sample whichever way its position was rounded. Positions only
// grow from frame to frame, so this never falls, and all the frames between
// two in the same half cycle lie in it too.
struct GateHalf {
  double index;
  bool closed;
};

GateHalf gateHalf(const ChainCoefficients& c, const ChainSpan& span, std::int32_t s) {
  // gatorCycles is a power of two: the doubled phase is exact.
  const double halves = 2.0 * c.gatorCycles * span.position.at(s);
  const double index = exact::floor(halves + kEdgeTolerance);
  return GateHalf{index, index != 2.0 * exact::floor(0.5 * index)};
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

}  // namespace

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

namespace {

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

Frame autopanPanGainsAt(double phase, double pan) {
  Frame gains;
  if (exact::sineCovers(phase)) {
    const exact::Sine sine = exact::sine(phase);
    if (autopanPanGainsSurely(sine.value, sine.tolerance, pan, gains)) return gains;
  }
  return autopanPanGains(phase, pan);
}

// The pan gains of four frames at once: (left, right) of the first two
// frames in gains[0], of the last two in gains[1]. Each lane does what
// autopanPanGainsSurely does for its frame, and a frame whose gains are in
// doubt takes the library's, as autopanPanGainsAt would.
QUOR_HOT_INLINE void autopanGainsOfFour(const Double4& phases, double pan, FramePair gains[2]) {
  const exact::Sine4 sines = exact::sine(phases);
  Double4 p = pan + 0.8 * sines.value;
  p = p > 1.0 ? Double4{1.0, 1.0, 1.0, 1.0} : p;
  p = p < -1.0 ? Double4{-1.0, -1.0, -1.0, -1.0} : p;
  const Double4 left = exact::squareRoots((1.0 - p) * 0.5);
  const Double4 right = exact::squareRoots((1.0 - -p) * 0.5);
  const Double4 slack = 2.0 * (sines.tolerance + 0x1p-49);
  int sureLeft, sureRight;
  const FramePair l = exact::roundedSurely(left, slack / left + 0x1p-52, sureLeft);
  const FramePair r = exact::roundedSurely(right, slack / right + 0x1p-52, sureRight);
  gains[0] = __builtin_shufflevector(l, r, 0, 4, 1, 5);
  gains[1] = __builtin_shufflevector(l, r, 2, 6, 3, 7);
  const int sure = sureLeft & sureRight;
  if (sure == 15) return;
  for (int k = 0; k < 4; ++k) {
    if (sure & (1 << k)) continue;
    const Frame g = autopanPanGains(phases[k], pan);
    gains[k / 2][2 * (k % 2)] = g[0];
    gains[k / 2][2 * (k % 2) + 1] = g[1];
  }
}

}  // namespace

// Width, then the pan of the autopan oscillator with volume, then velocity,
// two frames at a time where the phase allows.
void widthAndAutopanStage(Voice& voice, const ChainSpan& span) {
  const ChainCoefficients& c = voice.chain;
  const auto pan = static_cast<double>(c.pan);
  double phase = voice.autopanPhase;
  std::int32_t s = 0;
  if (phaseStaysInTurn(phase, c.autopanStep)) {
    for (; s + 4 <= span.count; s += 4) {
      const double p1 = advancePhase(phase, c.autopanStep);
      const double p2 = advancePhase(p1, c.autopanStep);
      const double p3 = advancePhase(p2, c.autopanStep);
      const Double4 phases{phase, p1, p2, p3};
      FramePair gains[2];
      autopanGainsOfFour(phases, pan, gains);
      phase = advancePhase(p3, c.autopanStep);
      float* frames = span.frames + 2 * s;
      storePair(frames, widened(loadPair(frames), c.width[0]) * (c.volume * gains[0]) * c.velocity[0]);
      storePair(frames + 4, widened(loadPair(frames + 4), c.width[0]) * (c.volume * gains[1]) * c.velocity[0]);
    }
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
    const Frame gain = c.volume * autopanPanGainsAt(phase, pan);
    phase = advancePhase(phase, c.autopanStep);
    store(frame, widened(load(frame), c.width[0]) * gain * c.velocity[0]);
  }
  voice.autopanPhase = phase;
}

}  // namespace QUOR_VOICE_PATH
}  // namespace quor
