// Voices as a player hears them: timing of note-ons, note-offs in both note
// modes, stealing, direction, pitch, the end fade, stutter and the
// hand-back of sample references.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/voice.h"
#include "engine/sample_slots.h"
#include "engine_harness.h"

namespace quor::test {
namespace {

// Plays pads through the engine and checks the audio and voice state against values worked out by
// hand. Many tests publish a synthetic sample, set pad parameters in plain units and send note
// events through a block render. Several playback tests instead start a voice directly and step
// only its pad, which lets them count samples exactly and overwrite fields such as the increment
// first. The signal fits the question: constants expose gain, an impulse exposes position, noise
// keeps a delay line busy.
constexpr int kPad = 2;
constexpr int kNote = 36 + kPad;

// Frames are interleaved stereo, so frame `at` fills floats 2 * at and 2 * at + 1; `at` must be
// below `frames`.
Frames impulseFrames(std::uint32_t frames, std::uint32_t at) {
  Frames f = constantFrames(frames, 0.0f, 0.0f);
  f[2 * at] = 1.0f;
  f[2 * at + 1] = 1.0f;
  return f;
}

// The comparison is with exact zero, so even the quietest output counts as sound; -1 means
// complete silence.
int firstNonZero(const std::vector<float>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != 0.0f) return static_cast<int>(i);
  }
  return -1;
}

TEST(NoteTiming, NoteOnSoundsFromItsOffset) {
  // 255 is the last sample of the block. With a constant source the first output is non-zero only
  // if the envelope has already left 0 in the voice's first sample.
  for (std::int32_t offset : {0, 1, 37, 255}) {
    SCOPED_TRACE(offset);
    EngineHarness h;
    h.publish(kPad, constantFrames(1000, 0.5f, 0.5f));
    direct::EventList events;
    events.noteOn(offset, kNote, 1.0f);
    const Rendered out = h.render(256, &events);
    EXPECT_EQ(firstNonZero(out.left), offset);
    EXPECT_EQ(firstNonZero(out.right), offset);
  }
}

TEST(NoteTiming, NotesOutsideThePadsAreSilent) {
  EngineHarness h;
  for (int pad = 0; pad < kNumPads; ++pad) h.publish(pad, constantFrames(1000, 0.5f, 0.5f));
  direct::EventList events;
  // 35 and 52 lie just outside the pads' notes. Every pad holds a sample, so an index that wrapped
  // or was clamped would be heard.
  events.noteOn(0, 35, 1.0f);
  events.noteOn(0, 52, 1.0f);
  events.noteOff(10, 35);
  const Rendered out = h.render(256, &events);
  EXPECT_EQ(firstNonZero(out.left), -1);
  EXPECT_EQ(firstNonZero(out.right), -1);
  EXPECT_EQ(h.engine().voiceSerial, 0u);
  for (int pad = 0; pad < kNumPads; ++pad) EXPECT_EQ(h.engine().padFlash[pad].load(), 0);
}

// The sample is longer than any test here renders, so a voice that ends was ended by its release.
class NoteOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.publish(kPad, constantFrames(48000, 0.5f, 0.5f));
    h.setPad(kPad, kPadNoteMode, 1.0f);  // GATE
  }
  EngineHarness h;
};

