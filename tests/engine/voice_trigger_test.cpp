// Starting voices: the choice of voice, stealing, locks, note-off and the
// settings and coefficients a voice derives from its pad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "engine/voice.h"
#include "samples/sample.h"

namespace quor {
namespace {

// Calls the trigger, release and settings functions directly and reads the voices' fields
// afterwards; nothing here renders audio. The fixture builds an engine with one sample on one pad
// and can rebuild it at other rates. A stored parameter reaches the pad and its playing voices
// only when the block settings are resolved, so each change is followed by that step. Expected
// values are recomputed with matching precision and order of operations, which allows many of them
// to be compared for exact equality.
constexpr int kPad = 2;
constexpr double kTwoPi = 6.283185307179586;

class VoiceTriggerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(48000.0, 48000.0); }
  void TearDown() override { destroyEngine(*engine); }

  // Replaces engine and sample together, so a test can call it again after SetUp. The fixture
  // never frees the sample itself: once published, it is held by the engine's references.
  void start(double engineRate, double sampleRate) {
    if (engine) destroyEngine(*engine);
    engine = std::make_unique<Engine>();
    initEngine(*engine);
    ASSERT_TRUE(prepareEngine(*engine, engineRate));
    sample = createSample(4800, sampleRate);
    ASSERT_NE(sample, nullptr);
    publishSample(*engine, kPad, sample);
    resolveBlockSettings(*engine);
  }

  void setPlain(int setting, float plain) {
    storeParam(*engine, padParamId(kPad, setting), toNormalized(padParamId(kPad, setting), plain));
    resolveBlockSettings(*engine);
  }

  void trigger(float velocity = 0.9f) { triggerPad(*engine, kPad, velocity, false, -1, -1, 0); }
  Voice& voice(int v) { return engine->voices[kPad * kVoicesPerPad + v]; }

  std::unique_ptr<Engine> engine;
  Sample* sample = nullptr;
};

TEST_F(VoiceTriggerTest, FreeVoicesFirstThenTheOldest) {
  trigger();
  EXPECT_TRUE(voice(0).active);
  EXPECT_EQ(voice(0).delay.filled, 0);
  // A free voice starts with the smoothed delay already at its target, in samples, instead of
  // gliding there from an older value.
  EXPECT_EQ(voice(0).delay.smoothedDelay, voice(0).settings[kPadDelayTime] * 48000.0f * 0.001f);
  trigger();
  trigger();
  trigger();
  // One reference for the pad's slot and one for each of the four voices.
  EXPECT_EQ(sample->refCount.load(), 5);
  EXPECT_EQ(voice(3).serial, 4u);

  // All four busy: the smallest serial goes, the lower voice winning a tie.
  voice(0).serial = 9;
  // Voices 1 to 3 now tie at serial 2 below voice 0's 9, so voice 1 must be taken. Its other
  // fields get recognisable values to show which ones survive the steal.
  voice(1).serial = voice(2).serial = voice(3).serial = 2;
  voice(1).lastOutput[0] = 0.25f;
  voice(1).lastOutput[1] = -0.5f;
  voice(1).delay.writeIndex = voice(1).delay.filled = 17;
  voice(1).delay.smoothedDelay = 3.0f;
  voice(1).envelope = 0.7f;
  // The velocity is above the range on purpose; it is clamped to 1.
  trigger(1.7f);
  EXPECT_EQ(voice(1).serial, 5u);
  EXPECT_EQ(voice(1).stealTail[0], 0.25f);
  EXPECT_EQ(voice(1).stealTail[1], -0.5f);
  EXPECT_EQ(voice(1).delay.writeIndex, 17);  // the echoes of the stolen note ring on
  EXPECT_EQ(voice(1).delay.smoothedDelay, 3.0f);
  EXPECT_EQ(voice(1).envelope, 0.0f);
  EXPECT_EQ(voice(1).velocity, 1.0f);
  // The stolen voice gives back one reference and takes a new one, so the count stays at 5.
  EXPECT_EQ(sample->refCount.load(), 5);
  EXPECT_EQ(voice(0).stealTail[0], 0.0f);
  EXPECT_EQ(engine->padFlash[kPad].load(), 5);
}

TEST_F(VoiceTriggerTest, IgnoredTriggersNeitherSoundNorFlash) {
  const float velocities[] = {0.0f, -0.5f, NAN};
  // NAN compares false with everything, so a check that only rejects velocities <= 0 would let it
  // through.
  for (float velocity : velocities) trigger(velocity);
  triggerPad(*engine, -1, 1.0f, false, -1, -1, 0);
  triggerPad(*engine, kNumPads, 1.0f, false, -1, -1, 0);
  triggerPad(*engine, kPad + 1, 1.0f, false, -1, -1, 0);  // an empty pad
  EXPECT_EQ(engine->voiceSerial, 0u);
  for (const Voice& v : engine->voices) EXPECT_FALSE(v.active);
  for (const auto& flash : engine->padFlash) EXPECT_EQ(flash.load(), 0);
}

