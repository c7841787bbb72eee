// The figures the sound design states, checked against values computed
// here from the stated formulas (independently of the model and the code).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/master_bus.h"
#include "engine_harness.h"

namespace quor::test {
namespace {

constexpr int kPad = 3;
const double kTwoPi = 2.0 * std::acos(-1.0);

// A hit on a prepared 48 kHz engine, rendered without the master bus.
class PadStageTest : public ::testing::Test {
 protected:
  void play(const Frames& frames, float velocity = 1.0f) {
    ASSERT_TRUE(h.prepared());
    ASSERT_NE(h.publish(kPad, frames), nullptr);
    startVoice(h.engine(), kPad, velocity);
  }
  Rendered run(std::int32_t samples, double x0 = 0.0) { return renderPadVoices(h.engine(), kPad, samples, x0); }
  Voice& voice() { return h.voice(kPad); }

  EngineHarness h;
};

TEST_F(PadStageTest, DefaultVoiceIsTheLowpassedSampleAtConstantPowerCentre) {
  const std::uint32_t n = 600;
  const Frames frames = noiseFrames(n, 0.5f, 11);
  h.setPad(kPad, kPadAttack, 0.2f);  // full level after ten samples
  play(frames, 0.8f);
  const double coef = std::exp(-kTwoPi * 20000.0 / 48000.0);
  EXPECT_NEAR(voice().filterCoef, 0.073, 5e-4);
  EXPECT_NEAR(voice().filterCoef, coef, 1e-7);
  // The default "Speed" resolves to 1.00000012, so the reader interpolates.
  const double increment = voice().increment;
  EXPECT_NEAR(increment, 1.0, 2e-7);
  const auto played = static_cast<std::uint32_t>(std::ceil(n / increment));
  const Rendered out = run(played);
  EXPECT_TRUE(voice().active);
  double yl = 0.0, yr = 0.0;
  const double gain = std::sqrt(0.5) * h.plain(padParamId(kPad, kPadVolume)) * 0.8;
  for (std::uint32_t i = 0; i < n; ++i) {
    const double p = i * increment;
    const auto k = static_cast<std::uint32_t>(p);
    const std::uint32_t k1 = k + 1 < n ? k + 1 : k;
    const double f = p - k;
    yl = (1.0 - coef) * (frames[2 * k] + f * (frames[2 * k1] - frames[2 * k])) + coef * yl;
    yr = (1.0 - coef) * (frames[2 * k + 1] + f * (frames[2 * k1 + 1] - frames[2 * k + 1])) + coef * yr;
    if (i < 30 || i + 60 > n) continue;  // attack and end fade
    ASSERT_NEAR(out.left[i], yl * gain, 2e-6) << i;
    ASSERT_NEAR(out.right[i], yr * gain, 2e-6) << i;
  }
  // Without an audible delay the voice frees itself in the sample in which playback ends.
  run(1);
  EXPECT_FALSE(voice().active);
  EXPECT_EQ(voice().sample, nullptr);
}

TEST_F(PadStageTest, DriveKeepsFullScaleAndLiftsSmallSignals) {
  h.setPad(kPad, kPadDistortion, 1.0f);
  h.setPad(kPad, kPadStereoWidth, 1.0f);
  play(constantFrames(4000, 1.0f, 0.01f));
  const Rendered out = run(2000);
  const double gain = std::sqrt(0.5) * h.plain(padParamId(kPad, kPadVolume));
  // The width stage mixes the channels and splits them again exactly enough for these checks.
  EXPECT_NEAR(out.left[1999] / gain, 1.0, 1e-6);
  const double g = 25.0;
  EXPECT_NEAR(out.right[1999] / gain, (0.01 * g) / (0.01 * g + 1.0) * (1.0 / g + 1.0), 1e-5);
  EXPECT_NEAR(out.right[1999] / gain, 0.21, 0.005);
}

TEST_F(PadStageTest, TwoBitCrushRoundsToHalves) {
  h.setPad(kPad, kPadBitCrush, 2.0f);
  h.setPad(kPad, kPadPan, -1.0f);
  play(noiseFrames(3000, 1.0f, 5));
  const Rendered out = run(2000);
  const double gain = h.plain(padParamId(kPad, kPadVolume));
  int nonZero = 0;
  for (float v : out.left) {
    const double steps = v / gain / 0.5;
    ASSERT_NEAR(steps, std::round(steps), 1e-5);
    nonZero += v != 0.0f ? 1 : 0;
  }
  EXPECT_GT(nonZero, 500);
  for (float v : out.right) ASSERT_EQ(v, 0.0f);  // hard left: the right gain is 0
}

TEST_F(PadStageTest, RateReduceRepeatsEachTakenFrame) {
  h.setPad(kPad, kPadRateReduce, 4.0f);
  play(noiseFrames(3000, 0.5f, 9));
  const Rendered out = run(400);
  for (std::size_t i = 0; i + 4 <= out.left.size(); i += 4) {
    for (std::size_t k = 1; k < 4; ++k) ASSERT_EQ(out.left[i + k], out.left[i]) << i + k;
    if (i > 0) {
      ASSERT_NE(out.left[i], out.left[i - 1]) << i;
    }
  }
}

TEST_F(PadStageTest, WidthAndPanLaw) {
  struct Case {
    float width, pan;
  };
  for (const Case c : {Case{0.0f, 0.0f}, Case{2.0f, 0.0f}, Case{1.0f, -1.0f}, Case{1.0f, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " pan " << c.pan);
    EngineHarness local;
    local.setPad(kPad, kPadStereoWidth, c.width);
    local.setPad(kPad, kPadPan, c.pan);
    local.publish(kPad, constantFrames(3000, 0.5f, -0.1f));
    startVoice(local.engine(), kPad, 1.0f);
    const Rendered out = renderPadVoices(local.engine(), kPad, 500);
    const double volume = local.plain(padParamId(kPad, kPadVolume));
    const double width = local.plain(padParamId(kPad, kPadStereoWidth));
    const double pan = local.plain(padParamId(kPad, kPadPan));
    const double mid = 0.2, side = 0.3 * width;
    const double expectL = (mid + side) * std::sqrt((1.0 - pan) / 2.0) * volume;
    const double expectR = (mid - side) * std::sqrt((1.0 + pan) / 2.0) * volume;
    EXPECT_NEAR(out.left[499], expectL, 2e-6);
    EXPECT_NEAR(out.right[499], expectR, 2e-6);
    if (c.width == 0.0f) {
      EXPECT_EQ(out.left[499], out.right[499]);
    }
    if (c.pan == -1.0f) {
      EXPECT_EQ(out.right[499], 0.0f);
    }
  }
}

TEST_F(PadStageTest, AutopanSweepsThePanLaw) {
  h.setPad(kPad, kPadAutopan, 1.0f);
  play(constantFrames(40000, 0.5f, 0.5f));
  const Rendered out = run(36001);
  const double rate = h.plain(padParamId(kPad, kPadAutopan));
  for (std::int32_t k : {200, 6000, 12000, 24000, 36000}) {
    const double p = 0.8 * std::sin(kTwoPi * rate * k / 48000.0);
    EXPECT_NEAR(out.left[k] / out.right[k], std::sqrt((1.0 - p) / (1.0 + p)), 2e-5) << k;
  }
  EXPECT_NEAR(out.left[12000] / out.right[12000], 1.0 / 3.0, 1e-3);  // a quarter turn at 1 Hz: pan 0.8
}

TEST_F(PadStageTest, GatorHalvesEachCycleOnTheSongPosition) {
  h.setPad(kPad, kPadGatorDepth, 1.0f);
  h.setPad(kPad, kPadGatorRate, 3.0f);  // 1/8 notes: 0.125 s open, 0.125 s closed at 120 BPM
  play(constantFrames(40000, 0.5f, 0.5f));
  const Rendered out = run(24000);
  const double open = out.left[5000];
  EXPECT_GT(open, 0.1);
  // The ramps take 48 samples (1 ms); the sample on the boundary may fall either side.
  EXPECT_NEAR(out.left[5998], open, 1e-6);
  EXPECT_LT(out.left[6002], open * (1.0 - 1.5 / 48.0));
  EXPECT_NEAR(out.left[6024], open * 0.5, open * 1.1 / 48.0);
  EXPECT_EQ(out.left[6050], 0.0f);
  EXPECT_EQ(out.left[11998], 0.0f);
  EXPECT_NEAR(out.left[12024], open * 0.5, open * 1.1 / 48.0);
  EXPECT_NEAR(out.left[12050], open, 1e-6);
  EXPECT_NEAR(out.left[17998], open, 1e-6);
  EXPECT_EQ(out.left[18050], 0.0f);
}

// Through renderBlock with the host's transport: the gate follows the song
// position and tempo the host reports (the internal sequencer stays off).
TEST(GatorTransport, GateFollowsTheHostsPositionAndTempo) {
  struct Case {
    double tempo;
    double startPpq;
    std::int32_t closedUntil;  // the gate is closed from the start until here, then open
    std::int32_t openUntil;
  };
  // "Gator rate" 3: a cycle is an eighth note, open in its first half.
  for (const Case c : {Case{120.0, 0.25, 6000, 12000}, Case{60.0, 0.25, 12000, 24000}, Case{120.0, 0.0, 0, 6000}}) {
    SCOPED_TRACE(testing::Message() << c.tempo << " BPM from " << c.startPpq);
    EngineHarness h;
    h.publish(kPad, constantFrames(30000, 0.5f, 0.5f));
    h.setPad(kPad, kPadGatorDepth, 1.0f);
    h.setPad(kPad, kPadGatorRate, 3.0f);
    ASSERT_LT(loadParam(h.engine(), kParamInternalSequencer), 0.5f);
    direct::EventList on;
    on.noteOn(0, 36 + kPad, 1.0f);
    const std::int32_t block = 8;
    const double q = c.tempo / (48000.0 * 60.0);
    std::vector<float> gain;  // the voice's gate gain at the last sample of each block
    double ppq = c.startPpq;
    for (std::int32_t done = 0; done < c.openUntil + 200; done += block) {
      const Transport transport = playingContext(c.tempo, ppq);
      h.render(block, done == 0 ? &on : nullptr, nullptr, &transport);
      gain.push_back(h.voice(kPad).gatorGain);
      ppq += block * q;
    }
    auto at = [&](std::int32_t sample) { return gain[static_cast<std::size_t>(sample / block)]; };
    if (c.closedUntil > 0) {
      EXPECT_EQ(at(55), 0.0f);  // closed from the first sample: down within 1 ms
      EXPECT_EQ(at(c.closedUntil - 1), 0.0f);
      EXPECT_NEAR(at(c.closedUntil + 23), 0.5f, 1.1f / 48.0f);
    }
    EXPECT_EQ(at(c.closedUntil + 55), 1.0f);
    EXPECT_EQ(at(c.openUntil - 1), 1.0f);
    EXPECT_NEAR(at(c.openUntil + 23), 0.5f, 1.1f / 48.0f);
    EXPECT_EQ(at(c.openUntil + 55), 0.0f);
  }
}

// An impulse on the left: the echo is the dry signal delayed by D + f
// samples through linear interpolation; Echo cross moves it to the right.
TEST_F(PadStageTest, DelayReadsBetweenFramesAndCrossFeeds) {
  Frames frames = constantFrames(200, 0.0f, 0.0f);
  frames[2 * 5] = 1.0f;
  h.setPad(kPad, kPadAttack, 0.2f);
  h.setPad(kPad, kPadDelayTime, 20.51f);
  h.setPad(kPad, kPadDelayMix, 0.0f);
  h.setPad(kPad, kPadEchoCross, 0.85f);
  play(frames);
  const float smoothed = voice().delay.smoothedDelay;
  const auto d = static_cast<std::int32_t>(smoothed);
  const double f = smoothed - static_cast<float>(d);
  ASSERT_GT(f, 0.05);
  const double cross = h.plain(padParamId(kPad, kPadEchoCross));
  const Rendered out = run(d + 40);
  // The line reads only once it holds more than D + 1 frames, so the echo
  // starts two samples late; the impulse at frame 5 is clear of that.
  for (std::int32_t k = 0; k < 2; ++k) ASSERT_EQ(out.right[d + k], 0.0f);
  for (std::int32_t k = 2; k < 30; ++k) {
    const double dryBefore = out.left[k - 1];
    const double read = (1.0 - f) * out.left[k] + f * dryBefore;
    ASSERT_NEAR(out.right[d + k], read * cross, 1e-7) << k;
    ASSERT_EQ(out.left[d + k], 0.0f) << k;  // no own echo with Delay mix 0, and the right line is empty
  }
  EXPECT_GT(out.right[d + 6], 0.01f);
  for (std::int32_t k = 0; k < d; ++k) ASSERT_EQ(out.right[k], 0.0f) << k;
}

TEST_F(PadStageTest, DelayFeedbackIsClampedAtEight) {
  h.setPad(kPad, kPadVolume, 1.5f);
  h.setPad(kPad, kPadDelayMix, 0.85f);
  h.setPad(kPad, kPadFeedback, 0.88f);
  h.setPad(kPad, kPadDelayTime, 20.0f);
  play(constantFrames(20000, 30.0f, -30.0f));
  run(15000);
  const DelayLine& line = voice().delay;
  float top = 0.0f, bottom = 0.0f;
  for (std::int32_t i = 0; i < 2 * line.capacity; ++i) {
    top = std::max(top, line.buffer[i]);
    bottom = std::min(bottom, line.buffer[i]);
  }
  EXPECT_EQ(top, 8.0f);
  EXPECT_EQ(bottom, -8.0f);
}

// The tail ends when the echoes have been silent for more than the line's
// capacity, or after ninety seconds of tail whatever the echoes do.
TEST(VoiceTail, SilenceRuleAndNinetySecondLimit) {
  EngineHarness h(8000.0);
  ASSERT_TRUE(h.prepared());
  Engine& e = h.engine();
  h.setPad(kPad, kPadDelayMix, 0.5f);
  h.setPad(kPad, kPadFeedback, 0.0f);
  h.setPad(kPad, kPadDelayTime, 100.0f);
  h.publish(kPad, noiseFrames(400, 0.5f));
  startVoice(e, kPad, 1.0f);
  Voice& v = h.voice(kPad);
  renderPadVoices(e, kPad, 401);
  ASSERT_TRUE(v.ended);
  // 800 samples of echo at most, then the silence count must pass the capacity.
  renderPadVoices(e, kPad, v.delay.capacity);
  EXPECT_TRUE(v.active);
  renderPadVoices(e, kPad, 1000);
  EXPECT_FALSE(v.active);

  h.setPad(kPad, kPadFeedback, 0.88f);
  h.setPad(kPad, kPadDelayTime, 1500.0f);
  h.setPad(kPad, kPadVolume, 1.5f);
  h.publish(kPad, constantFrames(12000, 5.0f, 5.0f));
  startVoice(e, kPad, 1.0f);
  std::int32_t played = 0;
  while (!v.ended && played < 20000) {
    renderPadVoices(e, kPad, 1);
    ++played;
  }
  ASSERT_TRUE(v.ended);
  ASSERT_EQ(v.tailSamples, 1);
  const std::int32_t limit = static_cast<std::int32_t>(8000.0 * 90.0);
  renderPadVoices(e, kPad, limit - 1);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.silentSamples, 0);  // the echoes are still audible
  renderPadVoices(e, kPad, 1);
  EXPECT_FALSE(v.active);
  EXPECT_EQ(v.sample, nullptr);
}

TEST(MasterValues, SafetyLimiter) {
  EXPECT_EQ(safetyLimit(10.0f), 0.98f);
  EXPECT_EQ(safetyLimit(-10.0f), -0.98f);
  EXPECT_EQ(safetyLimit(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(safetyLimit(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(safetyLimit(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(safetyLimit(0.5f), 0.5f);
  EXPECT_EQ(safetyLimit(0.85f), 0.85f);
  EXPECT_NEAR(safetyLimit(0.9f), 0.85 + 0.13 * std::tanh((0.9 - 0.85) / 0.13), 1e-7);
  EXPECT_NEAR(safetyLimit(-1.2f), -(0.85 + 0.13 * std::tanh((1.2 - 0.85) / 0.13)), 1e-7);
  float previous = 0.0f;
  for (float x = 0.0f; x < 3.0f; x += 0.001f) {
    const float y = safetyLimit(x);
    ASSERT_GE(y, previous) << x;
    ASSERT_LE(y, 0.98f) << x;
    previous = y;
  }
}

class MasterValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.prepared());
    for (int m = 0; m < kNumMasterParams; ++m) e().masterValues[m] = kMasterParamDescriptors[m].defaultValue;
  }
  Engine& e() { return h.engine(); }
  // Feeds the given sums frame by frame; x advances at 120 BPM.
  Rendered feed(std::int32_t samples, float (*left)(std::int32_t), float (*right)(std::int32_t),
                float (*send)(std::int32_t)) {
    MasterCoefficients c{};
    computeMasterCoefficients(e(), c);
    Rendered out;
    for (std::int32_t i = 0; i < samples; ++i) {
      float l, r;
      renderMasterFrame(e(), c, left(i), right(i), send(i), i / 24000.0, l, r);
      out.left.push_back(l);
      out.right.push_back(r);
    }
    return out;
  }
  EngineHarness h;
};

// The block's update derives again only what the changed master settings
// feed; the result must be what a fresh computation gives, for each setting
// changed alone and for all of them at once.
TEST_F(MasterValueTest, ChangedSettingsRederiveLikeAFreshComputation) {
  MasterCoefficients c;
  std::memset(&c, 0, sizeof c);
  updateMasterCoefficients(e(), c);
  const auto expectFresh = [&](const char* what) {
    MasterCoefficients fresh;
    std::memset(&fresh, 0, sizeof fresh);
    computeMasterCoefficients(e(), fresh);
    EXPECT_EQ(std::memcmp(&fresh, &c, sizeof c), 0) << what;
  };
  for (int m = 0; m < kNumMasterParams; ++m) {
    const ParamDescriptor& d = kMasterParamDescriptors[m];
    e().masterValues[m] = d.minValue + 0.37f * (d.maxValue - d.minValue);
    updateMasterCoefficients(e(), c);
    expectFresh(d.name);
  }
  for (int m = 0; m < kNumMasterParams; ++m) e().masterValues[m] = kMasterParamDescriptors[m].maxValue;
  updateMasterCoefficients(e(), c);
  expectFresh("every setting at once");
}

float silence(std::int32_t) { return 0.0f; }
float impulse(std::int32_t i) { return i == 0 ? 1.0f : 0.0f; }
float laterImpulse(std::int32_t i) { return i == 5 ? 0.5f : 0.0f; }  // below the limiter's knee
float nyquist(std::int32_t i) { return i % 2 ? -0.3f : 0.3f; }

TEST_F(MasterValueTest, DefaultsFilterScaleAndAddAFaintReverb) {
  const Rendered out = feed(1500, impulse, silence, silence);
  const double a = std::exp(-kTwoPi * 20000.0 / 48000.0);  // 20 kHz lies below 0.45 x 48 kHz
  const double b = std::exp(-kTwoPi * 10.0 / 48000.0);
  const double first = (1.0 - a) * b;
  EXPECT_NEAR(out.left[0], first * 0.7, 1e-6);
  EXPECT_EQ(out.right[0], 0.0f);
  // Comb 0 (29.7 ms, 1426 samples) returns 0.08 of the mid signal, scaled by 0.16 and 0.6.
  const std::int32_t comb0 = static_cast<std::int32_t>(0.0297 * 48000.0) + 1;
  const double jump = out.left[comb0] - out.left[comb0 - 1];
  EXPECT_NEAR(jump, 0.6 * 0.16 * 0.08 * 0.5 * first * 0.7, 2e-6);
  for (std::int32_t i = 20; i < comb0; ++i) ASSERT_LT(std::fabs(out.left[i]), 0.002) << i;
}

TEST_F(MasterValueTest, ReverbCombsReturnTheSendAtTheirLengths) {
  e().masterValues[kMasterReverb] = 0.0f;
  e().masterValues[kMasterOutput] = 1.0f;
  const Rendered out = feed(1600, silence, silence, impulse);
  const std::int32_t left0 = static_cast<std::int32_t>(0.0297 * 48000.0) + 1;
  const std::int32_t right0 = static_cast<std::int32_t>(0.0308 * 48000.0) + 1;
  for (std::int32_t i = 0; i < left0; ++i) ASSERT_EQ(out.left[i], 0.0f) << i;
  for (std::int32_t i = 0; i < right0; ++i) ASSERT_EQ(out.right[i], 0.0f) << i;
  EXPECT_NEAR(out.left[left0], 0.6 * 0.16, 1e-7);
  EXPECT_NEAR(out.right[right0], 0.6 * 0.16, 1e-7);
  resetEngine(e());
  const Rendered after = feed(3000, silence, silence, silence);
  for (std::int32_t i = 0; i < 3000; ++i) ASSERT_EQ(after.left[i], 0.0f) << i;
}

TEST_F(MasterValueTest, PingPongEchoesAlternate) {
  e().masterValues[kMasterReverb] = 0.0f;
  e().masterValues[kMasterOutput] = 1.0f;
  e().masterValues[kMasterDelayMix] = 0.8f;
  e().masterValues[kMasterFeedback] = 0.5f;
  e().masterValues[kMasterDelayTime] = 375.0f;  // 18000 samples, where the glide starts
  // The first frame written after the line was emptied is never read; an impulse at 5 is.
  const Rendered out = feed(54010, laterImpulse, silence, silence);
  const double dry = out.left[5];
  EXPECT_NEAR(out.left[18005] / dry, 0.8, 1e-3);
  EXPECT_NEAR(out.right[18005] / dry, 0.0, 1e-3);
  EXPECT_NEAR(out.right[36005] / dry, 0.8 * 0.5, 1e-3);
  EXPECT_NEAR(out.left[36005] / dry, 0.0, 1e-3);
  EXPECT_NEAR(out.left[54005] / dry, 0.8 * 0.25, 1e-3);
  EXPECT_NEAR(out.right[54005] / dry, 0.0, 1e-3);
}

TEST_F(MasterValueTest, CompressorFollowsAFourToOneCurveAboveThreshold) {
  e().masterValues[kMasterReverb] = 0.0f;
  e().masterValues[kMasterCompressor] = 1.0f;
  EngineHarness dry;
  for (int m = 0; m < kNumMasterParams; ++m) dry.engine().masterValues[m] = e().masterValues[m];
  dry.engine().masterValues[kMasterCompressor] = 0.0f;
  for (float envelope : {1.6f, 0.8f, 0.3f}) {
    SCOPED_TRACE(envelope);
    e().compEnvelope = envelope;
    dry.engine().compEnvelope = envelope;
    MasterCoefficients c{};
    computeMasterCoefficients(e(), c);
    float l, r, dl, dr;
    renderMasterFrame(e(), c, 0.01f, 0.01f, 0.0f, 0.0, l, r);
    renderMasterFrame(dry.engine(), c, 0.01f, 0.01f, 0.0f, 0.0, dl, dr);
    const double release = std::exp(-1.0 / (48000.0 * 0.12));
    const double level = envelope * release + 0.01 * (1.0 - std::exp(-1.0 / (48000.0 * 0.12)));
    const double expected = level > 0.4 ? std::pow(0.4 / level, 0.75) : 1.0;
    EXPECT_NEAR(l / dl, expected, 2e-4);
    EXPECT_NEAR(e().compEnvelope, level, 1e-5);
  }
  // 12 dB above the threshold comes out 3 dB above it.
  EXPECT_NEAR(20.0 * std::log10(1.6 * std::pow(0.4 / 1.6, 0.75) / 0.4), 3.0103, 1e-3);
}

TEST_F(MasterValueTest, GatorSilencesTheSecondHalfOfEverySixteenth) {
  e().masterValues[kMasterReverb] = 0.0f;
  e().masterValues[kMasterGatorDepth] = 1.0f;
  const Rendered out = feed(12100, nyquist, nyquist, silence);  // a sixteenth is 6000 samples
  const double open = std::fabs(out.left[2900]);
  EXPECT_GT(open, 0.05);
  EXPECT_NEAR(std::fabs(out.left[2999]), open, 1e-3 * open);
  EXPECT_NEAR(std::fabs(out.left[3025]), 0.5 * open, 0.05 * open);
  for (std::int32_t i = 3060; i < 5999; ++i) ASSERT_LT(std::fabs(out.left[i]), 1e-3 * open) << i;
  EXPECT_NEAR(std::fabs(out.left[6024]), 0.5 * open, 0.05 * open);
  EXPECT_NEAR(std::fabs(out.left[6100]), open, 1e-3 * open);
}

// Positions computed in different ways (from another anchor, by a host that
// rounds differently) can land an ulp or two beside a gate edge that lies
// exactly on a sample. Such a position counts as on the edge, so the pad's
// gator at every division and the master gator move at the same samples as
// with the exact positions. At 120 BPM and 48 kHz every edge falls on a
// sample (a half cycle of the 1/128 gate is 375 samples).
// The first sample at which two renderings differ, -1 when none does.
std::ptrdiff_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  const auto sameBits = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), sameBits);
  return at.first == a.end() ? -1 : at.first - a.begin();
}

TEST(GatorEdges, APositionBesideAnEdgeCountsAsOnIt) {
  struct Offset {
    const char* name;
    double (*apply)(double x, std::int64_t n);
  };
  const Offset offsets[] = {
      {"an ulp up", [](double x, std::int64_t) { return std::nextafter(x, 1e300); }},
      {"an ulp down", [](double x, std::int64_t) { return std::nextafter(x, -1e300); }},
      {"two ulps, either way by turns",
       [](double x, std::int64_t n) {
         const double away = n % 2 == 0 ? 1e300 : -1e300;
         return std::nextafter(std::nextafter(x, away), away);
       }},
  };
  const double anchors[] = {0.0, 4000.0};  // the song's start, a thousand bars in
  const auto exact = [](double anchor, std::int64_t n) { return anchor + static_cast<double>(n) * 120.0 / 2880000.0; };
  for (const double anchor : anchors) {
    SCOPED_TRACE(anchor);
    for (const Offset& offset : offsets) {
      SCOPED_TRACE(offset.name);
      for (int rate = 0; rate <= 7; ++rate) {
        SCOPED_TRACE(rate);
        // Four half cycles and a little more.
        const std::int64_t samples = 4 * (48000 >> rate) + 100;
        Rendered out[2];
        for (int way = 0; way < 2; ++way) {
          EngineHarness h;
          ASSERT_NE(h.publish(kPad, constantFrames(static_cast<std::uint32_t>(samples) + 10, 0.5f, 0.5f)), nullptr);
          h.setPad(kPad, kPadGatorDepth, 1.0f);
          h.setPad(kPad, kPadGatorRate, static_cast<float>(rate));
          startVoice(h.engine(), kPad, 1.0f);
          for (std::int64_t n = 0; n < samples; ++n) {
            const double x = way == 0 ? exact(anchor, n) : offset.apply(exact(anchor, n), n);
            float l = 0.0f, r = 0.0f, send = 0.0f;
            renderVoice(h.engine(), h.voice(kPad), l, r, send, x);
            out[way].left.push_back(l);
          }
        }
        EXPECT_EQ(firstDifference(out[0].left, out[1].left), -1);
        EXPECT_NE(std::count(out[0].left.begin(), out[0].left.end(), 0.0f), 0);  // the gate did close
      }
      Rendered master[2];
      for (int way = 0; way < 2; ++way) {
        EngineHarness h;
        Engine& e = h.engine();
        for (int m = 0; m < kNumMasterParams; ++m) e.masterValues[m] = kMasterParamDescriptors[m].defaultValue;
        e.masterValues[kMasterGatorDepth] = 1.0f;
        e.masterValues[kMasterReverb] = 0.0f;
        MasterCoefficients c{};
        computeMasterCoefficients(e, c);
        for (std::int64_t n = 0; n < 13000; ++n) {
          const double x = way == 0 ? exact(anchor, n) : offset.apply(exact(anchor, n), n);
          float l, r;
          renderMasterFrame(e, c, 0.5f, 0.5f, 0.0f, x, l, r);
          master[way].left.push_back(l);
        }
      }
      EXPECT_EQ(firstDifference(master[0].left, master[1].left), -1);
    }
  }
}

TEST_F(MasterValueTest, NonFiniteSumsComeOutSilent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MasterCoefficients c{};
  computeMasterCoefficients(e(), c);
  float l = 1.0f, r = 1.0f;
  renderMasterFrame(e(), c, nan, std::numeric_limits<float>::infinity(), 0.0f, 0.0, l, r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
  e().masterValues[kMasterOutput] = 1.5f;
  resetEngine(e());
  computeMasterCoefficients(e(), c);
  for (int i = 0; i < 200; ++i) renderMasterFrame(e(), c, 40.0f, -40.0f, 0.0f, 0.0, l, r);
  EXPECT_EQ(l, 0.98f);
  EXPECT_EQ(r, -0.98f);
}

}  // namespace
}  // namespace quor::test
