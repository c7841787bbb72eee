// The small formulas that several parts of the engine share, each in one
// place: 2 pi, the one-pole lowpass coefficient, the soft clipper of the
// drive, the saturation and the Hard Kick, and the clamp to [0, 1].
// Internal to the engine.
#pragma once
#include <cmath>
#include <cstring>

#include "engine/stereo_frame.h"

namespace quor {

inline constexpr double kTwoPi = 6.283185307179586;
static_assert(kTwoPi == 2.0 * 3.14159265358979323846);

// e^(-2 pi fc / rate) in double precision, the cutoff raised to 20 Hz and
// lowered to 0.45 x rate: the pad filter and the master lowpass.
inline double lowpassCoefficient(double cutoff, double sampleRate) {
  if (cutoff < 20.0) cutoff = 20.0;
  if (cutoff > 0.45 * sampleRate) cutoff = 0.45 * sampleRate;
  return std::exp(-kTwoPi * cutoff / sampleRate);
}

// x / (|x| + 1) in single precision, on a float or on every lane of a frame.
QUOR_HOT_INLINE float softClip(float x) { return x / (std::fabs(x) + 1.0f); }
QUOR_HOT_INLINE Frame softClip(Frame x) { return x / (stereo::frameOf(stereo::bitsOf(x) & 0x7fffffff) + 1.0f); }
QUOR_HOT_INLINE FramePair softClip(FramePair x) { return x / (stereo::magnitudeOf(x) + 1.0f); }
#if defined(__AVX__)
QUOR_HOT_INLINE FrameQuad softClip(const FrameQuad& x) {
  FrameQuadMask bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= 0x7fffffff;
  FrameQuad magnitude;
  std::memcpy(&magnitude, &bits, sizeof magnitude);
  return x / (magnitude + 1.0f);
}
#endif

// The drive of a pad and the master saturation: the curve between the gain
// g and its makeup 1/g + 1, so that a full-scale input stays at full scale.
template <class F>
QUOR_HOT_INLINE F driven(F x, float gain, float makeup) {
  return softClip(x * gain) * makeup;
}

// Clamped to [0, 1]; a NaN passes.
template <class T>
QUOR_HOT_INLINE T clamp01(T x) {
  return x < T(0) ? T(0) : (x > T(1) ? T(1) : x);
}

}  // namespace quor
