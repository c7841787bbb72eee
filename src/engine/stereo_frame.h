// A stereo frame in one vector register, and the per-sample helpers that the
// pad chain and the master bus share. Every lane computes exactly what the
// scalar single-precision formula gives, so processing both channels
// together changes no bit of the result. Internal to the engine; pure
// functions, called on the audio thread.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace quor {

// A stereo frame: left in lane 0, right in lane 1.
using Frame = float __attribute__((vector_size(8)));
using FrameMask = std::int32_t __attribute__((vector_size(8)));

// Two stereo frames side by side (left, right, left, right), for stages
// that treat every frame alike and so can take two at a time.
using FramePair = float __attribute__((vector_size(16)));
using FramePairMask = std::int32_t __attribute__((vector_size(16)));

// Four stereo frames side by side, in one AVX register. Stages take four
// frames at a time only where kWideFrames says the register exists: without
// AVX the compiler splits them, and its shuffles then cost more than pairs.
// Without AVX the compiler keeps them in pairs of SSE2 registers and the
// stack 16-byte aligned only, so there they are aligned as two SSE2
// registers. They live only inside the always-inlined code of one file.
#if defined(__AVX__)
#define QUOR_WIDE_VECTOR_ALIGN 32
#else
#define QUOR_WIDE_VECTOR_ALIGN 16
#endif
using FrameQuad = float __attribute__((vector_size(32), aligned(QUOR_WIDE_VECTOR_ALIGN)));
using FrameQuadMask = std::int32_t __attribute__((vector_size(32), aligned(QUOR_WIDE_VECTOR_ALIGN)));
#if defined(__AVX__)
inline constexpr bool kWideFrames = true;
#else
inline constexpr bool kWideFrames = false;
#endif

// Everything that runs per voice and sample is inlined into its caller.
#define QUOR_HOT_INLINE inline __attribute__((always_inline))

