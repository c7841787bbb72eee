// Shortcuts for math functions that give exactly the bits of the C
// library's result, without its call. Internal to the engine; pure
// functions, callable from any thread.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif

#include "engine/stereo_frame.h"

namespace quor {

// Two doubles side by side, one per channel of a frame.
using Double2 = double __attribute__((vector_size(16)));
using Double2Mask = std::int64_t __attribute__((vector_size(16)));
// Four doubles, one per frame of two frame pairs: one AVX register, or two
// SSE2 registers that each lane's operations go through alike. Functions
// that take or return them are always inlined, so the warning that their
// calling convention differs between the two does not concern them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
// Aligned as FrameQuad is (stereo_frame.h).
using Double4 = double __attribute__((vector_size(32), aligned(QUOR_WIDE_VECTOR_ALIGN)));
using Double4Mask = std::int64_t __attribute__((vector_size(32), aligned(QUOR_WIDE_VECTOR_ALIGN)));

namespace exact {

inline constexpr double kTwo52 = 4503599627370496.0;  // from here on every double is a whole number

// std::floor(y). Adding and taking away 2^52 (with y's sign) rounds y to a
// whole number; one step down where that went up. The sign of y is kept, so
// that floor(-0) is -0 as well.
QUOR_HOT_INLINE double floor(double y) {
  if (!(std::fabs(y) < kTwo52)) return y;  // whole already, infinite or NaN
  const double shift = std::copysign(kTwo52, y);
  double r = (y + shift) - shift;
  if (r > y) r -= 1.0;
  return std::copysign(r, y);
}

// The same on both lanes.
QUOR_HOT_INLINE Double2 floor(Double2 y) {
  const auto bits = std::bit_cast<Double2Mask>(y);
  const Double2Mask sign = bits & static_cast<std::int64_t>(0x8000000000000000ull);
  const Double2Mask small = std::bit_cast<Double2>(bits & 0x7fffffffffffffffll) < kTwo52;  // false for NaN
  const Double2 two52 = {kTwo52, kTwo52};
  const auto shift = std::bit_cast<Double2>(sign | std::bit_cast<Double2Mask>(two52));
  Double2 r = (y + shift) - shift;
  const Double2 one = {1.0, 1.0};
  r = r - std::bit_cast<Double2>((r > y) & std::bit_cast<Double2Mask>(one));
  const Double2Mask signedBits = (std::bit_cast<Double2Mask>(r) & 0x7fffffffffffffffll) | sign;
  return std::bit_cast<Double2>((small & signedBits) | (~small & bits));
}

// Whether both values lie below 2^31 in magnitude (false for NaN).
QUOR_HOT_INLINE bool fitInt32(Double2 y) {
  const auto magnitude = std::bit_cast<Double2>(std::bit_cast<Double2Mask>(y) & 0x7fffffffffffffffll);
  return _mm_movemask_pd(std::bit_cast<__m128d>(magnitude < 2147483648.0)) == 3;
}

// The steps of a crusher: its levels, and 1 / levels when that is exact.
// The levels are a power of two (2^(bits - 1)), and dividing by a power of
// two and multiplying by its reciprocal both only change the exponent, so
// the quotient is the product to the bit (the results here are far from
// the subnormal range). Any other level count keeps the division.
struct CrushScale {
  double levels;
  double inverse;  // 0 = divide
};

QUOR_HOT_INLINE CrushScale crushScale(double levels) {
  const auto bits = std::bit_cast<std::uint64_t>(levels);
  const bool powerOfTwo = levels >= 1.0 && levels < 0x1p1000 && (bits & 0x000fffffffffffffull) == 0;
  return CrushScale{levels, powerOfTwo ? 1.0 / levels : 0.0};
}

// static_cast<float>(std::floor(double(x) * levels + 0.5) / levels) on both
// channels: x rounded to a multiple of 1 / levels in double precision. The
// floor's argument is never -0 (a sum with 0.5 is not), so below 2^31 it is
// the truncation, one less where that went up.
QUOR_HOT_INLINE Frame crush(Frame x, const CrushScale& scale) {
  using Int2 = std::int32_t __attribute__((vector_size(8)));
  const double levels = scale.levels;
  const Double2 y = __builtin_convertvector(x, Double2) * levels + 0.5;
  Double2 whole;
  if (fitInt32(y)) {
    whole = __builtin_convertvector(__builtin_convertvector(y, Int2), Double2);
    const Double2 one = {1.0, 1.0};
    whole = whole - std::bit_cast<Double2>((whole > y) & std::bit_cast<Double2Mask>(one));
  } else {
    whole = floor(y);
  }
  const Double2 stepped = scale.inverse != 0.0 ? whole * scale.inverse : whole / levels;
  return __builtin_convertvector(stepped, Frame);
}

#if defined(__AVX__)
// The same for two frames in one register, where the processor rounds down
// itself: the floor instruction gives std::floor's result for every double.
QUOR_HOT_INLINE FramePair crush(FramePair x, const CrushScale& scale) {
  const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(static_cast<__m128>(x)), _mm256_set1_pd(scale.levels)),
                                  _mm256_set1_pd(0.5));
  const __m256d whole = _mm256_round_pd(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m256d stepped = scale.inverse != 0.0 ? _mm256_mul_pd(whole, _mm256_set1_pd(scale.inverse))
                                               : _mm256_div_pd(whole, _mm256_set1_pd(scale.levels));
  return static_cast<FramePair>(_mm256_cvtpd_ps(stepped));
}
#endif

// The sine of x for 0 <= x < 8 (a phase in radians), without the library's
// call. x is reduced to r in [-pi/4, pi/4] around a multiple k of pi/2 (pi/2
// split in two parts, the first short enough that k times it is exact), and
// a polynomial for sin r or cos r gives the result, within 2^-47.6 of it;
// the rounding adds a few units of 2^-53, so the error stays below 2^-47
// of |sin x| + 2^-80.
struct Sine {
  double value;
  // A bound with room to spare that also covers the library's sine, which
  // is within one unit of the last place of the true one: the library's
  // result lies in [value - tolerance, value + tolerance].
  double tolerance;
};

QUOR_HOT_INLINE bool sineCovers(double x) { return x >= 0.0 && x < 8.0; }

inline constexpr double kTwoOverPi = 0.6366197723675814;
inline constexpr double kHalfPiHigh = 1.5707963267341256;  // 33 significant bits
inline constexpr double kHalfPiLow = 6.077100506506192e-11;

// sin r and cos r for |r| <= pi/4 by polynomials in r^2 whose relative
// error is smallest over that range (fitted by the Remez exchange): below
// 2^-47.6 for the sine and 2^-53.9 for the cosine.
template <class D>
QUOR_HOT_INLINE D sineSeries(D r, D r2) {
  return r * (0.9999999999999954 + r2 * (-0.16666666666614866 + r2 * (0.008333333323642984 +
         r2 * (-0.0001984126319178335 + r2 * (2.755525215022846e-06 + r2 * -2.4755278301644657e-08)))));
}
template <class D>
QUOR_HOT_INLINE D cosineSeries(D r2) {
  return 0.9999999999999999 + r2 * (-0.4999999999999915 + r2 * (0.04166666666645386 + r2 * (-0.001388888886871362 +
         r2 * (2.4801578145614657e-05 + r2 * (-2.755517754804546e-07 + r2 * 2.062742239448808e-09)))));
}

// k, the multiple of pi/2 nearest to x, lies in the low bits of
// x (2/pi) + 2^52 (rounded to a whole number there), and whole = k.
QUOR_HOT_INLINE Sine sine(double x) {
  const double shifted = x * kTwoOverPi + kTwo52;
  const auto k = std::bit_cast<std::uint64_t>(shifted);
  const double whole = shifted - kTwo52;
  const double r = (x - whole * kHalfPiHigh) - whole * kHalfPiLow;
  const double r2 = r * r;
  double v = (k & 1) ? cosineSeries(r2) : sineSeries(r, r2);
  if (k & 2) v = -v;
  return Sine{v, std::fabs(v) * 0x1p-44 + 0x1p-60};
}

// The same for two values at once, both in [0, 8): each lane computes what
// the single version does.
struct Sine2 {
  Double2 value;
  Double2 tolerance;
};

QUOR_HOT_INLINE Sine2 sine(Double2 x) {
  const Double2 shifted = x * kTwoOverPi + kTwo52;
  const auto k = std::bit_cast<Double2Mask>(shifted);
  const Double2 whole = shifted - kTwo52;
  const Double2 r = (x - whole * kHalfPiHigh) - whole * kHalfPiLow;
  const Double2 r2 = r * r;
  const Double2Mask odd = -(k & 1);
  Double2Mask series;
  // Neighbouring phases nearly always share the series.
  const int odds = _mm_movemask_pd(std::bit_cast<__m128d>(odd));
  if (odds == 0) {
    series = std::bit_cast<Double2Mask>(sineSeries(r, r2));
  } else if (odds == 3) {
    series = std::bit_cast<Double2Mask>(cosineSeries(r2));
  } else {
    series = (odd & std::bit_cast<Double2Mask>(cosineSeries(r2))) | (~odd & std::bit_cast<Double2Mask>(sineSeries(r, r2)));
  }
  const auto v = std::bit_cast<Double2>(series ^ ((k & 2) << 62));
  const auto magnitude = std::bit_cast<Double2>(std::bit_cast<Double2Mask>(v) & 0x7fffffffffffffffll);
  return Sine2{v, magnitude * 0x1p-44 + 0x1p-60};
}

// Bit k set when lane k of the mask is set (all ones).
QUOR_HOT_INLINE int laneBits(const Double4Mask& m) {
#if defined(__AVX__)
  return _mm256_movemask_pd(std::bit_cast<__m256d>(m));
#else
  struct Halves {
    __m128d low, high;
  };
  const auto h = std::bit_cast<Halves>(m);
  return _mm_movemask_pd(h.low) | _mm_movemask_pd(h.high) << 2;
#endif
}

// Square roots of four doubles, each correctly rounded as std::sqrt is.
QUOR_HOT_INLINE Double4 squareRoots(const Double4& x) {
#if defined(__AVX__)
  return std::bit_cast<Double4>(_mm256_sqrt_pd(std::bit_cast<__m256d>(x)));
#else
  struct Halves {
    __m128d low, high;
  };
  auto h = std::bit_cast<Halves>(x);
  h.low = _mm_sqrt_pd(h.low);
  h.high = _mm_sqrt_pd(h.high);
  return std::bit_cast<Double4>(h);
#endif
}

// The sine of four values at once, each in [0, 8): every lane computes
// what the single version does.
struct Sine4 {
  Double4 value;
  Double4 tolerance;
};

QUOR_HOT_INLINE Sine4 sine(const Double4& x) {
  const Double4 shifted = x * kTwoOverPi + kTwo52;
  const auto k = std::bit_cast<Double4Mask>(shifted);
  const Double4 whole = shifted - kTwo52;
  const Double4 r = (x - whole * kHalfPiHigh) - whole * kHalfPiLow;
  const Double4 r2 = r * r;
  const Double4Mask odd = -(k & 1);
  Double4Mask series;
  // Neighbouring phases nearly always share the series.
  const int odds = laneBits(odd);
  if (odds == 0) {
    series = std::bit_cast<Double4Mask>(sineSeries(r, r2));
  } else if (odds == 15) {
    series = std::bit_cast<Double4Mask>(cosineSeries(r2));
  } else {
    series = (odd & std::bit_cast<Double4Mask>(cosineSeries(r2))) | (~odd & std::bit_cast<Double4Mask>(sineSeries(r, r2)));
  }
  const auto v = std::bit_cast<Double4>(series ^ ((k & 2) << 62));
  const auto magnitude = std::bit_cast<Double4>(std::bit_cast<Double4Mask>(v) & 0x7fffffffffffffffll);
  return Sine4{v, magnitude * 0x1p-44 + 0x1p-60};
}

// Four values rounded to single precision, and in `sure` bit k for each
// lane k whose every double within tolerance rounds to the same float.
QUOR_HOT_INLINE FramePair roundedSurely(const Double4& value, const Double4& tolerance, int& sure) {
  const FramePair low = __builtin_convertvector(value - tolerance, FramePair);
  const FramePair high = __builtin_convertvector(value + tolerance, FramePair);
  const auto same = std::bit_cast<FramePairMask>(low) == std::bit_cast<FramePairMask>(high);
  sure = _mm_movemask_ps(std::bit_cast<__m128>(same));
  return low;
}

// True when every double within tolerance of value rounds to the same
// float, which is then stored in rounded.
QUOR_HOT_INLINE bool roundsSurely(double value, double tolerance, float& rounded) {
  const auto low = static_cast<float>(value - tolerance);
  const auto high = static_cast<float>(value + tolerance);
  rounded = low;
  return std::bit_cast<std::uint32_t>(low) == std::bit_cast<std::uint32_t>(high);
}

QUOR_HOT_INLINE bool roundsSurely(Double2 value, Double2 tolerance, Frame& rounded) {
  const Frame low = __builtin_convertvector(value - tolerance, Frame);
  const Frame high = __builtin_convertvector(value + tolerance, Frame);
  rounded = low;
  return std::bit_cast<std::uint64_t>(low) == std::bit_cast<std::uint64_t>(high);
}

// static_cast<float>(std::sin(x)): the library is asked only when the
// rounding of its result to single precision is in doubt, about once in
// 700000 calls over a turn of phases, or for x outside [0, 8).
QUOR_HOT_INLINE float sineAsFloat(double x) {
  if (sineCovers(x)) {
    const Sine s = sine(x);
    float rounded;
    if (roundsSurely(s.value, s.tolerance, rounded)) return rounded;
  }
  return static_cast<float>(std::sin(x));
}

// The same for two values, both in [0, 8).
QUOR_HOT_INLINE Frame sinesAsFloat(Double2 x) {
  const Sine2 s = sine(x);
  Frame rounded;
  if (roundsSurely(s.value, s.tolerance, rounded)) return rounded;
  return Frame{sineAsFloat(x[0]), sineAsFloat(x[1])};
}

// The same for four values, all in [0, 8).
QUOR_HOT_INLINE FramePair sinesAsFloat(const Double4& x) {
  const Sine4 s = sine(x);
  int sure;
  const FramePair rounded = roundedSurely(s.value, s.tolerance, sure);
  if (sure == 15) return rounded;
  return FramePair{sineAsFloat(x[0]), sineAsFloat(x[1]), sineAsFloat(x[2]), sineAsFloat(x[3])};
}

}  // namespace exact

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}  // namespace quor