TEST_F(NoteOffTest, GateVoicesReleaseOnMatchingNoteOffs) {
  struct Case {
    const char* name;
    std::int32_t noteId;
    int channel;
    bool velocityZeroNoteOn;
    bool releases;
  };
  // Each case meets a voice started with note id 17 on channel 4. Id -1 acts as a wildcard, but
  // the channel must agree even then. A note-on with velocity 0 counts as a note-off and is
  // matched the same way.
  const Case cases[] = {
      {"any note id, same channel", -1, 4, false, true},
      {"same note id and channel", 17, 4, false, true},
      {"other note id", 18, 4, false, false},
      {"other channel", -1, 5, false, false},
      {"note-on with velocity 0", -1, 4, true, true},
      {"note-on with velocity 0, other note id", 3, 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetEngine(h.engine());
    direct::EventList on;
    on.noteOn(0, kNote, 1.0f, 17, 4);
    h.render(64, &on);
    direct::EventList off;
    if (c.velocityZeroNoteOn) {
      off.noteOn(0, kNote, 0.0f, c.noteId, c.channel);
    } else {
      off.noteOff(0, kNote, c.noteId, c.channel);
    }
    h.render(64, &off);
    EXPECT_EQ(h.voice(kPad).releasing, c.releases);
    // One voice in either outcome: the release outlasts these 64 samples, and a velocity-0 note-on
    // must not start a second voice.
    EXPECT_EQ(h.activeVoices(kPad), 1);
  }
}

TEST_F(NoteOffTest, OneShotAndSequencerVoicesIgnoreNoteOffs) {
  direct::EventList off;
  off.noteOff(0, kNote);
  // triggerPad is called outside render, so GATE has to be resolved by hand before the voice takes
  // its settings.
  resolveBlockSettings(h.engine());
  triggerPad(h.engine(), kPad, 0.9f, true, 0, -1, 0);
  h.render(64, &off);
  EXPECT_FALSE(h.voice(kPad).releasing);

  h.setPad(kPad, kPadNoteMode, 0.0f);
  resetEngine(h.engine());
  direct::EventList on;
  on.noteOn(0, kNote, 1.0f);
  h.render(64, &on);
  h.render(64, &off);
  EXPECT_FALSE(h.voice(kPad).releasing);
  EXPECT_TRUE(h.voice(kPad).active);
}

// A note-off during the attack falls from the level reached, at the release rate.
TEST_F(NoteOffTest, ReleaseFallsFromTheCurrentLevel) {
  h.setPad(kPad, kPadAttack, 100.0f);  // 4800 samples to full level
  direct::EventList on;
  on.noteOn(0, kNote, 1.0f);
  h.render(1200, &on);
  const Voice& v = h.voice(kPad);
  const float reached = v.envelope;
  EXPECT_NEAR(reached, 0.25f, 1e-3f);
  direct::EventList off;
  off.noteOff(0, kNote);
  h.render(1, &off);
  EXPECT_LT(v.envelope, reached);
  const double releaseSamples = h.plain(padParamId(kPad, kPadRelease)) * 48.0;  // 90 ms
  // Falling from about 0.25 at 1/4320 per sample takes 1080 samples. One is already rendered, so
  // 1077 more leave the voice alive at 1078, and six more carry it past the end; the margin
  // absorbs rounding in the envelope.
  const auto remaining = static_cast<std::int32_t>(reached * releaseSamples);
  h.render(remaining - 3);
  EXPECT_TRUE(v.active);
  h.render(6);
  EXPECT_FALSE(v.active);
}

TEST(VoiceStealing, FifthHitTakesTheOldestVoiceAndFadesItsOutput) {
  EngineHarness h;
  h.publish(kPad, noiseFrames(48000, 0.5f));
  h.setPad(kPad, kPadDelayMix, 0.5f);
  direct::EventList four;
  // The hits fill all four voices with serials 1 to 4, which makes voice 0 the oldest.
  for (int k = 0; k < 4; ++k) four.noteOn(10 * k, kNote, 1.0f);
  h.render(100, &four);
  ASSERT_EQ(h.activeVoices(kPad), 4);
  Voice& oldest = h.voice(kPad, 0);
  const float last[2] = {oldest.lastOutput[0], oldest.lastOutput[1]};
  ASSERT_NE(last[0], 0.0f);
  const std::int32_t filled = oldest.delay.filled;
  const std::int32_t written = oldest.delay.writeIndex;

  direct::EventList fifth;
  fifth.noteOn(0, kNote, 1.0f);
  h.render(1, &fifth);
  EXPECT_EQ(oldest.serial, 5u);
  for (int v = 1; v < 4; ++v) EXPECT_EQ(h.voice(kPad, v).serial, static_cast<std::uint64_t>(v + 1));
  // The steal copies the last output into the tail, and the one rendered sample has already
  // decayed it once.
  EXPECT_EQ(oldest.stealTail[0], last[0] * 0.96f);
  EXPECT_EQ(oldest.stealTail[1], last[1] * 0.96f);
  // The stolen voice's echoes ring on: its delay line was not emptied.
  EXPECT_EQ(oldest.delay.filled, filled + 1);
  EXPECT_EQ(oldest.delay.writeIndex, written + 1);
  float expected = last[0] * 0.96f;
  // Repeated float multiplication rounds as the voice's own decay does; a single pow could differ
  // in the last bits and fail the exact comparison.
  for (int k = 0; k < 100; ++k) expected *= 0.96f;
  h.render(100);
  EXPECT_EQ(oldest.stealTail[0], expected);

  // The next hit takes the now oldest voice 1; a free voice starts with an empty line.
  h.render(1, &fifth);
  EXPECT_EQ(h.voice(kPad, 1).serial, 6u);
  // The reset frees the voices but leaves the serial count running, hence 7 below. Voice 0 is now
  // free, so nothing is stolen: no tail, and a delay line holding just the one new sample.
  resetEngine(h.engine());
  h.render(1, &fifth);
  EXPECT_EQ(oldest.serial, 7u);
  EXPECT_EQ(oldest.stealTail[0], 0.0f);
  EXPECT_EQ(oldest.delay.filled, 1);
}

// The steal tail decays by 0.96 per sample and is set to 0 once below
// 1e-20, like the filter and delay states: it never turns subnormal, and it
// is gone some 1100 samples after the steal.
TEST(VoiceStealing, StealTailEndsAtZeroInsteadOfTurningSubnormal) {
  EngineHarness h;
  h.publish(kPad, constantFrames(48000, 0.9f, -0.9f));
  direct::EventList five;
  for (int k = 0; k < 5; ++k) five.noteOn(k, kNote, 1.0f);
  h.render(8, &five);
  Voice& stolen = h.voice(kPad, 0);
  ASSERT_EQ(stolen.serial, 5u);
  ASSERT_NE(stolen.stealTail[0], 0.0f);
  int samples = 0;
  // From 1.0 the tail needs ln(1e20) / -ln(0.96), about 1128 samples, to reach 1e-20, and from
  // 0.01 about 1015, so the bounds below allow for a wide range of starting levels. The limit of
  // 3000 stops the loop if the tail never reaches 0.
  for (; samples < 3000 && (stolen.stealTail[0] != 0.0f || stolen.stealTail[1] != 0.0f); ++samples) {
    h.render(1);
    for (const float v : stolen.stealTail) ASSERT_TRUE(v == 0.0f || std::fabs(v) >= 1e-20f) << v;
  }
  EXPECT_GT(samples, 1000);
  EXPECT_LT(samples, 1200);
}

TEST(Playback, ReversedVoicesReadFromTheLastFrameDown) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    EngineHarness h;
    h.publish(kPad, impulseFrames(300, 20));
    h.setPad(kPad, kPadReverse, reversed ? 1.0f : 0.0f);
    startVoice(h.engine(), kPad, 1.0f);
    Voice& v = h.voice(kPad);
    EXPECT_EQ(v.position, reversed ? 299.0 : 0.0);
    EXPECT_EQ(v.increment < 0.0, reversed);
    // At a fractional position, interpolation would smear the impulse into a neighbouring output
    // sample and shift the first non-zero one.
    v.increment = reversed ? -1.0 : 1.0;  // whole frames (the default speed is 1.00000012)
    const Rendered out = renderPadVoices(h.engine(), kPad, 300);
    EXPECT_EQ(firstNonZero(out.left), reversed ? 279 : 20);
    EXPECT_TRUE(v.active);
    // All 300 frames have sounded by now; the voice is freed in the sample after the last frame.
    renderPadVoices(h.engine(), kPad, 1);
    EXPECT_FALSE(v.active);
  }
}

