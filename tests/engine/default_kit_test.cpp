/*
 * Checks the sixteen built-in drum sounds bit for bit and the way a kit is loaded into an engine.
 * One function recomputes each sound from its formula, and the tests compare its floats with what
 * buildDefaultSound returns, so the order and precision of its arithmetic matter as much as the
 * formulas. The remaining tests cover names, lengths, edge frames and peak, then how slots,
 * reference counts and the retired list change when a kit is loaded again. Sounds built directly
 * belong to the test; those loaded into slots belong to the engine.
 */
#include "engine/default_kit.h"
#include "engine/sample_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using quor::Sample;

// An independent, literal evaluation of the sixteen formulas: double
// precision, with the noise words, the Hard Kick's shaper and the rounding
// before the end fade in single precision.
std::vector<float> referenceSound(int i, std::uint32_t N) {
  const double pi2 = 2.0 * std::numbers::pi;
  std::vector<float> out(N);
  // The seed depends on the sound's index, so two sounds with the same envelope still get
  // different noise.
  std::uint32_t x = 1864571271u + 441u * static_cast<std::uint32_t>(i);
  float s = 0.0f;
  double phi = 0.0;
  for (std::uint32_t l = 0; l < N; ++l) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The low 24 bits fit a float exactly, so n covers [-1, 1) without rounding: 0 gives -1 and
    // 8388608 gives 0.
    const float n = static_cast<float>(x % 16777216u) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    // s is a one-pole low-pass of the noise and h, what remains, is its high-pass. Both stay in
    // float; computing them in double would change the final bits.
    s = s + (n - s) * 0.18f;
    const float h = n - s;
    const double t = l / 48000.0;
    const double nd = n;
    const double hd = h;
    // The phase accumulates, so a formula may call this only once per frame. It advances before
    // the sine is taken, so even frame 0 is one step into the wave.
    auto sweep = [&](double f) {
      phi += pi2 * f / 48000.0;
      return std::sin(phi);
    };
    double y = 0.0;
    float yf = 0.0f;
    bool single = false;
    switch (i) {
      case 0:
        y = std::exp(-9 * t) * sweep(110 * std::exp(-37 * t) + 44) * 0.85 + nd * std::exp(-150 * t) * 0.08;
        break;
      case 1:
        // Same as case 0 with a slower decay, then driven through x / (|x| + 1) in single
        // precision. That keeps the magnitude under 0.95: a y of 0.8 becomes 2.4 / 3.4 * 0.95,
        // about 0.67.
        y = std::exp(-6 * t) * sweep(110 * std::exp(-37 * t) + 44) * 0.85 + nd * std::exp(-150 * t) * 0.08;
        yf = static_cast<float>(y);
        yf = yf * 3.0f;
        yf = yf / (std::fabs(yf) + 1.0f) * 0.95f;
        single = true;
        break;
      case 2:
        // The two sine factors are already in radians per second, 2 * pi times 177 and 323 Hz.
        y = std::exp(-24 * t) * (0.35 * std::sin(1112.1237993707869 * t) + 0.18 * std::sin(2029.4688542190063 * t)) +
            std::exp(-16 * t) * hd * 0.7;
        break;
      case 3:
        y = std::exp(-24 * t) * (0.35 * std::sin(1112.1237993707869 * t) + 0.18 * std::sin(2029.4688542190063 * t)) +
            std::exp(-11 * t) * hd * 0.7;
        break;
      case 4: y = std::exp(-65 * t) * hd * 0.45; break;
      case 5: y = std::exp(-8 * t) * hd * 0.45; break;
      case 6: {
        // The envelope restarts after 14 ms and again after 27 ms, giving three bursts: t = 0.020
        // is 0.006 into the second.
        const double tp = t > 0.027 ? t - 0.027 : (t > 0.014 ? t - 0.014 : t);
        y = std::exp(-38 * tp) * hd * 0.6;
        break;
      }
      case 7:
      case 8:
      case 9: {
        // The toms settle at 85, 133 and 181 Hz for i = 7, 8 and 9, each starting 50 Hz higher.
        const double b = 48 * i - 251;
        y = std::exp(-9 * t) * sweep(50 * std::exp(-40 * t) + b) * 0.8 + std::exp(-180 * t) * nd * 0.07;
        break;
      }
      case 10: y = (std::sin(pi2 * 1100 * t) + std::sin(pi2 * 1800 * t)) * 0.25 * std::exp(-160 * t); break;
      case 11: y = (std::sin(pi2 * 713 * t) * std::sin(pi2 * 1131 * t) + 0.15 * hd) * std::exp(-19 * t) * 0.65; break;
      case 12: y = sweep(65 * std::exp(-6 * t) + 35) * std::exp(-3 * t) * 0.8; break;
      case 13: y = sweep(1900 * std::exp(-12 * t) + 150) * std::exp(-10 * t) * 0.7; break;
      // The level grows with the square of time over 1.5 s, the sound's 72000 frames, and the last
      // factor pulls it to zero at the end.
      case 14: y = hd * 0.4 * ((t / 1.5) * (t / 1.5)) * (1 - std::exp(-80 * (1.5 - t))); break;
      case 15:
        y = (std::sin(pi2 * 660 * t) + 0.5 * std::sin(pi2 * 997 * t) + 0.3 * std::sin(pi2 * 1393 * t)) *
            std::exp(-4 * t) * 0.35;
        break;
    }
    // The value is rounded to float before the fade and again after it; fading the double directly
    // could give another last bit.
    const float rounded = single ? yf : static_cast<float>(y);
    // The fade is 1 up to frame N - 97, 0.5 at N - 49 and 0 at N - 1. N is converted first so the
    // subtraction runs in double.
    const double fade = std::fmin(std::fmax((static_cast<double>(N) - 1 - l) / 96.0, 0.0), 1.0);
    out[l] = static_cast<float>(rounded * fade);
  }
  return out;
}

