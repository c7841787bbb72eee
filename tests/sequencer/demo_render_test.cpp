// Four bars of the demo groove on the default kit, rendered as a host would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>

#include "direct/stereo_block.h"
#include "engine/block.h"
#include "engine/default_kit.h"
#include "engine/engine.h"
#include "engine/master_bus.h"
#include "kit/demo_pattern.h"

namespace quor {
namespace {

TEST(DemoGrooveRender, FourBarsOnTheDefaultKitAreAudibleAndInTime) {
  auto engine = std::make_unique<Engine>();
  initEngine(*engine);
  ASSERT_TRUE(prepareEngine(*engine, 48000.0));
  loadDefaultKit(*engine);
  writeDemoGroove(*engine);

  constexpr std::int32_t kBlock = 512;
  constexpr std::int64_t kFourBars = 16 * 24000;  // 16 quarter notes at 120 BPM
  std::vector<float> left(kFourBars);
  for (std::int64_t start = 0; start < kFourBars; start += kBlock) {
    const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(kBlock, kFourBars - start));
    direct::StereoBlock block(length);
    block.setTransport(direct::playingTransport(120.0, static_cast<double>(start) / 24000.0));
    renderBlock(*engine, block.block());
    for (std::int32_t i = 0; i < length; ++i) left[static_cast<std::size_t>(start + i)] = block.left(i);
  }
  // Kicks on every quarter, snares on beats 2 and 4, hats on every eighth,
  // and pad 12's eight steps, four of them as rolls of three.
  EXPECT_EQ(engine->voiceSerial, 16u + 8u + 32u + 16u);
  float peak = 0.0f;
  for (float v : left) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.3f);
  EXPECT_LE(peak, 0.98f);
  for (int quarter = 0; quarter < 16; ++quarter) {
    float onset = 0.0f;
    for (std::int64_t i = quarter * 24000; i < quarter * 24000 + 2400; ++i) {
      onset = std::max(onset, std::fabs(left[static_cast<std::size_t>(i)]));
    }
    EXPECT_GT(onset, 0.1f) << "quarter " << quarter;
  }
  destroyEngine(*engine);
}

// Two bars of the demo groove on the default kit through every output bus:
// `own` pads set to "Own", `active` buses published as active. Bus b's
// frames are interleaved in buses[b].
struct GrooveBuses {
  std::vector<std::vector<float>> buses;
  float masterValues[kNumMasterParams];
};
constexpr std::int64_t kTwoBars = 8 * 24000;

GrooveBuses renderGroove(std::uint32_t own, std::uint32_t active, std::int32_t numBuses) {
  auto engine = std::make_unique<Engine>();
  initEngine(*engine);
  EXPECT_TRUE(prepareEngine(*engine, 48000.0));
  loadDefaultKit(*engine);
  writeDemoGroove(*engine);
  for (int p = 0; p < kNumPads; ++p) storeParam(*engine, padOutputParamId(p), (own >> p) & 1u ? 1.0f : 0.0f);
  setActiveOutputBuses(*engine, active);
  GrooveBuses out;
  out.buses.assign(static_cast<std::size_t>(numBuses), std::vector<float>(2 * kTwoBars));
  constexpr std::int32_t kBlock = 512;
  for (std::int64_t start = 0; start < kTwoBars; start += kBlock) {
    const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(kBlock, kTwoBars - start));
    direct::StereoBlock block(length);
    block.setTransport(direct::playingTransport(120.0, static_cast<double>(start) / 24000.0));
    direct::OutputBuses buses(length, numBuses);
    buses.render(*engine, block.block());
    for (std::int32_t b = 0; b < numBuses; ++b) {
      for (std::int32_t i = 0; i < length; ++i) {
        out.buses[static_cast<std::size_t>(b)][static_cast<std::size_t>(2 * (start + i))] = buses.left(b, i);
        out.buses[static_cast<std::size_t>(b)][static_cast<std::size_t>(2 * (start + i) + 1)] = buses.right(b, i);
      }
    }
  }
  std::memcpy(out.masterValues, engine->masterValues, sizeof out.masterValues);
  for (int p = 0; p < kNumPads; ++p) EXPECT_EQ(loadParam(*engine, padParamId(p, kPadReverbSend)), 0.0f) << "pad " << p + 1;
  destroyEngine(*engine);
  return out;
}

// The main output keeps every bit with every bus active but every pad on
// "Main", and with every pad "Own" but no bus active.
TEST(DemoGrooveRender, MainOutputIsTheSameWhateverBusesAreActiveWhileNoPadIsRouted) {
  const GrooveBuses reference = renderGroove(0u, 0u, 1);
  for (const auto& [own, active] : {std::pair{0u, 0xFFFFu}, std::pair{0xFFFFu, 0u}}) {
    const GrooveBuses out = renderGroove(own, active, kNumOutputBuses);
    EXPECT_EQ(std::memcmp(out.buses[0].data(), reference.buses[0].data(), 4 * reference.buses[0].size()), 0);
  }
}

// The stems: every pad on its own bus, as quor-render --stems renders them.
// The demo kit's pads send nothing to the reverb, so the master bus's input
// is the voices' sum alone: the stems added up and run through the master
// bus (with the block's settings) give the main output of the unrouted
// render, up to the rounding of adding the pads' sums in another order;
// and the routed render's main output is the master bus of silence.
TEST(DemoGrooveRender, StemsSumToTheMasterBusInput) {
  const GrooveBuses mixed = renderGroove(0u, 0u, 1);
  const GrooveBuses stems = renderGroove(0xFFFFu, 0xFFFFu, kNumOutputBuses);
  auto scratch = std::make_unique<Engine>();
  initEngine(*scratch);
  ASSERT_TRUE(prepareEngine(*scratch, 48000.0));
  std::memcpy(scratch->masterValues, mixed.masterValues, sizeof mixed.masterValues);
  MasterCoefficients coefficients{};
  computeMasterCoefficients(*scratch, coefficients);
  int sounding = 0;
  for (int p = 0; p < kNumPads; ++p) {
    const auto& bus = stems.buses[static_cast<std::size_t>(padOutputBus(p))];
    sounding += std::any_of(bus.begin(), bus.end(), [](float v) { return v != 0.0f; }) ? 1 : 0;
  }
  EXPECT_EQ(sounding, 4);  // pads 1, 3, 5 and 12
  double worst = 0.0;
  float peak = 0.0f;
  for (std::int64_t i = 0; i < kTwoBars; ++i) {
    float sum[2] = {0.0f, 0.0f};
    for (int c = 0; c < 2; ++c) {
      for (int p = 0; p < kNumPads; ++p) sum[c] += stems.buses[static_cast<std::size_t>(padOutputBus(p))][static_cast<std::size_t>(2 * i + c)];
    }
    float outL, outR;
    renderMasterFrame(*scratch, coefficients, sum[0], sum[1], 0.0f, static_cast<double>(i) / 24000.0, outL, outR);
    const float* expected = &mixed.buses[0][static_cast<std::size_t>(2 * i)];
    worst = std::max({worst, std::fabs(static_cast<double>(outL) - expected[0]), std::fabs(static_cast<double>(outR) - expected[1])});
    peak = std::max(peak, std::fabs(expected[0]));
    ASSERT_EQ(stems.buses[0][static_cast<std::size_t>(2 * i)], 0.0f) << "sample " << i;
  }
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(worst, 1e-5) << "largest difference " << worst;
  destroyEngine(*scratch);
}

}  // namespace
}  // namespace quor