TEST(Playback, PitchAndRateRatioSetTheIncrement) {
  struct Case {
    float pitch;
    float speed;
    double sampleRate;
    double increment;
  };
  // The increment is 2^(pitch / 12) * speed * sampleRate / 48000; the last row gives 2 * 0.5 * 2 =
  // 2.0.
  const Case cases[] = {
      {12.0f, 1.0f, 48000.0, 2.0},    {-12.0f, 1.0f, 48000.0, 0.5},  {0.0f, 1.0f, 44100.0, 0.91875},
      {0.0f, 2.0f, 48000.0, 2.0},     {7.0f, 1.0f, 48000.0, std::pow(2.0, 7.0 / 12.0)},
      {12.0f, 0.5f, 96000.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << " st, speed " << c.speed << ", " << c.sampleRate << " Hz");
    EngineHarness h;
    const std::uint32_t frames = 2000;
    h.publish(kPad, constantFrames(frames, 0.5f, 0.5f), c.sampleRate);
    h.setPad(kPad, kPadPitch, c.pitch);
    h.setPad(kPad, kPadSpeed, c.speed);
    startVoice(h.engine(), kPad, 1.0f);
    const Voice& v = h.voice(kPad);
    const double speed = h.plain(padParamId(kPad, kPadSpeed));
    EXPECT_NEAR(v.increment, c.increment, 1e-6 * speed);
    // The voice plays ceil(frames / increment) samples and frees itself in the next one.
    const auto samples = static_cast<std::int32_t>(std::ceil(frames / v.increment));
    // This field truncates where the sounding length rounds up: 2000 / 0.91875 is 2176.87, so 2177
    // samples sound and the field holds 2176.
    EXPECT_EQ(v.maxPlaySamples, static_cast<std::int32_t>(frames / v.increment));
    renderPadVoices(h.engine(), kPad, samples);
    EXPECT_TRUE(v.active);
    renderPadVoices(h.engine(), kPad, 1);
    EXPECT_FALSE(v.active);
  }
}