// Lets a directly built sample be released even when an ASSERT leaves the test early.
struct SampleDeleter {
  void operator()(Sample* sample) const { quor::freeSample(sample); }
};
using SamplePtr = std::unique_ptr<Sample, SampleDeleter>;

struct KitSound {
  const char* name;
  std::uint32_t frames;
};

// Indexed like the switch in referenceSound. Lengths are frames at 48000 Hz, so 24000 is half a
// second; a new length also changes the total of 528000 checked below.
constexpr KitSound kExpected[16] = {
    {"Quor Deep Kick", 24000}, {"Quor Hard Kick", 24000}, {"Analog Snare", 24000}, {"Metal Snare", 24000},
    {"Closed Hat", 24000},     {"Open Hat", 48000},       {"Digital Clap", 24000}, {"Low Tom", 24000},
    {"Mid Tom", 24000},        {"High Tom", 24000},       {"Rim Click", 24000},    {"Metal Perc", 24000},
    {"Sub Drop", 48000},       {"Acid Zap", 48000},       {"Noise Rise", 72000},   {"Space Chime", 48000},
};

TEST(DefaultKit, NamesLengthsAndRecordFields) {
  std::uint32_t total = 0;
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(quor::defaultSoundName(i), kExpected[i].name);
    EXPECT_EQ(quor::defaultSoundFrames(i), kExpected[i].frames);
    SamplePtr sample(quor::buildDefaultSound(i));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->refCount.load(), 1);
    EXPECT_EQ(sample->frameCount, kExpected[i].frames);
    EXPECT_EQ(sample->sampleRate, 48000.0);
    EXPECT_STREQ(sample->name, kExpected[i].name);
    total += sample->frameCount;
  }
  EXPECT_EQ(total, 528000u);
  // Indices just outside 0 to 15 must give null rather than a sound.
  EXPECT_EQ(quor::buildDefaultSound(16), nullptr);
  EXPECT_EQ(quor::buildDefaultSound(-1), nullptr);
}

// Bits are compared, so 0.0 and -0.0 count as different. The channels are first shown equal, which
// is why only the left one is held against the formula.
TEST(DefaultKit, EveryFrameMatchesTheFormulasAndLeftEqualsRight) {
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(kExpected[i].name);
    SamplePtr sample(quor::buildDefaultSound(i));
    ASSERT_NE(sample, nullptr);
    const std::vector<float> expected = referenceSound(i, kExpected[i].frames);
    std::uint32_t mismatches = 0;
    std::uint32_t firstMismatch = 0;
    for (std::uint32_t l = 0; l < sample->frameCount; ++l) {
      const float left = sample->frames[2 * l];
      const float right = sample->frames[2 * l + 1];
      ASSERT_EQ(std::memcmp(&left, &right, sizeof(float)), 0) << "frame " << l;
      // Mismatches are counted rather than stopping the test; the post-increment records the
      // position of the first one only.
      if (std::memcmp(&left, &expected[l], sizeof(float)) != 0 && mismatches++ == 0) firstMismatch = l;
    }
    EXPECT_EQ(mismatches, 0u) << "first at frame " << firstMismatch << ": " << sample->frames[2 * firstMismatch]
                              << " vs " << expected[firstMismatch];
  }
}

TEST(DefaultKit, FirstAndLastFrames) {
  std::vector<SamplePtr> kit;
  for (int i = 0; i < 16; ++i) kit.emplace_back(quor::buildDefaultSound(i));
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(kit[i], nullptr);
    // The end fade multiplies the last frame by 0. A negative value gives -0.0 there, which this
    // comparison accepts.
    EXPECT_EQ(kit[i]->frames[2 * (kit[i]->frameCount - 1)], 0.0f);
  }
  // These three start at zero because their sines, or the rise's squared ramp, are zero at t = 0.
  EXPECT_EQ(kit[10]->frames[0], 0.0f);  // Rim Click
  EXPECT_EQ(kit[14]->frames[0], 0.0f);  // Noise Rise
  EXPECT_EQ(kit[15]->frames[0], 0.0f);  // Space Chime

  // The kick sweep starts at 154 Hz; the click is the first white-noise value.
  std::uint32_t x = 1864571271u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  const double n0 = static_cast<float>(x & 0xFFFFFF) / 16777216.0f * 2.0f - 1.0f;
  // At t = 0 both envelopes are 1 and the phase has advanced one step of 154 Hz, so the expected
  // value can be written out directly.
  EXPECT_EQ(kit[0]->frames[0], static_cast<float>(std::sin(2 * std::numbers::pi * 154 / 48000) * 0.85 + 0.08 * n0));
}

