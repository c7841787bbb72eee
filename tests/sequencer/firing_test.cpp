// When steps fire: the first sample whose position reaches the step's tick.
#include <gtest/gtest.h>

#include "sequencer/song.h"

namespace quor::test {
namespace {

// At 120 BPM and 48000 Hz a tick lasts 500 samples and a step of 12 ticks 6000. The one-sample
// block makes the logged sample exact without probes.
TEST(Firing, TransportStartingAtZeroFiresStepZeroAtTheFirstSample) {
  Song song;
  song.enablePad(0);
  song.setSteps(0, {0});
  song.setSteps(1, {0});  // pad 2 is not sequence-enabled: it shows its step but stays silent
  song.render(1);
  ASSERT_EQ(song.triggers().size(), 1u);
  EXPECT_EQ(song.triggers()[0].pad, 0);
  EXPECT_EQ(song.triggers()[0].sample, 0);
  EXPECT_TRUE(song.triggers()[0].fromSequencer);
  EXPECT_EQ(song.engine().voices[0].serial, song.engine().voiceSerial);
  EXPECT_EQ(song.engine().padFlash[0].load(), 5);
  EXPECT_EQ(song.engine().padFlash[1].load(), 0);
  EXPECT_EQ(song.engine().lastTick, 0);
  EXPECT_EQ(song.engine().currentStep[0].load(), 0);
  EXPECT_EQ(song.engine().currentStep[1].load(), 0);

  // One sample is already rendered, so this ends on sample 5999, in tick 11, the last of step 0.
  song.play(5999, 1000);
  EXPECT_EQ(song.triggers().size(), 1u);
  EXPECT_EQ(song.engine().lastTick, 11);
  // The last sample is now 101999, in sixteenth 16. Pad 2 shows it although its sequence is off.
  song.play(6000 * 16, 4096);
  EXPECT_EQ(song.engine().currentStep[1].load(), 16);
  EXPECT_EQ(song.triggers().size(), 1u);
}

// Blocks of 333 do not divide 6000, so each later step lands at a different offset inside its
// block.
TEST(Firing, StepsAreSixthousandSamplesApartAtOneHundredTwentyBpm) {
  Song song;
  song.probe = true;
  song.enablePad(0);
  song.setSteps(0, {0, 1, 2, 3, 4, 5, 6, 7});
  song.play(48000, 333);
  EXPECT_EQ(song.triggerSamples(0), (std::vector<std::int64_t>{0, 6000, 12000, 18000, 24000, 30000, 36000, 42000}));
}

TEST(Firing, StartInsideATickSkipsItAndFiresTheNextBoundary) {
  Song song;
  song.probe = true;
  song.enablePad(0);
  song.setSteps(0, {4, 5});
  song.locate(1.01);  // inside tick 48, the start of step 4
  song.play(12000, 1000);
  // 1.25 quarter notes lie 0.24 × 24000 samples after 1.01.
  EXPECT_EQ(song.triggerSamples(0), (std::vector<std::int64_t>{5760}));
  // 12000 samples are half a quarter note: the run ends just short of 1.51, in sixteenth 6.
  EXPECT_EQ(song.engine().currentStep[0].load(), 6);
}

// Position 1.0 is exactly tick 48, so there is nothing to skip.
TEST(Firing, StartingExactlyOnATickFiresIt) {
  Song song;
  song.enablePad(0);
  song.setSteps(0, {4});
  song.locate(1.0);
  song.render(1);
  EXPECT_EQ(song.triggerSamples(0), (std::vector<std::int64_t>{0}));
}

}  // namespace
}  // namespace quor::test