TEST_F(VoiceTriggerTest, SequencerVoicesCarryTheirStepsLocks) {
  StepCell& cell = engine->pattern.cells[kPad][5];
  // Lock values are normalized: 1.0 becomes a volume of 1.5 and 0.75 a pitch of +12 semitones,
  // which doubles the increment. A value counts only if its bit is set in the mask.
  cell.lockMask.store((1u << kPadVolume) | (1u << kPadPitch), kRelaxed);
  cell.lockValues[kPadVolume].store(1.0f, kRelaxed);
  cell.lockValues[kPadPitch].store(0.75f, kRelaxed);
  cell.lockValues[kPadPan].store(0.0f, kRelaxed);  // not locked: not used
  // Step 64 is triggered below; a lock on step 63 would show up in voice 2 if the index were
  // clamped to the last step.
  engine->pattern.cells[kPad][63].lockMask.store(1u << kPadPan, kRelaxed);

  triggerPad(*engine, kPad, 0.9f, true, 5, -1, 0);
  triggerPad(*engine, kPad, 0.9f, false, 5, 7, 1);  // MIDI: never locks
  triggerPad(*engine, kPad, 0.9f, true, 64, -1, 0);  // no such step
  EXPECT_EQ(voice(0).lockMask, (1u << kPadVolume) | (1u << kPadPitch));
  EXPECT_EQ(voice(0).settings[kPadVolume], 1.5f);
  EXPECT_EQ(voice(0).settings[kPadPitch], 12.0f);
  EXPECT_EQ(voice(0).settings[kPadPan], 0.0f);
  EXPECT_NEAR(voice(0).increment, 2.0, 1e-6);  // "Speed" at its default is 1 within a float step
  EXPECT_EQ(voice(1).lockMask, 0u);
  EXPECT_EQ(voice(2).lockMask, 0u);

  // Unlocked settings follow the pad's values at block rate; locked ones stay.
  setPlain(kPadVolume, 0.3f);
  setPlain(kPadPitch, -12.0f);
  EXPECT_EQ(voice(0).settings[kPadVolume], 1.5f);
  EXPECT_NEAR(voice(0).increment, 2.0, 1e-6);
  // The stored value is normalized, so the expectation takes the same round trip; 0.3 itself need
  // not survive it exactly.
  EXPECT_EQ(voice(1).settings[kPadVolume], toPlain(padParamId(kPad, kPadVolume), toNormalized(0, 0.3f)));
  EXPECT_NEAR(voice(1).increment, 0.5, 1e-6);
}

TEST_F(VoiceTriggerTest, NoteOffReleasesOnlyMatchingGateVoices) {
  setPlain(kPadNoteMode, 1.0f);
  triggerPad(*engine, kPad, 0.9f, false, -1, 4, 0);
  triggerPad(*engine, kPad, 0.9f, true, 0, -1, 0);   // sequencer voice
  triggerPad(*engine, kPad, 0.9f, false, -1, 4, 1);  // other channel
  releasePadNote(*engine, kPad, 4, 0);
  releasePadNote(*engine, kPad + 16, -1, 0);
  EXPECT_TRUE(voice(0).releasing);
  EXPECT_FALSE(voice(1).releasing);
  EXPECT_FALSE(voice(2).releasing);

  setPlain(kPadNoteMode, 0.0f);  // ONE SHOT from the next block on
  // Channel and wildcard id would match voice 2, which was started in GATE. The mode in force when
  // the note-off arrives decides, not the one at the trigger.
  releasePadNote(*engine, kPad, -1, 1);
  EXPECT_FALSE(voice(2).releasing);
}

// The settings-derived values, computed here from the voice's own plain
// settings with the stated precision of every step.
void expectDerivedValues(const Voice& v, double engineRate, double sampleRate, std::uint32_t frames) {
  const float* s = v.settings;
  const double ratio = sampleRate / engineRate;
  // The grouping matters: speed times ratio is formed first, in double, because the result is
  // compared for equality and another order could round differently.
  double increment = std::pow(2.0, s[kPadPitch] / 12.0) * (s[kPadSpeed] * ratio);
  if (s[kPadReverse] > 0.5f) increment = -increment;
  EXPECT_EQ(v.increment, increment);
  EXPECT_EQ(v.attackStep, 1.0f / static_cast<float>(s[kPadAttack] * engineRate * 0.001));
  EXPECT_EQ(v.releaseStep, 1.0f / static_cast<float>(s[kPadRelease] * engineRate * 0.001));
  // The cutoff is held between 20 Hz and 0.45 of the engine rate, which is 19845 Hz at 44100.
  const double fc = std::fmin(std::fmax(static_cast<double>(s[kPadLowpass]), 20.0), 0.45 * engineRate);
  EXPECT_EQ(v.filterCoef, static_cast<float>(std::exp(-kTwoPi * fc / engineRate)));
  EXPECT_EQ(v.driveGain, static_cast<float>(1.0 + 24.0 * s[kPadDistortion]));
  // The bit depth is truncated to a whole number first: 16 bits give 2^15 = 32768 levels, 2 bits
  // give 2.
  EXPECT_EQ(v.crushLevels, static_cast<float>(std::pow(2.0, std::trunc(s[kPadBitCrush]) - 1.0)));
  EXPECT_EQ(v.panLeft, static_cast<float>(std::sqrt((1.0 - s[kPadPan]) / 2.0)));
  EXPECT_EQ(v.panRight, static_cast<float>(std::sqrt((1.0 + s[kPadPan]) / 2.0)));
  EXPECT_EQ(v.position, s[kPadReverse] > 0.5f ? frames - 1.0 : 0.0);
  // The length ignores direction and drops the fraction: 4800 frames at 1.8375 make 2612.24,
  // stored as 2612.
  EXPECT_EQ(v.maxPlaySamples, static_cast<std::int32_t>(frames / std::fabs(increment)));
}

