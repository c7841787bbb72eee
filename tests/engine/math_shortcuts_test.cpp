// The engine's shortcuts for the C library's floor and sine must give the
// library's bits: at the awkward values and over a wide random sweep.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/math_shortcuts.h"

namespace quor::test {
namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

std::vector<double> awkwardValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0,   -0.0, 0.5,  -0.5, 1.0,    -1.0, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994,
                           -0.49999999999999994, 1e-300, -1e-300, 4e-324, -4e-324, 4503599627370495.5,
                           -4503599627370495.5, 4503599627370496.0, -4503599627370497.0, 9007199254740993.0,
                           2147483647.5, -2147483648.5, 1e300, -1e300, inf, -inf};
  for (double base : {1.0, 3.0, 1048576.0, 4503599627370496.0}) {
    v.push_back(std::nextafter(base, 0.0));
    v.push_back(-std::nextafter(base, 0.0));
    v.push_back(std::nextafter(base, inf));
  }
  return v;
}

TEST(ExactFloor, MatchesTheLibrary) {
  std::vector<double> values = awkwardValues();
  std::mt19937_64 random(1);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(std::bit_cast<double>(random()));  // every exponent, NaNs included
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() >> 20)) / 1048576.0 *
                     ((random() & 1) ? 1.0 : -1.0));
  }
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    const double x = values[i];
    const double expected = std::floor(x);
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(exact::floor(x)));
      continue;
    }
    ASSERT_TRUE(sameBits(exact::floor(x), expected)) << x;
    const Double2 pair = exact::floor(Double2{x, values[i + 1]});
    ASSERT_TRUE(sameBits(pair[0], expected)) << x;
    if (!std::isnan(values[i + 1])) {
      ASSERT_TRUE(sameBits(pair[1], std::floor(values[i + 1]))) << values[i + 1];
    }
  }
}

// The crusher's rounding, static_cast<float>(floor(x * levels + 0.5) / levels)
// in double precision, for every bit depth and values of every size; the
// multiply by the reciprocal that stands in for the division must give its
// bits, and a level count that is no power of two (bits 0 here) divides.
TEST(ExactCrush, MatchesTheFormula) {
  std::mt19937 random(2);
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, -0.25f, 0.49999997f, -0.49999997f,
                               8.0f, -8.0f, 1e-30f, -1e-30f, 1e30f, -1e30f, 65536.0f, -65536.0f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::denorm_min()};
  for (int i = 0; i < 100000; ++i) {
    values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    values.push_back(std::uniform_real_distribution<float>(-2.0f, 2.0f)(random));
  }
  for (int bits = 0; bits <= 16; ++bits) {
    const double levels = bits == 0 ? 3.0 : std::ldexp(1.0, bits - 1);
    const exact::CrushScale scale = exact::crushScale(levels);
    EXPECT_EQ(scale.inverse == 0.0, bits == 0);
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
      const Frame out = exact::crush(Frame{values[i], values[i + 1]}, scale);
      for (int c = 0; c < 2; ++c) {
        const float x = values[i + static_cast<std::size_t>(c)];
        const auto expected = static_cast<float>(std::floor(static_cast<double>(x) * levels + 0.5) / levels);
        if (std::isnan(expected)) {
          ASSERT_TRUE(std::isnan(out[c])) << x;
        } else {
          ASSERT_TRUE(sameBits(out[c], expected)) << x << " at " << bits << " bits";
        }
      }
    }
  }
}

// Phases as the oscillators make them, random ones, and the neighbourhood of
// every multiple of pi/2 in range, where the reduction is most delicate.
TEST(ExactSine, RoundsToTheLibrarysFloat) {
  std::vector<double> phases = {0.0, 1e-300, 1e-20, 0x1p-30, 7.999999999999999, 6.283185307179586};
  const double step = 6.283185307179586 * 130.0 / 44100.0;
  for (double phase = 0.0; phases.size() < 400000;) {
    phases.push_back(phase);
    phase += step;
    if (phase >= 6.283185307179586) phase -= 6.283185307179586;
  }
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> anywhere(0.0, 8.0);
  for (int i = 0; i < 600000; ++i) phases.push_back(anywhere(random));
  for (int k = 0; k <= 5; ++k) {
    double x = k * 1.5707963267948966;
    for (int j = 0; j < 2000; ++j) {
      phases.push_back(x);
      x = std::nextafter(x, 0.0);
    }
  }
  std::int32_t rounded = 0;
  for (std::size_t i = 0; i + 1 < phases.size(); ++i) {
    const double x = phases[i];
    if (!exact::sineCovers(x)) continue;
    const auto expected = static_cast<float>(std::sin(x));
    ASSERT_TRUE(sameBits(exact::sineAsFloat(x), expected)) << x;
    const exact::Sine s = exact::sine(x);
    ASSERT_LE(std::fabs(s.value - std::sin(x)), s.tolerance / 8.0) << x;  // the room the tolerance leaves
    float r;
    rounded += exact::roundsSurely(s.value, s.tolerance, r) ? 1 : 0;
    const double next = exact::sineCovers(phases[i + 1]) ? phases[i + 1] : 0.5;
    const Frame both = exact::sinesAsFloat(Double2{x, next});
    ASSERT_TRUE(sameBits(both[0], expected)) << x;
    ASSERT_TRUE(sameBits(both[1], static_cast<float>(std::sin(next)))) << next;
  }
  // The library is asked only rarely.
  EXPECT_GT(rounded, static_cast<std::int32_t>(phases.size()) * 99 / 100);
}

}  // namespace
}  // namespace quor::test
