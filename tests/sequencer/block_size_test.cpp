// Triggers are exact to the sample whatever the host's block size.
#include <gtest/gtest.h>

#include <cmath>

#include "sequencer/song.h"

namespace quor::test {
namespace {

// A pre-roll into a polymetric groove at an odd tempo, with ratchets,
// chance and locks.
std::vector<Trigger> renderSong(std::int32_t blockSize) {
  Song song;
  song.tempo = 133.0;
  song.probe = true;
  song.enablePad(0, 13);
  song.setPad(0, kPadRatchets, 3.0f);
  for (int step = 0; step < 13; step += 3) song.cell(0, step).on.store(1);
  song.enablePad(1, 64);
  song.setPad(1, kPadRatchets, 4.0f);
  song.setPad(1, kPadProbability, 0.5f);
  for (int step = 0; step < kStepsPerPad; step += 2) song.cell(1, step).on.store(1);
  song.enablePad(2, 5);
  for (int step = 0; step < 5; ++step) {
    song.cell(2, step).on.store(1);
    song.cell(2, step).chance.store(0.7f);
    song.cell(2, step).ratchets.store(2);
    song.cell(2, step).lockMask.store(1u << kPadPitch);
    song.cell(2, step).lockValues[kPadPitch].store(static_cast<float>(24 + step) / 48.0f);
  }
  song.enablePad(3, 7);
  for (int step = 0; step < 7; ++step) song.cell(3, step).on.store(1);
  song.locate(-0.3);
  song.play(70000, blockSize);
  return song.triggers();
}

TEST(BlockSize, EveryVoiceStartsAtTheSameSampleForAnyBlockSize) {
  const std::vector<Trigger> reference = renderSong(1);
  ASSERT_GT(reference.size(), 40u);
  for (std::int32_t blockSize : {37, 64, 4096}) {
    SCOPED_TRACE(blockSize);
    const std::vector<Trigger> triggers = renderSong(blockSize);
    ASSERT_EQ(triggers.size(), reference.size());
    for (std::size_t k = 0; k < reference.size(); ++k) {
      EXPECT_EQ(triggers[k].sample, reference[k].sample) << "trigger " << k;
      EXPECT_EQ(triggers[k].startedAt, reference[k].sample) << "trigger " << k;  // without the probes' help
      EXPECT_EQ(triggers[k].pad, reference[k].pad) << "trigger " << k;
      EXPECT_EQ(triggers[k].voice, reference[k].voice) << "trigger " << k;
      EXPECT_EQ(triggers[k].settings[kPadPitch], reference[k].settings[kPadPitch]) << "trigger " << k;
    }
  }
  // Pad 4 plays every sixteenth, each at the first sample at or after its
  // boundary; the song starts 0.3 quarter notes before position 0.
  const double samplesPerQuarter = 48000.0 * 60.0 / 133.0;
  std::vector<std::int64_t> expected;
  for (int s = -1; s * 0.25 + 0.3 < 70000 / samplesPerQuarter; ++s) {
    const double exact = (s * 0.25 + 0.3) * samplesPerQuarter;
    expected.push_back(static_cast<std::int64_t>(std::ceil(exact - 1e-6)));
  }
  std::vector<std::int64_t> actual;
  for (const Trigger& t : reference) {
    if (t.pad == 3) actual.push_back(t.sample);
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace quor::test
