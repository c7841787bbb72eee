// The demo groove: what it writes, what it leaves, and how it plays.
#include "kit/demo_pattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "sequencer/song.h"

namespace quor::test {
namespace {

// Pad indices count from zero here, so this is the pad that messages counting from one would call
// pad 12.
constexpr int kPercussionPad = 11;

// States the expected groove apart from the code that writes it. A step is a sixteenth, so `step %
// 8 == 4` hits steps 4 and 12 of each bar, which are beats 2 and 4.
bool demoStepOn(int pad, int step) {
  switch (pad) {
    case 0: return step % 4 == 0;
    case 2: return step % 8 == 4;
    case 4: return step % 2 == 0;
    case kPercussionPad: return step % 8 == 7;
    default: return false;
  }
}

// Steps on, locks, chance and ratchets everywhere, the sequencer off and
// short patterns: everything the demo must replace.
void scribble(Engine& engine) {
  for (int pad = 0; pad < kNumPads; ++pad) {
    for (int step = 0; step < kStepsPerPad; ++step) {
      StepCell& cell = engine.pattern.cells[pad][step];
      cell.on.store(step % 3 == 0);
      // Sets the low 24 lock bits, so a step the groove fails to clear shows up in the mask check.
      cell.lockMask.store(0xFFFFFFu);
      for (auto& value : cell.lockValues) value.store(0.123f);
      cell.chance.store(0.4f);
      cell.ratchets.store(2);
    }
    // Odd pads start enabled and even pads disabled, so the groove has to switch pads 0, 2 and 4
    // on and pads such as 1 and 3 off.
    storeParam(engine, padParamId(pad, kPadSequenceEnabled), pad % 2 ? 1.0f : 0.0f);
    storeParam(engine, padParamId(pad, kPadPatternLength), 0.25f);
    // Volume is not part of the groove. This value is there to be found unchanged afterwards.
    storeParam(engine, padParamId(pad, kPadVolume), 0.3f);
  }
  storeParam(engine, kParamInternalSequencer, 0.0f);
}

// Checks the stored lock values themselves, which can hold stale numbers even when the mask is 0.
// The setting index doubles as the parameter id for the default lookup.
void expectInitialLocks(const StepCell& cell, int from, const char* where) {
  for (int k = from; k < kNumLockableParams; ++k) {
    EXPECT_EQ(cell.lockValues[k].load(), defaultNormalizedValue(static_cast<ParamId>(k))) << where << " setting " << k;
  }
}

TEST(DemoPattern, WritesTheGrooveAndResetsEverythingElse) {
  EnginePtr engine = makeEngine();
  scribble(*engine);
  writeDemoGroove(*engine);

  int onPerPad[kNumPads] = {};
  for (int pad = 0; pad < kNumPads; ++pad) {
    for (int step = 0; step < kStepsPerPad; ++step) {
      const StepCell& cell = engine->pattern.cells[pad][step];
      onPerPad[pad] += cell.on.load() != 0;
      EXPECT_EQ(cell.on.load(), demoStepOn(pad, step) ? 1 : 0) << pad << "/" << step;
      // Checked ahead of the `continue`, because the percussion hits must lose their scribbled
      // chance too.
      EXPECT_EQ(cell.chance.load(), -1.0f) << pad << "/" << step;
      if (pad == kPercussionPad && demoStepOn(pad, step)) continue;
      EXPECT_EQ(cell.lockMask.load(), 0u) << pad << "/" << step;
      EXPECT_EQ(cell.ratchets.load(), 0) << pad << "/" << step;
      expectInitialLocks(cell, 0, "reset step");
    }
  }
  // Written out by hand so that a mistake in demoStepOn cannot hide. With 64 steps, every fourth
  // gives 16, every eighth 8 and every second 32.
  const int expectedOn[kNumPads] = {16, 0, 8, 0, 32, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0};
  for (int pad = 0; pad < kNumPads; ++pad) EXPECT_EQ(onPerPad[pad], expectedOn[pad]) << "pad " << pad;

  for (int step = 7; step < kStepsPerPad; step += 8) {
    SCOPED_TRACE(step);
    const StepCell& cell = engine->pattern.cells[kPercussionPad][step];
    // Bits 1, 2, 8, 12 and 13: five locks, matching the five settings checked below.
    EXPECT_EQ(cell.lockMask.load(), 0x3106u);
    // Bit 3 of the step alternates from hit to hit: step 7 gives 0.2, step 15 gives 0.8 and step
    // 23 gives 0.2 again.
    EXPECT_EQ(cell.lockValues[kPadPan].load(), step & 8 ? 0.8f : 0.2f);
    const float semitones[] = {-7.0f, 0.0f, 7.0f};
    // The pitch cycles through three values while the pan alternates between two. Step 7 gives (-7
    // + 24) / 48 = 17/48, step 15 gives 0.5, step 23 gives 31/48, and step 31 starts over.
    EXPECT_EQ(cell.lockValues[kPadPitch].load(), (semitones[(step / 8) % 3] + 24.0f) / 48.0f);
    EXPECT_EQ(cell.lockValues[kPadDistortion].load(), 0.35f);
    EXPECT_EQ(cell.lockValues[kPadGatorDepth].load(), 0.6f);
    EXPECT_EQ(cell.lockValues[kPadGatorRate].load(), 1.0f);
    EXPECT_EQ(cell.ratchets.load(), step % 16 == 15 ? 3 : 1);
    // Volume is not locked on these hits, yet its stored value must still have gone from 0.123
    // back to the default.
    EXPECT_EQ(cell.lockValues[kPadVolume].load(), defaultNormalizedValue(kPadVolume));
  }

  for (int pad = 0; pad < kNumPads; ++pad) {
    const bool enabled = pad == 0 || pad == 2 || pad == 4 || pad == kPercussionPad;
    EXPECT_EQ(loadParam(*engine, padParamId(pad, kPadSequenceEnabled)), enabled ? 1.0f : 0.0f) << "pad " << pad;
    EXPECT_EQ(loadParam(*engine, padParamId(pad, kPadPatternLength)), 1.0f) << "pad " << pad;
    EXPECT_EQ(loadParam(*engine, padParamId(pad, kPadVolume)), 0.3f) << "pad " << pad;
  }
  EXPECT_EQ(loadParam(*engine, kParamInternalSequencer), 1.0f);
}

// The defaulted equality lets whole vectors of edits be compared, with exact float values.
struct Edit {
  ParamId id;
  float value;
  bool operator==(const Edit&) const = default;
};

TEST(DemoPattern, SendsEveryParameterEditThroughTheSetter) {
  EnginePtr engine = makeEngine();
  scribble(*engine);
  std::vector<Edit> edits;
  // The lambda captures nothing. The vector reaches it through the context pointer passed as the
  // last argument.
  writeDemoGroove(
      *engine, [](void* context, ParamId id, float value) { static_cast<std::vector<Edit>*>(context)->push_back({id, value}); },
      &edits);
  // Vector comparison makes the order part of the test: pads ascending, the enable switch before
  // the length, and the internal sequencer last.
  std::vector<Edit> expected;
  for (int pad = 0; pad < kNumPads; ++pad) {
    const bool enabled = pad == 0 || pad == 2 || pad == 4 || pad == kPercussionPad;
    expected.push_back({padParamId(pad, kPadSequenceEnabled), enabled ? 1.0f : 0.0f});
    expected.push_back({padParamId(pad, kPadPatternLength), 1.0f});
  }
  expected.push_back({kParamInternalSequencer, 1.0f});
  EXPECT_EQ(edits, expected);
  // Storing is the setter's business.
  EXPECT_EQ(loadParam(*engine, kParamInternalSequencer), 0.0f);
  // Scribble enabled pad 1 and the recorded edit turns it off, so a stored 1 shows that the groove
  // did not also write the parameter directly.
  EXPECT_EQ(loadParam(*engine, padParamId(1, kPadSequenceEnabled)), 1.0f);
}

TEST(DemoPattern, PlaysKickSnareHatAndTheLockedPercussion) {
  Song song;
  // Song's constructor turns the sequencer on, so it is turned off here to make the groove do it.
  song.setParam(kParamInternalSequencer, 0.0f);
  writeDemoGroove(song.engine());
  song.probe = true;
  // One bar: 16 steps of 6000 samples each. The block size does not divide the step, so steps fall
  // inside blocks and need the probe to be placed exactly.
  song.play(6000 * 16, 4096);
  EXPECT_EQ(song.triggerSamples(0), (std::vector<std::int64_t>{0, 24000, 48000, 72000}));
  EXPECT_EQ(song.triggerSamples(2), (std::vector<std::int64_t>{24000, 72000}));
  std::vector<std::int64_t> hat;
  for (std::int64_t s = 0; s < 96000; s += 12000) hat.push_back(s);
  EXPECT_EQ(song.triggerSamples(4), hat);

  const std::vector<Trigger> percussion = song.triggersOf(kPercussionPad);
  ASSERT_EQ(percussion.size(), 4u);
  // Step 7 starts at 7 * 6000 = 42000 and step 15 at 90000. Three hits share that step's 6000
  // samples, so they lie 2000 apart.
  const std::int64_t samples[] = {42000, 90000, 92000, 94000};  // step 15 rolls three hits
  const float pitch[] = {-7.0f, 0.0f, 0.0f, 0.0f};
  // Plain values of the normalized pan locks: 0.2 becomes 2 * 0.2 - 1 = -0.6. All hits of a roll
  // carry the locks of their step.
  const float pan[] = {-0.6f, 0.6f, 0.6f, 0.6f};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(percussion[k].sample, samples[k]);
    EXPECT_EQ(percussion[k].lockMask, 0x3106u);
    EXPECT_EQ(percussion[k].settings[kPadPitch], pitch[k]);
    EXPECT_FLOAT_EQ(percussion[k].settings[kPadPan], pan[k]);
    EXPECT_EQ(percussion[k].settings[kPadGatorRate], 7.0f);
    EXPECT_FLOAT_EQ(percussion[k].settings[kPadDistortion], 0.35f);
  }
  for (int pad : {1, 3, 5, 6, 7, 8, 9, 10, 12, 13, 14}) EXPECT_TRUE(song.triggersOf(pad).empty()) << pad;
}

}  // namespace
}  // namespace quor::test