TEST(Playback, LastFortyEightSamplesFadeOut) {
  for (float pitch : {0.0f, 12.0f}) {
    SCOPED_TRACE(pitch);
    EngineHarness h;
    const std::uint32_t frames = 1000;
    h.publish(kPad, constantFrames(frames, 1.0f, 1.0f));
    h.setPad(kPad, kPadAttack, 0.2f);
    h.setPad(kPad, kPadPitch, pitch);
    startVoice(h.engine(), kPad, 1.0f);
    const double increment = h.voice(kPad).increment;
    const auto samples = static_cast<std::int32_t>(std::ceil(frames / increment));
    const Rendered out = renderPadVoices(h.engine(), kPad, samples);
    const double full = out.left[samples - 100];
    EXPECT_NEAR(full, std::sqrt(0.5) * h.plain(padParamId(kPad, kPadVolume)), 1e-6);
    // The lowpass lags the linear fade by about 0.0016 of full scale.
    for (std::int32_t i = samples - 60; i < samples; ++i) {
      // The fade is measured in output samples, not frames: at increment 2, frame 952 of 1000 has
      // 24 samples left and a gain of 0.5.
      const double remaining = (frames - i * increment) / increment;
      const double fade = std::fmin(remaining / 48.0, 1.0);
      ASSERT_NEAR(out.left[i] / full, fade, 3e-3) << i;
    }
    // At increment 2 the fade spans the last 96 frames of the sample.
    EXPECT_NEAR(out.left[samples - 24] / full, 0.5, 4e-3);
  }
}

TEST(Playback, StutterRepeatsTheFirstNoteValue) {
  const std::uint32_t frames = 30000;
  for (int stutter = 1; stutter <= 6; ++stutter) {
    SCOPED_TRACE(stutter);
    EngineHarness h;
    h.publish(kPad, constantFrames(frames, 0.5f, 0.5f));
    h.setPad(kPad, kPadStutter, static_cast<float>(stutter));
    direct::EventList on;
    on.noteOn(0, kNote, 1.0f);
    // A 1/n note at 120 BPM and 48 kHz: 96000 / n samples, n = 2^(stutter + 1).
    const auto note = static_cast<std::int32_t>(96000.0 / std::pow(2.0, stutter + 1));
    const Voice& v = h.voice(kPad);
    h.render(note - 10, &on);
    EXPECT_NEAR(v.position, note - 10, 1.0);
    // These 17 samples cross the wrap: note + 7 samples in total leave the position near 7.
    h.render(17);
    EXPECT_NEAR(v.position, 7.0, 1.01);
    // It lasts as long as the unstuttered sample would have played.
    h.render(v.maxPlaySamples - note - 7 - 1);
    EXPECT_TRUE(v.active);
    h.render(1);
    EXPECT_FALSE(v.active);
  }
}

