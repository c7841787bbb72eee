// "Pattern length" decides how many of the 64 steps a pad visits; steps are
// counted from the song start, so shorter pads repeat sooner.
#include <gtest/gtest.h>

#include "sequencer/song.h"

namespace quor::test {
namespace {

// 48 is the smallest common multiple of 16 and 12. The last sample of the first run lies in
// sixteenth 47, which is step 15 of 16 and step 11 of 12; one more sample brings both pads to step
// 0 together.
TEST(PatternLength, PadsOfSixteenAndTwelveStepsMeetAfterFortyEightSixteenths) {
  Song song;
  song.probe = true;
  song.enablePad(0, 16);
  song.enablePad(1, 12);
  song.setSteps(0, {0});
  song.setSteps(1, {0});
  song.play(6000 * 48, 4096);
  EXPECT_EQ(song.engine().currentStep[0].load(), 15);
  EXPECT_EQ(song.engine().currentStep[1].load(), 11);
  song.play(1, 1);
  EXPECT_EQ(song.triggerSamples(0), (std::vector<std::int64_t>{0, 96000, 192000, 288000}));
  EXPECT_EQ(song.triggerSamples(1), (std::vector<std::int64_t>{0, 72000, 144000, 216000, 288000}));
}

// Position -0.25 is sixteenth -1, or tick -12. A plain C++ remainder would give -1 there, so the
// step has to wrap upwards to length - 1, which for length 1 is step 0.
TEST(PatternLength, PreRollSelectsTheLastStepOfEveryLength) {
  const int lengths[] = {16, 12, 64, 1, 7};
  Song song;
  for (int pad = 0; pad < 5; ++pad) {
    song.enablePad(pad, lengths[pad]);
    song.setSteps(pad, {lengths[pad] - 1});
  }
  song.locate(-0.25);
  song.render(1);
  EXPECT_EQ(song.engine().lastTick, -12);
  for (int pad = 0; pad < 5; ++pad) {
    EXPECT_EQ(song.triggerSamples(pad), (std::vector<std::int64_t>{0})) << "length " << lengths[pad];
    EXPECT_EQ(song.engine().currentStep[pad].load(), lengths[pad] - 1);
  }
}

// With length 16 the second pass visits step 3 again at sixteenth 19, and step 20 is never
// reached.
TEST(PatternLength, ShorteningHidesStepsWithoutErasingThem) {
  Song song;
  song.probe = true;
  song.enablePad(0, 16);
  song.setSteps(0, {3, 20});
  song.cell(0, 20).lockMask.store(1u << kPadPan);
  song.cell(0, 20).lockValues[kPadPan].store(1.0f);
  song.play(6000 * 32, 4096);
  EXPECT_EQ(song.triggerSamples(0), (std::vector<std::int64_t>{3 * 6000, 19 * 6000}));
  EXPECT_EQ(song.cell(0, 20).on.load(), 1);

  song.clearTriggers();
  song.setPad(0, kPadPatternLength, 64.0f);
  song.locate(0.0);
  // The song sample count keeps running through a locate, so the second run is measured from here.
  const std::int64_t restart = song.now();
  song.play(6000 * 21, 4096);
  const auto triggers = song.triggersOf(0);
  ASSERT_EQ(triggers.size(), 2u);
  EXPECT_EQ(triggers[0].sample - restart, 3 * 6000);
  EXPECT_EQ(triggers[1].sample - restart, 20 * 6000);
  EXPECT_EQ(triggers[1].lockMask, 1u << kPadPan);
  EXPECT_EQ(triggers[1].settings[kPadPan], 1.0f);
}

}  // namespace
}  // namespace quor::test
