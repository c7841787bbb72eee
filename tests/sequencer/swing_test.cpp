// Swing: the second sixteenth of every eighth note of the song moves to
// swing x an eighth, on the song's grid (not the pads' step counts), with
// a swung step's ratchets inside its shortened span, sample-exact under
// exact and coarse hosts alike.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sequencer/song.h"

namespace quor::test {
namespace {

constexpr int kSixteenths = 24;

// The first sample at or after a musical position (quarter notes), 120 BPM
// at 48 kHz: 24000 samples a quarter.
std::int64_t sampleAt(double quarters) { return static_cast<std::int64_t>(std::ceil(quarters * 24000.0 - 1e-6)); }

// Where hit j of `hits` of song sixteenth n starts under this swing.
double swungQuarters(double swing, std::int64_t n, int j, int hits) {
  const double eighth = static_cast<double>(n / 2) * 0.5;
  const double split = 0.5 * swing;
  if (n % 2 == 0) return eighth + split * j / hits;
  return eighth + split + (0.5 - split) * j / hits;
}

TEST(Swing, SecondSixteenthsMoveOnTheSongGridWithTheirRatchets) {
  // 66.7 % (two thirds, the triplet feel) as typed, and the range's ends.
  const char* swings[] = {"50%", "66.7%", "75%"};
  std::vector<HostReport> hosts = {kExactHost};
  for (const HostReport& host : kStandInHosts) hosts.push_back(host);
  for (const char* swingText : swings) {
    for (const HostReport& host : hosts) {
      for (std::int32_t blockSize : {1, 160, 4096}) {
        SCOPED_TRACE(::testing::Message() << swingText << ", " << host.name << ", blocks of " << blockSize);
        Song song;
        song.host = host;
        double normalized = 0.0;
        ASSERT_EQ(parseParamValue(kParamSwing, swingText, &normalized), ParseResult::kOk);
        song.setParam(kParamSwing, static_cast<float>(normalized));
        const double swing = toPlain(kParamSwing, static_cast<float>(normalized));
        // Pad 0: 16 steps, every one on. Pad 1: 7 steps, only the first on
        // (it falls on sixteenths 0, 7, 14, 21: straight and swung ones in
        // turn). Pad 2: 3 ratchets on every step.
        song.enablePad(0, 16);
        for (int step = 0; step < 16; ++step) song.cell(0, step).on.store(1);
        song.enablePad(1, 7);
        song.setSteps(1, {0});
        song.enablePad(2, 64);
        song.setPad(2, kPadRatchets, 3.0f);
        for (int step = 0; step < kStepsPerPad; ++step) song.cell(2, step).on.store(1);
        song.play(6000 * kSixteenths, blockSize);

        std::vector<std::int64_t> every, seventh, ratchets;
        for (std::int64_t n = 0; n < kSixteenths; ++n) {
          every.push_back(sampleAt(swungQuarters(swing, n, 0, 1)));
          if (n % 7 == 0) seventh.push_back(sampleAt(swungQuarters(swing, n, 0, 1)));
          for (int j = 0; j < 3; ++j) ratchets.push_back(sampleAt(swungQuarters(swing, n, j, 3)));
        }
        EXPECT_EQ(song.startSamples(0), every);
        EXPECT_EQ(song.startSamples(1), seventh);
        EXPECT_EQ(song.startSamples(2), ratchets);
      }
    }
  }
}

// Straight swing is the grid as it always was: a step every 6000 samples.
TEST(Swing, FiftyPercentIsTheStraightGrid) {
  Song song;
  song.enablePad(0, 16);
  for (int step = 0; step < 16; ++step) song.cell(0, step).on.store(1);
  song.play(6000 * 8, 512);
  EXPECT_EQ(song.startSamples(0), (std::vector<std::int64_t>{0, 6000, 12000, 18000, 24000, 30000, 36000, 42000}));
}

}  // namespace
}  // namespace quor::test
