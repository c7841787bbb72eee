// Step locks: copied into the voice when the step fires, resolved against
// the pad's base values at the trigger and in every block.
#include <gtest/gtest.h>

#include <cmath>

#include "sequencer/song.h"

namespace quor::test {
namespace {

// Both voices start on pad 0 at sample 0, one from the step and one from the note, so only the
// lock can account for the difference in pitch.
TEST(Locks, PitchLockPlaysAnOctaveUpWhileAMidiNoteOnThePadPlaysTheBasePitch) {
  Song song;
  song.enablePad(0);
  song.setSteps(0, {0});
  song.cell(0, 0).lockMask.store(1u << kPadPitch);
  // Pitch spans -24 to 24 semitones, so 0.75 * 48 - 24 = 12.
  song.cell(0, 0).lockValues[kPadPitch].store(0.75f);
  direct::EventList events;
  events.noteOn(0, 36, 1.0f);
  song.render(16, nullptr, &events);
  ASSERT_EQ(song.triggers().size(), 2u);
  // Triggers are logged in start order, and at the same sample the step's voice starts ahead of
  // the note's.
  const Trigger& step = song.triggers()[0];
  const Trigger& midi = song.triggers()[1];
  ASSERT_TRUE(step.fromSequencer);
  ASSERT_FALSE(midi.fromSequencer);
  EXPECT_EQ(step.lockMask, 1u << kPadPitch);
  EXPECT_EQ(midi.lockMask, 0u);
  EXPECT_EQ(step.settings[kPadPitch], 12.0f);
  EXPECT_EQ(midi.settings[kPadPitch], 0.0f);
  // Twelve semitones up is a factor of two in playback increment.
  EXPECT_EQ(step.increment, 2.0 * midi.increment);
  EXPECT_EQ(song.engine().voices[step.voice].velocity, 0.9f);
  EXPECT_EQ(song.engine().voices[midi.voice].velocity, 1.0f);
}

TEST(Locks, AutomationMovesUnlockedSettingsOfASoundingStepButNotLockedOnes) {
  Song song;
  song.enablePad(0);
  song.setSteps(0, {0});
  // A lock at the base value is still a lock.
  const float volumeDefault = defaultNormalizedValue(padParamId(0, kPadVolume));
  song.cell(0, 0).lockMask.store(1u << kPadVolume);
  song.cell(0, 0).lockValues[kPadVolume].store(volumeDefault);
  direct::EventList events;
  events.noteOn(0, 36, 1.0f);
  song.render(64, nullptr, &events);
  ASSERT_EQ(song.triggers().size(), 2u);
  // These refer to the live voices, not to the copies in the trigger log, so they show what the
  // next block does to the settings.
  const Voice& step = song.engine().voices[song.triggers()[0].voice];
  const Voice& midi = song.engine().voices[song.triggers()[1].voice];
  // Copied by value, since the pitch automation below changes the increment behind the reference.
  const double baseIncrement = step.increment;

  direct::ParameterChanges changes;
  changes.add(padParamId(0, kPadVolume), 0.2);
  changes.add(padParamId(0, kPadPan), 1.0);
  // 29/48 * 48 - 24 = 5 semitones, a whole number that can be compared exactly.
  changes.add(padParamId(0, kPadPitch), 29.0 / 48.0);
  song.render(64, &changes);
  const float lockedVolume = descriptorToPlain(kPadParamDescriptors[kPadVolume], volumeDefault);
  // The same volume change reaches the note's voice but not the step's, whose lock on that setting
  // outranks the pad's base value.
  EXPECT_EQ(step.settings[kPadVolume], lockedVolume);
  EXPECT_EQ(midi.settings[kPadVolume], descriptorToPlain(kPadParamDescriptors[kPadVolume], 0.2f));
  EXPECT_EQ(step.settings[kPadPan], 1.0f);
  EXPECT_EQ(step.settings[kPadPitch], 5.0f);
  EXPECT_EQ(step.increment, baseIncrement * std::pow(2.0, 5.0 / 12.0));
}

// A firing step takes a copy of its locks. The test edits the cell while the first voice sounds,
// then lets the step fire again to pick up the edit.
TEST(Locks, CellEditsReachTheNextFiringNotTheSoundingVoice) {
  Song song;
  song.enablePad(0, 1);
  song.setSteps(0, {0});
  StepCell& cell = song.cell(0, 0);
  cell.lockMask.store((1u << kPadPan) | (1u << kPadGatorRate));
  // Plain pan is 2 * 0.25 - 1 = -0.5.
  cell.lockValues[kPadPan].store(0.25f);
  cell.lockValues[kPadGatorRate].store(0.5f);  // 3.5 in the plain range 0..7
  song.render(100);
  const Voice& first = song.engine().voices[song.triggers()[0].voice];
  EXPECT_EQ(first.settings[kPadPan], -0.5f);
  EXPECT_EQ(first.settings[kPadGatorRate], 4.0f);  // a stepped setting comes out whole

  cell.lockValues[kPadPan].store(1.0f);
  cell.lockMask.store(1u << kPadPan);
  song.render(100);
  EXPECT_EQ(first.settings[kPadPan], -0.5f);
  EXPECT_EQ(first.lockMask, (1u << kPadPan) | (1u << kPadGatorRate));

  // 200 samples have been rendered, so this stops right before sample 6000, where the next
  // sixteenth begins.
  song.play(6000 - 200, 1000);
  song.render(1);  // length 1: step 0 again
  ASSERT_EQ(song.triggers().size(), 2u);
  const Trigger& second = song.triggers()[1];
  // Without the probe a trigger is logged at its block's first sample, so the one-sample block is
  // what makes this position exact.
  EXPECT_EQ(second.sample, 6000);
  EXPECT_EQ(second.settings[kPadPan], 1.0f);
  // With its lock bit cleared, the setting falls back to the pad's base value although the cell
  // still stores 0.5.
  EXPECT_EQ(second.settings[kPadGatorRate], song.engine().padValues[0][kPadGatorRate]);
  EXPECT_EQ(cell.lockValues[kPadGatorRate].load(), 0.5f);  // a cleared bit keeps its value
}

}  // namespace
}  // namespace quor::test