TEST_F(VoiceTriggerTest, DerivedValuesAtDefaults) {
  trigger();
  expectDerivedValues(voice(0), 48000.0, 48000.0, 4800);
  // This matches a 20 kHz cutoff: exp(-2 pi * 20000 / 48000) is about 0.0729.
  EXPECT_NEAR(voice(0).filterCoef, 0.073, 5e-4);  // never fully open
  EXPECT_FLOAT_EQ(voice(0).panLeft, 0.70710677f);
  EXPECT_EQ(voice(0).crushLevels, 32768.0f);
}

TEST_F(VoiceTriggerTest, DerivedValuesWithEveryStageSet) {
  // The sample now runs faster than the engine, a ratio of about 1.0884. With +7 semitones, speed
  // 0.7 and reverse, the increment comes to about -1.1416.
  start(44100.0, 48000.0);
  setPlain(kPadPitch, 7.0f);
  setPlain(kPadSpeed, 0.7f);
  setPlain(kPadReverse, 1.0f);
  setPlain(kPadAttack, 13.0f);
  setPlain(kPadRelease, 4000.0f);
  setPlain(kPadDistortion, 1.0f);
  setPlain(kPadBitCrush, 2.0f);
  setPlain(kPadPan, -1.0f);
  trigger();
  expectDerivedValues(voice(0), 44100.0, 48000.0, 4800);
  EXPECT_LT(voice(0).increment, 0.0);
  EXPECT_EQ(voice(0).filterCoef, static_cast<float>(std::exp(-kTwoPi * 19845.0 / 44100.0)));
  EXPECT_EQ(voice(0).crushLevels, 2.0f);
  EXPECT_EQ(voice(0).driveGain, 25.0f);
  EXPECT_EQ(voice(0).panLeft, 1.0f);
  EXPECT_EQ(voice(0).panRight, 0.0f);
}

TEST_F(VoiceTriggerTest, ResampleRatioOfA44100HzSample) {
  start(48000.0, 44100.0);
  setPlain(kPadPitch, 12.0f);
  trigger();
  EXPECT_NEAR(voice(0).increment, 2.0 * 0.91875, 1e-6);
  expectDerivedValues(voice(0), 48000.0, 44100.0, 4800);
}

// A playing voice whose pad changes re-derives only what the changed
// settings feed; the result must be what deriving everything afresh gives,
// for each lockable setting changed alone and for all of them at once.
TEST_F(VoiceTriggerTest, ChangedSettingsRederiveLikeAFreshVoice) {
  trigger();
  const auto expectFresh = [this](const char* what) {
    // The copy shares the original's sample and delay buffer without a reference of its own, so it
    // may be resolved but not rendered or ended.
    Voice fresh = voice(0);
    fresh.chain.resolvedRate = 0.0;  // never derived: everything again
    resolveVoiceSettings(*engine, fresh);
    // Comparing the whole object also catches a field that re-deriving should have left alone.
    EXPECT_EQ(std::memcmp(&fresh, &voice(0), sizeof fresh), 0) << what;
  };
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < kNumLockableParams; ++k) {
      const ParamId id = padParamId(kPad, k);
      // The second round changes each setting again from a non-default value. The two formulas
      // would agree only at k = 17.67, so every store in it is a real change.
      storeParam(*engine, id, round == 0 ? 0.37f + 0.01f * static_cast<float>(k) : 0.9f - 0.02f * static_cast<float>(k));
      resolveBlockSettings(*engine);
      expectFresh(kPadParamDescriptors[k].name);
    }
  }
  // All values are stored before a single resolve, so one pass has to notice many changed settings
  // together.
  for (int k = 0; k < kNumLockableParams; ++k) storeParam(*engine, padParamId(kPad, k), 0.05f * static_cast<float>(k % 20));
  resolveBlockSettings(*engine);
  expectFresh("every setting at once");
}

}  // namespace
}  // namespace quor