TEST(Playback, StutterSegmentsIn6000FrameSteps) {
  EngineHarness h;
  const std::uint32_t frames = 20000;
  Frames ramp(2 * frames);
  for (std::uint32_t i = 0; i < frames; ++i) ramp[2 * i] = ramp[2 * i + 1] = static_cast<float>(i);
  h.publish(kPad, ramp);
  h.setPad(kPad, kPadStutter, 3.0f);
  h.setPad(kPad, kPadSpeed, 1.0f);
  startVoice(h.engine(), kPad, 1.0f);
  Voice& v = h.voice(kPad);
  v.increment = 1.0;  // exactly, to see whole frames
  // The length must match the increment set by hand; derived from one a hair above 1 it would have
  // truncated to 19999.
  v.maxPlaySamples = static_cast<std::int32_t>(frames);
  Engine& e = h.engine();
  float l = 0.0f, r = 0.0f, s = 0.0f;
  // Setting 3 is a sixteenth note, 96000 / 16 = 6000 samples, so the position is back at 0 after
  // exactly that many.
  for (std::int32_t i = 0; i < 6000; ++i) renderVoice(e, v, l, r, s, 0.0);
  EXPECT_EQ(v.position, 0.0);
  for (std::int32_t i = 0; i < 13999; ++i) renderVoice(e, v, l, r, s, 0.0);
  // Two more wraps leave 1999. The next sample is the 20000th and ends the voice far from the last
  // frame: a stuttered voice ends by its length, not its position.
  EXPECT_EQ(v.position, 13999.0 - 2 * 6000.0);
  EXPECT_FALSE(v.ended);
  renderVoice(e, v, l, r, s, 0.0);
  EXPECT_TRUE(v.ended);

  // Reversed: the last frames repeat, from N - 1 down.
  h.setPad(kPad, kPadReverse, 1.0f);
  startVoice(e, kPad, 1.0f);
  Voice& back = h.voice(kPad, 0).active ? h.voice(kPad, 0) : h.voice(kPad, 1);
  back.increment = -1.0;
  EXPECT_EQ(back.position, frames - 1.0);
  // 6000 samples run down from 19999 and wrap back to it; the extra one steps to 19998.
  for (std::int32_t i = 0; i < 6001; ++i) renderVoice(e, back, l, r, s, 0.0);
  EXPECT_EQ(back.position, frames - 2.0);
}

TEST(SampleReferences, EndedVoiceHandsBackTheReplacedSample) {
  EngineHarness h;
  Engine& e = h.engine();
  Sample* first = h.publish(kPad, constantFrames(500, 0.5f, 0.5f));
  direct::EventList on;
  on.noteOn(0, kNote, 1.0f);
  h.render(100, &on);
  // One reference belongs to the pad's slot, the other to the playing voice.
  EXPECT_EQ(first->refCount.load(), 2);
  h.publish(kPad, constantFrames(500, 0.25f, 0.25f));
  EXPECT_EQ(e.retiredSamples, first);
  EXPECT_EQ(first->refCount.load(), 1);  // the voice's reference keeps it alive
  reclaimRetiredSamples(e);
  EXPECT_EQ(e.retiredSamples, first);
  h.render(500);
  EXPECT_FALSE(h.voice(kPad).active);
  EXPECT_EQ(h.voice(kPad).sample, nullptr);
  // The count is read before the reclaim below, after which `first` must not be used again.
  EXPECT_EQ(first->refCount.load(), 0);
  reclaimRetiredSamples(e);
  EXPECT_EQ(e.retiredSamples, nullptr);
}

}  // namespace
}  // namespace quor::test
