// Four bars of the demo groove on the default kit, rendered as a host would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "direct/stereo_block.h"
#include "engine/block.h"
#include "engine/default_kit.h"
#include "engine/engine.h"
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

}  // namespace
}  // namespace quor