namespace stereo {

inline constexpr float kFlushBelow = 1e-20f;
inline constexpr float kDelayClamp = 8.0f;
inline constexpr float kDelayGlidePerSample = 0.25f;

QUOR_HOT_INLINE Frame load(const float* p) {
  Frame f;
  std::memcpy(&f, p, sizeof f);
  return f;
}
QUOR_HOT_INLINE void store(float* p, Frame f) { std::memcpy(p, &f, sizeof f); }
QUOR_HOT_INLINE Frame both(float v) { return Frame{v, v}; }
QUOR_HOT_INLINE Frame swapped(Frame f) { return __builtin_shufflevector(f, f, 1, 0); }

QUOR_HOT_INLINE FramePair loadPair(const float* p) {
  FramePair f;
  std::memcpy(&f, p, sizeof f);
  return f;
}
QUOR_HOT_INLINE void storePair(float* p, FramePair f) { std::memcpy(p, &f, sizeof f); }
QUOR_HOT_INLINE FramePair pairOf(Frame f) { return FramePair{f[0], f[1], f[0], f[1]}; }
// Each frame with its channels exchanged.
QUOR_HOT_INLINE FramePair swapped(FramePair f) { return __builtin_shufflevector(f, f, 1, 0, 3, 2); }
QUOR_HOT_INLINE FramePair magnitudeOf(FramePair f) {
  FramePairMask m;
  std::memcpy(&m, &f, sizeof m);
  m &= 0x7fffffff;
  std::memcpy(&f, &m, sizeof f);
  return f;
}

QUOR_HOT_INLINE FrameMask bitsOf(Frame f) {
  FrameMask m;
  std::memcpy(&m, &f, sizeof m);
  return m;
}
QUOR_HOT_INLINE Frame frameOf(FrameMask m) {
  Frame f;
  std::memcpy(&f, &m, sizeof f);
  return f;
}

// Values below 1e-20 in magnitude become 0 so that decaying tails never turn denormal.
QUOR_HOT_INLINE Frame flushTiny(Frame v) {
  const FrameMask bits = bitsOf(v);
  const Frame magnitude = frameOf(bits & 0x7fffffff);
  const FrameMask tiny = magnitude < kFlushBelow;
  return frameOf(bits & ~tiny);
}

// Clamped to [-8, 8]; a NaN passes, as the scalar comparisons let it.
QUOR_HOT_INLINE Frame clampDelayWrite(Frame v) {
  v = v > kDelayClamp ? both(kDelayClamp) : v;
  v = v < -kDelayClamp ? both(-kDelayClamp) : v;
  return flushTiny(v);
}

QUOR_HOT_INLINE FramePair flushTiny(FramePair v) {
  FramePairMask bits;
  std::memcpy(&bits, &v, sizeof bits);
  const FramePairMask tiny = magnitudeOf(v) < kFlushBelow;
  bits &= ~tiny;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Whether flushTiny could change a lane: one below 1e-20 in magnitude (a
// zero too). A recursion that flushes only when this says so computes the
// same values while its chain of dependent operations skips the flush: the
// test only feeds a branch, which the processor predicts.
QUOR_HOT_INLINE bool anyTiny(FramePair v) {
  return _mm_movemask_ps(static_cast<__m128>(magnitudeOf(v) < kFlushBelow)) != 0;
}
QUOR_HOT_INLINE bool anyTiny(Frame v) { return anyTiny(FramePair{v[0], v[1], 1.0f, 1.0f}); }

// As for a single frame; minps(8, v) is 8 < v ? 8 : v and maxps(-8, v) is
// -8 > v ? -8 : v, lane by lane, NaN included.
QUOR_HOT_INLINE FramePair clampDelayWrite(FramePair v) {
  const __m128 upper = _mm_min_ps(_mm_set1_ps(kDelayClamp), static_cast<__m128>(v));
  return flushTiny(static_cast<FramePair>(_mm_max_ps(_mm_set1_ps(-kDelayClamp), upper)));
}

// The same for four frames. Functions on FrameQuad are always inlined, so
// GCC's note that passing them differs without AVX concerns no real call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
QUOR_HOT_INLINE FrameQuad loadQuad(const float* p) {
  FrameQuad f;
  std::memcpy(&f, p, sizeof f);
  return f;
}
QUOR_HOT_INLINE void storeQuad(float* p, const FrameQuad& f) { std::memcpy(p, &f, sizeof f); }
// The frame's 64 bits repeated as one pattern: a single broadcast where the
// lanes built one by one take a shuffle each; the same bits either way.
QUOR_HOT_INLINE FrameQuad quadOf(Frame f) {
  using Bits4 = std::uint64_t __attribute__((vector_size(32), aligned(QUOR_WIDE_VECTOR_ALIGN)));
  std::uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const Bits4 repeated = Bits4{} + bits;
  FrameQuad q;
  std::memcpy(&q, &repeated, sizeof q);
  return q;
}
QUOR_HOT_INLINE FrameQuad swapped(const FrameQuad& f) { return __builtin_shufflevector(f, f, 1, 0, 3, 2, 5, 4, 7, 6); }
QUOR_HOT_INLINE FrameQuad flushTiny(const FrameQuad& v) {
  FrameQuadMask bits;
  std::memcpy(&bits, &v, sizeof bits);
  const FrameQuadMask magnitudeBits = bits & 0x7fffffff;
  FrameQuad magnitude;
  std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);
  bits &= ~(magnitude < kFlushBelow);
  FrameQuad r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}
// As minps(8, v) and then maxps(-8, v), lane by lane, NaN included.
QUOR_HOT_INLINE FrameQuad clampDelayWrite(const FrameQuad& v) {
#if defined(__AVX__)
  const __m256 upper = _mm256_min_ps(_mm256_set1_ps(kDelayClamp), static_cast<__m256>(v));
  return flushTiny(static_cast<FrameQuad>(_mm256_max_ps(_mm256_set1_ps(-kDelayClamp), upper)));
#else
  const FrameQuad upper = kDelayClamp < v ? FrameQuad{} + kDelayClamp : v;
  return flushTiny(-kDelayClamp > upper ? FrameQuad{} - kDelayClamp : upper);
#endif
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Moves value toward target by at most step.
QUOR_HOT_INLINE float approach(float value, float target, float step) {
  if (value < target) return value + step < target ? value + step : target;
  return value - step > target ? value - step : target;
}

}  // namespace stereo
}  // namespace quor