TEST(DefaultKit, HardKickStaysBelowItsCeiling) {
  SamplePtr sample(quor::buildDefaultSound(1));
  ASSERT_NE(sample, nullptr);
  float peak = 0.0f;
  // Frames are interleaved stereo, hence twice frameCount values.
  for (std::uint32_t k = 0; k < 2 * sample->frameCount; ++k) peak = std::fmax(peak, std::fabs(sample->frames[k]));
  EXPECT_LT(peak, 0.95f);
  // The lower bound catches a kick that stays under the ceiling merely by being too quiet.
  EXPECT_GT(peak, 0.6f);
}

TEST(DefaultKit, RebuildsBitIdenticallyAndEverySoundHasItsOwnNoise) {
  SamplePtr first(quor::buildDefaultSound(4));
  SamplePtr again(quor::buildDefaultSound(4));
  SamplePtr open(quor::buildDefaultSound(5));
  ASSERT_TRUE(first && again && open);
  EXPECT_EQ(std::memcmp(first->frames, again->frames, 2 * sizeof(float) * first->frameCount), 0);
  // Closed and open hat share their first frame's envelope (1 at t = 0) and
  // differ only through the seed.
  EXPECT_NE(first->frames[0], open->frames[0]);
}

TEST(DefaultKit, LoadFillsEverySlotAndASecondLoadReplacesThem) {
  quor::EnginePtr engine = quor::newEngine();
  quor::loadDefaultKit(*engine);
  Sample* firstKit[16];
  for (int i = 0; i < 16; ++i) {
    firstKit[i] = engine->sampleSlots[i].load();
    ASSERT_NE(firstKit[i], nullptr);
    EXPECT_STREQ(firstKit[i]->name, kExpected[i].name);
    EXPECT_EQ(firstKit[i]->refCount.load(), 1);
  }
  // The first load had no earlier samples to replace, so nothing is retired.
  EXPECT_EQ(engine->retiredSamples, nullptr);

  // While a reader is active the replaced samples wait on the retired list.
  engine->audioInUse.fetch_add(1);
  quor::loadDefaultKit(*engine);
  int retired = 0;
  for (Sample* s = engine->retiredSamples; s; s = s->next) {
    bool fromFirstKit = false;
    for (Sample* old : firstKit) fromFirstKit = fromFirstKit || old == s;
    EXPECT_TRUE(fromFirstKit);
    // A replaced sample has lost its slot's reference, yet stays on the list while the reader
    // count is raised.
    EXPECT_EQ(s->refCount.load(), 0);
    ++retired;
  }
  EXPECT_EQ(retired, 16);
  for (int i = 0; i < 16; ++i) {
    Sample* now = engine->sampleSlots[i].load();
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now->name, kExpected[i].name);
  }
  // The reader leaves before the reclaim, so the list can then be emptied.
  engine->audioInUse.fetch_sub(1);
  quor::reclaimRetiredSamples(*engine);
  EXPECT_EQ(engine->retiredSamples, nullptr);

  // With no reader, a third load frees the replaced kit at once.
  quor::loadDefaultKit(*engine);
  EXPECT_EQ(engine->retiredSamples, nullptr);
}

// The kit is synthesized once per process, in parallel, and copied into each
// instance: a rebuild after a release gives the same bits, and an instance
// changing its copy changes nobody else's.
TEST(DefaultKit, SharedKitIsRebuiltIdenticallyAndEveryInstanceOwnsItsCopy) {
  quor::EnginePtr a = quor::newEngine();
  quor::EnginePtr b = quor::newEngine();
  quor::loadDefaultKit(*a);
  // Dropping the shared kit between the loads makes the second engine's kit a new synthesis;
  // otherwise the comparison would only see two copies of one.
  quor::releaseDefaultKit();
  quor::loadDefaultKit(*b);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    Sample* x = a->sampleSlots[i].load();
    Sample* y = b->sampleSlots[i].load();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(x->frameCount, y->frameCount);
    EXPECT_NE(x->frames, y->frames);
    EXPECT_EQ(std::memcmp(x->frames, y->frames, 2 * sizeof(float) * x->frameCount), 0);
  }
  Sample* mine = a->sampleSlots[0].load();
  const float before = b->sampleSlots[0].load()->frames[10];
  // 99 lies far outside the range of these sounds, so a write reaching shared memory would show in
  // the other engine or in the freshly built sound.
  mine->frames[10] = 99.0f;
  EXPECT_EQ(b->sampleSlots[0].load()->frames[10], before);
  SamplePtr fresh(quor::buildDefaultSound(0));
  EXPECT_EQ(fresh->frames[10], before);
}

}  // namespace
