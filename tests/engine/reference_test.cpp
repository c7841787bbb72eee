// The engine against the plain model of reference_model.h, bit for bit:
// one voice through renderBlock with each optional stage on its own, and
// the master bus frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/master_bus.h"
#include "engine/voice_paths.h"
#include "engine_harness.h"
#include "reference_model.h"

namespace quor::test {
namespace {

// Feeds identical input to the engine and to a plain model, then compares the outputs as float bit
// patterns, so that even 0.0 against -0.0 counts as a difference. The voice tests publish noise
// samples, apply settings through the harness, read them back for the model, and step both sides
// in blocks of 250 samples. The master tests skip voices and blocks and call the engine's
// per-frame function directly. Both sides keep state from one sample to the next, so the model
// must advance once for each engine sample, in the same order, even through silence.
std::uint32_t bitsOf(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// One parameter change: k is the index within the pad's or the master's own parameter group, and
// plain is the value before normalization.
struct Setting {
  int k;
  float plain;
};

// The case tables fill this by position, so reordering fields silently changes what a row means,
// and a row that needs a late field must spell out the ones before it.
struct VoiceCase {
  const char* name;
  std::vector<Setting> pad;
  std::vector<Setting> master = {};
  float amplitude = 0.5f;
  std::uint32_t frames = 3000;
  double sampleRate = 48000.0;
  // Output samples to render. The loop advances in whole blocks, so 6000 gives 24 blocks, and a
  // total that is not a multiple of 250 would run on to the end of its last block.
  std::int32_t total = 6000;
  bool transport = false;         // host context: 120 BPM, playing, position from 0.25
  // Takes effect at sample 8 * 250 = 2000, so total must be larger than that for the change to be
  // rendered.
  std::vector<Setting> later = {};  // host automation of pad settings at block 8
};

constexpr int kPad = 5;
constexpr std::int32_t kBlock = 250;
constexpr float kVelocity = 0.8f;

// The model of a voice playing frames (count of them, at sampleRate) in
// the engine at 48 kHz and 120 BPM.
ref::Voice modelVoice(const Frames& frames, std::uint32_t count, double sampleRate) {
  ref::Voice voice;
  // The model reads the caller's buffer, so frames must outlive the returned voice.
  voice.data = frames.data();
  voice.frames = count;
  voice.sampleRateOfSample = sampleRate;
  voice.rate = 48000.0;
  voice.tempo = 120.0;
  // 48000 * 1.51 + 8 gives 72488 frames of delay line. It has to equal the engine's own capacity
  // at this rate, which the engine lifecycle test checks with the same formula at 44.1 kHz.
  voice.capacity = static_cast<std::int32_t>(48000.0 * 1.51) + 8;
  return voice;
}

// The master bus's model with the engine's master settings.
ref::Master modelMaster(EngineHarness& h) {
  float masterPlain[kNumMasterParams];
  // The values are read back through the harness instead of being taken from the case, so call
  // this after the master settings have been made.
  for (int m = 0; m < kNumMasterParams; ++m) masterPlain[m] = h.plain(kFirstMasterParam + static_cast<ParamId>(m));
  ref::Master master;
  master.prepare(48000.0);
  master.resolve(masterPlain);
  return master;
}

// Output sample i of a block whose first sample is `done`, against the
// model's; the first three mismatches are reported.
void expectModelSample(const Rendered& out, std::int32_t i, std::int32_t done, float expectL, float expectR,
                       std::int32_t& mismatches) {
  if (bitsOf(out.left[i]) == bitsOf(expectL) && bitsOf(out.right[i]) == bitsOf(expectR)) return;
  // The counter belongs to the caller and runs across blocks. It goes on counting after the third
  // report, so the final check shows the full number of differing samples.
  if (++mismatches <= 3) {
    ADD_FAILURE() << "sample " << done + i << ": engine (" << out.left[i] << ", " << out.right[i] << "), model ("
                  << expectL << ", " << expectR << ")";
  }
}

// Plays one note on one pad in a fresh engine and follows it with one model voice and one model
// master. A failed ASSERT leaves only this function, so the remaining cases still run.
void runVoiceCase(const VoiceCase& c) {
  SCOPED_TRACE(c.name);
  EngineHarness h;
  ASSERT_TRUE(h.prepared());
  Engine& e = h.engine();
  const Frames frames = noiseFrames(c.frames, c.amplitude, 7);
  ASSERT_NE(h.publish(kPad, frames, c.sampleRate), nullptr);
  for (const Setting& s : c.pad) h.setPad(kPad, s.k, s.plain);
  for (const Setting& s : c.master) h.setMaster(s.k, s.plain);

  float padPlain[kNumLockableParams];
  // Pad values are read back after the settings above, so that the model starts from what the
  // engine holds. The array is kept because later automation changes single entries of it.
  for (int k = 0; k < kNumLockableParams; ++k) padPlain[k] = h.plain(padParamId(kPad, k));
  ref::Voice voice = modelVoice(frames, c.frames, c.sampleRate);
  ref::Master master = modelMaster(h);

  direct::EventList events;
  // Pad 0 answers to note 36, so pad 5 is note 41. Offset 0 makes the engine's voice begin on the
  // same sample at which the model is started below.
  events.noteOn(0, 36 + kPad, kVelocity);
  // Quarter notes per sample: 120 / (48000 * 60) is 1/24000, so a block of 250 samples moves the
  // song position by about 0.0104.
  const double q = 120.0 / (48000.0 * 60.0);
  double x0 = c.transport ? 0.25 : 0.0;
  std::int32_t mismatches = 0;
  for (std::int32_t block = 0, done = 0; done < c.total; ++block, done += kBlock) {
    direct::ParameterChanges changes;
    if (block == 8 && !c.later.empty()) {
      for (const Setting& s : c.later) {
        const ParamId id = padParamId(kPad, s.k);
        changes.add(id, toNormalized(id, s.plain));
        // The model gets the value after the same trip through normalized form that the host
        // change makes. Using s.plain directly could differ in the last bits and fail the
        // comparison.
        padPlain[s.k] = toPlain(id, toNormalized(id, s.plain));
      }
      // Only the settings are resolved again. Calling start here would restart the sample and lose
      // the delay time glide under test.
      voice.resolve(padPlain);
    }
    const Transport transport = playingContext(120.0, x0);
    // The note goes in with the first block only, as sending it again would retrigger the pad.
    // Without a transport the engine gets a null pointer and runs freely.
    const Rendered out = h.render(kBlock, block == 0 ? &events : nullptr, &changes, c.transport ? &transport : nullptr);
    for (std::int32_t i = 0; i < kBlock; ++i) {
      // The model's position is derived from the absolute sample number, while the engine is told
      // only the position at the start of each block.
      const double x = ref::timelinePosition(c.transport ? 0.25 : 0.0, 120.0, 48000.0, done + i);
      if (block == 0 && i == 0) voice.start(padPlain, kVelocity);
      float l = 0.0f, r = 0.0f, send = 0.0f;
      if (voice.active) voice.render(x, l, r, send);
      float expectL, expectR;
      // The master runs for silent samples too, since its delay and reverb still sound after the
      // voice has ended and its state must keep step with the engine's.
      master.process(l, r, send, x, expectL, expectR);
      expectModelSample(out, i, done, expectL, expectR, mismatches);
    }
    x0 = x0 + kBlock * q;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(h.voice(kPad).active, voice.active);
  // A finished voice must have dropped its sample and given back its reference, leaving a count of
  // 1 for the slot itself.
  if (!voice.active) {
    EXPECT_EQ(h.voice(kPad).sample, nullptr);
    EXPECT_EQ(e.sampleSlots[kPad].load()->refCount.load(), 1);
  }
}

TEST(VoiceReference, EachStageMatchesTheModel) {
  const std::vector<VoiceCase> cases = {
      {"defaults", {}},
      {"lowpass 500 Hz", {{kPadLowpass, 500.0f}}},
      {"drive", {{kPadDistortion, 0.6f}}},
      {"bit crush 5", {{kPadBitCrush, 5.0f}}},
      {"rate reduce 4", {{kPadRateReduce, 4.0f}}},
      {"ring modulator", {{kPadRingMix, 0.7f}, {kPadRingFreq, 440.0f}}},
      {"gator 1/16 on the host's song position", {{kPadGatorDepth, 0.9f}, {kPadGatorRate, 4.0f}}, {}, 0.5f,
       20000, 48000.0, 20000, true},
      {"gator 1/128 free running", {{kPadGatorDepth, 0.5f}, {kPadGatorRate, 7.0f}}},
      {"width 0", {{kPadStereoWidth, 0.0f}}},
      {"width 2", {{kPadStereoWidth, 2.0f}}},
      {"pan hard left", {{kPadPan, -1.0f}}},
      {"pan 0.35", {{kPadPan, 0.35f}}},
      {"autopan", {{kPadAutopan, 7.5f}, {kPadPan, 0.3f}}, {}, 0.5f, 20000, 48000.0, 20000},
      {"delay with feedback", {{kPadDelayMix, 0.6f}, {kPadFeedback, 0.7f}, {kPadDelayTime, 30.0f}}, {}, 0.5f, 3000,
       48000.0, 40000},
      {"cross echoes only", {{kPadEchoCross, 0.85f}, {kPadDelayTime, 25.0f}}, {}, 0.5f, 3000, 48000.0, 12000},
      {"feedback clamp", {{kPadVolume, 1.5f}, {kPadDelayMix, 0.85f}, {kPadFeedback, 0.88f}, {kPadDelayTime, 20.0f},
        {kPadEchoCross, 0.4f}}, {}, 40.0f, 3000, 48000.0, 12000},
      {"delay time glide", {{kPadDelayMix, 0.5f}, {kPadFeedback, 0.5f}, {kPadDelayTime, 21.0f}}, {}, 0.5f, 8000,
       48000.0, 12000, false, {{kPadDelayTime, 40.0f}}},
      {"reverb send", {{kPadReverbSend, 1.0f}}},
      {"pitch +7", {{kPadPitch, 7.0f}}},
      {"speed 0.37 (interpolated)", {{kPadSpeed, 0.37f}}, {}, 0.5f, 1500, 48000.0, 6000},
      {"44.1 kHz sample", {}, {}, 0.5f, 3000, 44100.0},
      {"reversed", {{kPadReverse, 1.0f}, {kPadSpeed, 1.3f}}},
      {"stutter 1/64", {{kPadStutter, 5.0f}}, {}, 0.5f, 5000, 48000.0, 7000},
      {"stutter reversed", {{kPadStutter, 4.0f}, {kPadReverse, 1.0f}}, {}, 0.5f, 5000, 48000.0, 7000},
      {"slow attack", {{kPadAttack, 40.0f}}},
      {"everything engaged",
       {{kPadDistortion, 0.4f}, {kPadBitCrush, 9.0f}, {kPadRateReduce, 3.0f}, {kPadRingMix, 0.5f},
        {kPadGatorDepth, 0.7f}, {kPadGatorRate, 5.0f}, {kPadAutopan, 3.0f}, {kPadStereoWidth, 1.6f},
        {kPadDelayMix, 0.5f}, {kPadFeedback, 0.6f}, {kPadEchoCross, 0.5f}, {kPadDelayTime, 35.0f},
        {kPadReverbSend, 0.4f}, {kPadLowpass, 5000.0f}, {kPadPitch, -3.0f}},
       {{kMasterSaturation, 0.5f}, {kMasterBitCrush, 10.0f}, {kMasterCompressor, 0.8f}, {kMasterDelayMix, 0.5f},
        {kMasterFeedback, 0.6f}, {kMasterDelayTime, 40.0f}, {kMasterReverb, 0.6f}, {kMasterGatorDepth, 0.5f},
        {kMasterWidth, 1.4f}, {kMasterOutput, 1.2f}, {kMasterLowpass, 9000.0f}, {kMasterHighpass, 80.0f}},
       2.0f, 3000, 48000.0, 20000, true},
  };
  for (const VoiceCase& c : cases) runVoiceCase(c);
}

// Four voices that render side by side (their lowpasses share registers),
// each with its own filter, delay and sample length, so that their spans end
// at different frames and their filters decay through the flush threshold
// while the echoes run: the sums are those of the model's voices in voice
// order, bit for bit, on every voice path this machine can run.
void runVoicesSideBySide() {
  struct PadCase {
    int pad;
    std::uint32_t frames;
    std::vector<Setting> settings;
  };
  // In blocks of 250 samples the lengths are 8, 10.8, 5.2 and 12.4, so three of them are not whole
  // blocks. Pad 3 leaves its lowpass at the default, unlike its neighbours.
  const PadCase pads[] = {
      {1, 2000, {{kPadLowpass, 300.0f}, {kPadDelayMix, 0.5f}, {kPadFeedback, 0.6f}, {kPadDelayTime, 30.0f}}},
      {2, 2700, {{kPadLowpass, 2000.0f}, {kPadDelayMix, 0.4f}, {kPadDelayTime, 22.0f}, {kPadPan, -0.4f}}},
      {3, 1300, {{kPadDelayMix, 0.6f}, {kPadEchoCross, 0.5f}, {kPadDelayTime, 41.0f}}},
      {4, 3100, {{kPadLowpass, 800.0f}, {kPadStereoWidth, 1.7f}, {kPadDelayMix, 0.3f}, {kPadDelayTime, 27.0f}}},
  };
  EngineHarness h;
  ASSERT_TRUE(h.prepared());
  std::vector<Frames> samples;
  for (const PadCase& c : pads) {
    // The seed depends on the pad, 12 to 15 here, so each voice plays different noise and mixed-up
    // voices would show in the sums.
    samples.push_back(noiseFrames(c.frames, 0.5f, 11 + static_cast<std::uint32_t>(c.pad)));
    ASSERT_NE(h.publish(c.pad, samples.back(), 48000.0), nullptr);
    for (const Setting& s : c.settings) h.setPad(c.pad, s.k, s.plain);
  }
  ref::Master master = modelMaster(h);
  ref::Voice voices[4];
  direct::EventList events;
  for (int v = 0; v < 4; ++v) {
    ref::Voice& voice = voices[v];
    // The pointer into the sample data is taken only now, when samples has stopped growing.
    voice = modelVoice(samples[static_cast<std::size_t>(v)], pads[v].frames, 48000.0);
    float plain[kNumLockableParams];
    for (int k = 0; k < kNumLockableParams; ++k) plain[k] = h.plain(padParamId(pads[v].pad, k));
    // The model voices can start ahead of the loop because nothing is rendered in between. The
    // matching notes are all at offset 0 of the first block.
    voice.start(plain, kVelocity);
    events.noteOn(0, 36 + pads[v].pad, kVelocity);
  }
  std::int32_t mismatches = 0;
  constexpr std::int32_t kTotal = 24000;
  for (std::int32_t block = 0, done = 0; done < kTotal; ++block, done += kBlock) {
    const Rendered out = h.render(kBlock, block == 0 ? &events : nullptr, nullptr, nullptr);
    for (std::int32_t i = 0; i < kBlock; ++i) {
      const double x = ref::timelinePosition(0.0, 120.0, 48000.0, done + i);
      float l = 0.0f, r = 0.0f, send = 0.0f;
      // The order of this loop matters: float addition is not associative, so adding the same
      // voices in another order can change the last bits.
      for (ref::Voice& voice : voices) {
        if (voice.active) voice.render(x, l, r, send);
      }
      float expectL, expectR;
      master.process(l, r, send, x, expectL, expectR);
      expectModelSample(out, i, done, expectL, expectR, mismatches);
    }
    // The filters' memories too: below the output's resolution a value the
    // flush missed would not show in the sums.
    for (int v = 0; v < 4; ++v) {
      const Voice& engineVoice = h.voice(pads[v].pad);
      // Memories are compared only while both sides play. A disagreement about whether a voice is
      // still active is caught after the loop.
      if (!engineVoice.active || !voices[v].active) continue;
      for (int c = 0; c < 2; ++c) {
        // The count rises only when the bits differ, because && stops before the increment
        // otherwise. It shares the limit of three reports with the output samples.
        if (bitsOf(engineVoice.filterState[c]) != bitsOf(voices[v].lp[c]) && ++mismatches <= 3) {
          ADD_FAILURE() << "pad " << pads[v].pad << " filter state after sample " << done + kBlock;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(h.voice(pads[v].pad).active, voices[v].active) << "pad " << pads[v].pad;
}

TEST(VoiceReference, VoicesSideBySideMatchTheModel) {
  // The chosen path is global state, so it is remembered here and restored at the end. A failed
  // ASSERT in the helper returns only from the helper, so the restore is still reached.
  const VoicePath chosen = activeVoicePath();
  for (int p = 0; p < kNumVoicePaths; ++p) {
    const auto path = static_cast<VoicePath>(p);
    // A path that cannot be selected on this machine is skipped, not failed.
    if (!selectVoicePath(path)) continue;
    SCOPED_TRACE(voicePathName(path));
    runVoicesSideBySide();
  }
  selectVoicePath(chosen);
}

// The master bus alone, fed with sums that exercise every stage: noise,
// loud bursts and an impulse, with the engine's state as the only memory.
struct MasterCase {
  const char* name;
  std::vector<Setting> settings;
  // Scales the noise and the impulse: at 6 the noise amplitude 0.3 becomes 1.8 and the impulse 3
  // becomes 18.
  float loudness = 1.0f;
};

void runMasterCase(const MasterCase& c) {
  SCOPED_TRACE(c.name);
  EngineHarness h;
  ASSERT_TRUE(h.prepared());
  Engine& e = h.engine();
  float plain[kNumMasterParams];
  for (int m = 0; m < kNumMasterParams; ++m) plain[m] = kMasterParamDescriptors[m].defaultValue;
  for (const Setting& s : c.settings) plain[s.k] = s.plain;
  // Plain values are written straight into the engine, with no normalized form in between, so both
  // sides hold identical floats. This must precede computeMasterCoefficients, which works from the
  // engine.
  for (int m = 0; m < kNumMasterParams; ++m) e.masterValues[m] = plain[m];
  ref::Master master;
  master.prepare(48000.0);
  master.resolve(plain);

  MasterCoefficients coefficients{};
  computeMasterCoefficients(e, coefficients);
  const Frames noise = noiseFrames(20000, 0.3f * c.loudness, 3);
  const double q = 120.0 / (48000.0 * 60.0);
  std::int32_t mismatches = 0;
  for (std::int32_t i = 0; i < 20000; ++i) {
    float l = noise[2 * i];
    float r = noise[2 * i + 1];
    // Four bursts, starting at frames 0, 5000, 10000 and 15000. The channels get different gains,
    // so a swap of left and right would show.
    if (i % 5000 < 800) {  // bursts well above the compressor's threshold
      l *= 6.0f;
      r *= 4.0f;
    }
    // Frame 9000 lies between bursts, as 9000 % 5000 is 4000, and only the left channel is
    // replaced.
    if (i == 9000) l = 3.0f * c.loudness;
    // The send is taken after the burst gain, on one frame in seven, so it differs from the main
    // signal.
    const float send = i % 7 == 0 ? r : 0.0f;
    const double x = i * q;
    float outL, outR, expectL, expectR;
    renderMasterFrame(e, coefficients, l, r, send, x, outL, outR);
    master.process(l, r, send, x, expectL, expectR);
    if (bitsOf(outL) != bitsOf(expectL) || bitsOf(outR) != bitsOf(expectR)) {
      if (++mismatches <= 3) {
        ADD_FAILURE() << "sample " << i << ": engine (" << outL << ", " << outR << "), model (" << expectL << ", "
                      << expectR << ")";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(MasterReference, EachStageMatchesTheModel) {
  const std::vector<MasterCase> cases = {
      {"defaults", {}},
      {"lowpass 800 Hz, highpass 300 Hz", {{kMasterLowpass, 800.0f}, {kMasterHighpass, 300.0f}}},
      {"lowpass below its floor", {{kMasterLowpass, 10.0f}}},
      {"saturation", {{kMasterSaturation, 0.7f}}},
      {"bit crush 6", {{kMasterBitCrush, 6.0f}}},
      {"gator", {{kMasterGatorDepth, 1.0f}}},
      {"compressor", {{kMasterCompressor, 1.0f}}},
      {"half compressor", {{kMasterCompressor, 0.5f}}},
      {"ping-pong delay", {{kMasterDelayMix, 0.8f}, {kMasterFeedback, 0.88f}, {kMasterDelayTime, 30.0f}}, 6.0f},
      {"delay glide from 375 ms", {{kMasterDelayMix, 0.5f}, {kMasterDelayTime, 370.0f}}},
      {"reverb", {{kMasterReverb, 1.0f}}},
      {"no reverb", {{kMasterReverb, 0.0f}}},
      {"width 0", {{kMasterWidth, 0.0f}}},
      {"width 2", {{kMasterWidth, 2.0f}}},
      {"loud output into the limiter", {{kMasterOutput, 1.5f}}, 3.0f},
      {"everything",
       {{kMasterSaturation, 0.3f}, {kMasterBitCrush, 12.0f}, {kMasterGatorDepth, 0.6f}, {kMasterCompressor, 0.9f},
        {kMasterDelayMix, 0.6f}, {kMasterFeedback, 0.7f}, {kMasterDelayTime, 50.0f}, {kMasterReverb, 0.7f},
        {kMasterWidth, 1.5f}, {kMasterOutput, 1.3f}, {kMasterLowpass, 6000.0f}, {kMasterHighpass, 120.0f}},
       2.0f},
  };
  // Each case builds its own engine and model, so no delay or reverb tail carries over into the
  // next one.
  for (const MasterCase& c : cases) runMasterCase(c);
}

}  // namespace
}  // namespace quor::test
