// Ratchets split a sixteenth into equal hits; chance decides per sixteenth
// and pad as a fixed function of the song position.
#include <gtest/gtest.h>

#include "sequencer/song.h"

namespace quor::test {
namespace {

struct RatchetCase {
  float padRatchets;
  std::int32_t stepRatchets;
  int hits;
};

TEST(Ratchets, HitsAtEqualTicksWithTheStepOverridingThePad) {
  const RatchetCase cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4},
                               {1, 3, 3}, {4, 2, 2}, {1, 7, 4}, {3, -5, 3}};
  Song song;
  song.probe = true;
  for (int pad = 0; pad < 8; ++pad) {
    song.enablePad(pad);
    song.setPad(pad, kPadRatchets, cases[pad].padRatchets);
    song.setSteps(pad, {0, 1});
    song.cell(pad, 0).ratchets.store(cases[pad].stepRatchets);
    song.cell(pad, 1).ratchets.store(cases[pad].stepRatchets);
  }
  song.play(12000, 256);
  for (int pad = 0; pad < 8; ++pad) {
    const int hits = cases[pad].hits;
    const std::int64_t spacing = 12 / hits * 500;  // ticks of 500 samples
    std::vector<std::int64_t> expected;
    for (std::int64_t step = 0; step < 2; ++step) {
      for (int j = 0; j < hits; ++j) expected.push_back(step * 6000 + j * spacing);
    }
    EXPECT_EQ(song.triggerSamples(pad), expected) << "pad " << pad;
  }
}

struct ChanceCase {
  float padProbability;
  float stepChance;
  std::int32_t stepRatchets;
};

TEST(Chance, EachSixteenthPlaysAllItsHitsOrNoneAsTheDrawDecides) {
  const ChanceCase cases[] = {
      {1.0f, 0.0f, 0},   // the step's 0 wins over the pad's 1: never
      {0.0f, 1.0f, 0},   // the step's 1 wins over the pad's 0: always
      {0.0f, -1.0f, 0},  // follows the pad: never
      {1.0f, -1.0f, 0},  // follows the pad: always
      {0.5f, -1.0f, 4},
      {1.0f, 0.3f, 3},
  };
  constexpr int kPads = 6;
  constexpr int kSixteenths = 32;
  Song song;
  song.probe = true;
  for (int pad = 0; pad < kPads; ++pad) {
    song.enablePad(pad);
    song.setPad(pad, kPadProbability, cases[pad].padProbability);
    for (int step = 0; step < kStepsPerPad; ++step) {
      song.cell(pad, step).on.store(1);
      song.cell(pad, step).chance.store(cases[pad].stepChance);
      song.cell(pad, step).ratchets.store(cases[pad].stepRatchets);
    }
  }
  song.play(6000 * kSixteenths, 1024);

  for (int pad = 0; pad < kPads; ++pad) {
    const float chance = cases[pad].stepChance >= 0.0f ? cases[pad].stepChance : cases[pad].padProbability;
    const int hits = cases[pad].stepRatchets > 0 ? cases[pad].stepRatchets : 1;
    std::vector<int> perSixteenth(kSixteenths, 0);
    for (std::int64_t sample : song.triggerSamples(pad)) ++perSixteenth[sample / 6000];
    int played = 0;
    for (int s = 0; s < kSixteenths; ++s) {
      const bool plays = chance > referenceChanceDraw(s, pad);
      EXPECT_EQ(perSixteenth[s], plays ? hits : 0) << "pad " << pad << " sixteenth " << s;
      played += plays;
    }
    if (chance == 0.0f) {
      EXPECT_EQ(played, 0);
    }
    if (chance == 1.0f) {
      EXPECT_EQ(played, kSixteenths);
    }
    if (chance > 0.0f && chance < 1.0f) {
      EXPECT_GT(played, 0) << "pad " << pad;
      EXPECT_LT(played, kSixteenths) << "pad " << pad;
    }
  }
}

TEST(Chance, DrawDependsOnTheSixteenthAndPadOnly) {
  // Pads 1 and 2 share pattern and chance but draw independently; a draw
  // made before the song start (negative sixteenths) is just as fixed.
  Song song;
  song.probe = true;
  for (int pad = 0; pad < 2; ++pad) {
    song.enablePad(pad, 16);
    song.setPad(pad, kPadProbability, 0.5f);
    for (int step = 0; step < 16; ++step) song.cell(pad, step).on.store(1);
  }
  song.locate(-4.0);
  song.play(6000 * 16, 4096);
  std::vector<std::int64_t> expected[2];
  for (int pad = 0; pad < 2; ++pad) {
    for (int s = -16; s < 0; ++s) {
      if (0.5f > referenceChanceDraw(s, pad)) expected[pad].push_back((s + 16) * 6000);
    }
    EXPECT_EQ(song.triggerSamples(pad), expected[pad]);
  }
  EXPECT_NE(expected[0], expected[1]);
}

}  // namespace
}  // namespace quor::test
