// The block renderer skips the tick check between ticks: the look-ahead must
// never step over a sample whose tick is new, and should stop close to it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sequencer/song.h"
#include "engine/stepping.h"

namespace quor::test {
namespace {

std::int64_t referenceTick(double x) { return static_cast<std::int64_t>(std::floor(x * 48.0 + 1e-8)); }

// A block at x0 on a timeline anchored there.
BlockTransport blockAt(double x0, double tempo, double rate, bool running) {
  BlockTransport transport{tempo / (rate * 60.0), x0, running};
  transport.timeline = SegmentPosition{x0, tempo, rate * 60.0, 0};
  return transport;
}

struct Transport {
  double x0;
  double tempo;
  double rate;
};

TEST(TickLookahead, StopsAtOrJustBeforeTheNextTick) {
  const Transport transports[] = {
      {0.0, 120.0, 48000.0},    {-0.3, 133.0, 48000.0},   {1.01, 500.0, 8000.0},      {-7.77, 10.0, 192000.0},
      {12345.678, 97.3, 44100.0}, {1e6 + 0.1, 174.0, 96000.0}, {0.020833333333333332, 120.0, 48000.0},
  };
  EnginePtr engine = makeEngine();
  std::mt19937 random(5);
  for (const Transport& t : transports) {
    SCOPED_TRACE(t.x0);
    const BlockTransport transport = blockAt(t.x0, t.tempo, t.rate, true);
    for (int trial = 0; trial < 3000; ++trial) {
      const auto from = static_cast<std::int32_t>(random() % 4096);
      const auto limit = static_cast<std::int32_t>(1 + random() % 256);
      engine->lastTick = referenceTick(samplePosition(transport, from));
      const std::int32_t n = samplesBeforeNextTick(*engine, transport, from, limit);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, limit);
      for (std::int32_t j = from + 1; j < from + n; ++j) {
        ASSERT_EQ(referenceTick(samplePosition(transport, j)), engine->lastTick) << "from " << from << ", sample " << j;
      }
      // Short of the limit it ends on the new tick or at most a sample before it.
      if (n < limit && referenceTick(samplePosition(transport, from + n)) == engine->lastTick) {
        ASSERT_NE(referenceTick(samplePosition(transport, from + n + 1)), engine->lastTick) << "from " << from;
      }
    }
  }
}

TEST(TickLookahead, WithoutTicksTheLimitHolds) {
  EnginePtr engine = makeEngine();
  const BlockTransport stopped = blockAt(3.0, 120.0, 48000.0, false);
  EXPECT_EQ(samplesBeforeNextTick(*engine, stopped, 17, 200), 200);
  // So far into a song that the tick stays pinned at its limit.
  const BlockTransport far = blockAt(1e18, 120.0, 48000.0, true);
  engine->lastTick = std::int64_t{1} << 62;
  EXPECT_EQ(samplesBeforeNextTick(*engine, far, 0, 256), 256);
}

}  // namespace
}  // namespace quor::test
