// A voice rendered over long spans, as the block renderer's segments do,
// against the same voice rendered one sample at a time: the sums and every
// field of the voice's state must agree bit for bit, above all where the
// voice ends inside a span (its sample's end, a release, the stutter
// length, the silence of its echoes, ninety seconds of tail).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine_harness.h"

namespace quor::test {
namespace {

constexpr int kPad = 6;

struct Sums {
  std::vector<float> left, right, send;
};

// The pad's voices over `total` samples in spans of `span` samples (1 is
// sample by sample); `before` runs ahead of every sample that `at` names.
Sums renderInSpans(Engine& e, std::int32_t total, std::int32_t span, std::int32_t at = -1,
                   const std::function<void(Engine&)>& before = nullptr) {
  const double x0 = 0.37;
  Sums out;
  std::vector<float> mix(2 * static_cast<std::size_t>(span)), send(static_cast<std::size_t>(span));
  for (std::int32_t done = 0; done < total;) {
    std::int32_t n = total - done < span ? total - done : span;
    if (done < at && at < done + n) n = at - done;  // a span ends before the event
    if (done == at && before) before(e);
    std::fill(mix.begin(), mix.end(), 0.0f);
    std::fill(send.begin(), send.end(), 0.0f);
    for (int v = 0; v < kVoicesPerPad; ++v) {
      Voice& voice = e.voices[kPad * kVoicesPerPad + v];
      if (voice.active) renderVoiceSegment(e, voice, SegmentPosition{x0, e.tempo, e.sampleRate * 60.0, done}, n, mix.data(), send.data());
    }
    for (std::int32_t s = 0; s < n; ++s) {
      out.left.push_back(mix[2 * s]);
      out.right.push_back(mix[2 * s + 1]);
      out.send.push_back(send[s]);
    }
    done += n;
  }
  return out;
}

template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void expectSameVoice(const Voice& a, const Voice& b) {
  EXPECT_EQ(a.active, b.active);
  EXPECT_EQ(a.ended, b.ended);
  EXPECT_EQ(a.sample == nullptr, b.sample == nullptr);
  EXPECT_EQ(a.playedSamples, b.playedSamples);
  EXPECT_EQ(a.tailSamples, b.tailSamples);
  EXPECT_EQ(a.silentSamples, b.silentSamples);
  EXPECT_EQ(a.holdCountdown, b.holdCountdown);
  EXPECT_TRUE(sameBits(a.position, b.position));
  EXPECT_TRUE(sameBits(a.envelope, b.envelope));
  EXPECT_TRUE(sameBits(a.gatorGain, b.gatorGain));
  EXPECT_TRUE(sameBits(a.ringPhase, b.ringPhase));
  EXPECT_TRUE(sameBits(a.autopanPhase, b.autopanPhase));
  EXPECT_TRUE(sameBits(a.filterState, b.filterState));
  EXPECT_TRUE(sameBits(a.heldSample, b.heldSample));
  EXPECT_TRUE(sameBits(a.lastOutput, b.lastOutput));
  EXPECT_TRUE(sameBits(a.stealTail, b.stealTail));
  EXPECT_EQ(a.delay.writeIndex, b.delay.writeIndex);
  EXPECT_EQ(a.delay.filled, b.delay.filled);
  EXPECT_TRUE(sameBits(a.delay.smoothedDelay, b.delay.smoothedDelay));
  const std::size_t floats = 2 * static_cast<std::size_t>(a.delay.capacity);
  EXPECT_EQ(std::memcmp(a.delay.buffer, b.delay.buffer, floats * sizeof(float)), 0) << "delay line contents";
}

struct Setting {
  int k;
  float plain;
};

struct SpanCase {
  const char* name;
  double rate;
  Frames frames;
  std::vector<Setting> pad;
  std::int32_t total;
  int triggers = 1;  // hits at sample 0; more than four steal
  std::int32_t at = -1;  // a sample at which `change` runs, between spans
  std::function<void(Engine&)> change = nullptr;
  bool endsInside = true;  // the first voice has ended when the run is over
};

void runSpanCase(const SpanCase& c) {
  SCOPED_TRACE(c.name);
  EngineHarness bySample(c.rate);
  ASSERT_TRUE(bySample.prepared());
  Sums reference;
  for (std::int32_t span : {1, 7, 64, kSegmentSamples}) {
    SCOPED_TRACE(span);
    EngineHarness h(c.rate);
    EngineHarness& run = span == 1 ? bySample : h;
    ASSERT_NE(run.publish(kPad, c.frames, 44100.0), nullptr);
    for (const Setting& s : c.pad) run.setPad(kPad, s.k, s.plain);
    resolveBlockSettings(run.engine());
    for (int t = 0; t < c.triggers; ++t) triggerPad(run.engine(), kPad, 0.9f - 0.1f * static_cast<float>(t), false, -1, -1, 0);
    const Sums out = renderInSpans(run.engine(), c.total, span, c.at, c.change);
    if (span == 1) {
      reference = out;
      EXPECT_EQ(!run.voice(kPad).active, c.endsInside);
      continue;
    }
    std::int32_t mismatches = 0;
    for (std::int32_t i = 0; i < c.total; ++i) {
      const bool same = sameBits(out.left[i], reference.left[i]) && sameBits(out.right[i], reference.right[i]) &&
                        sameBits(out.send[i], reference.send[i]);
      if (!same && ++mismatches <= 3) ADD_FAILURE() << "sample " << i;
    }
    EXPECT_EQ(mismatches, 0);
    for (int v = 0; v < kVoicesPerPad; ++v) expectSameVoice(h.voice(kPad, v), bySample.voice(kPad, v));
  }
}

TEST(VoiceSpans, RenderLikeSampleBySampleWhereverTheVoiceEnds) {
  const auto release = [](Engine& e) {
    for (int v = 0; v < kVoicesPerPad; ++v) e.voices[kPad * kVoicesPerPad + v].releasing = true;
  };
  const auto echoesOff = [](Engine& e) {
    storeParam(e, padParamId(kPad, kPadDelayMix), 0.0f);
    resolveBlockSettings(e);
  };
  const auto steal = [](Engine& e) {
    triggerPad(e, kPad, 1.0f, false, -1, -1, 0);
    triggerPad(e, kPad, 0.7f, false, -1, -1, 0);
  };
  const auto longerDelay = [](Engine& e) {
    storeParam(e, padParamId(kPad, kPadDelayTime), 0.4f);
    storeParam(e, padParamId(kPad, kPadStereoWidth), 0.2f);
    resolveBlockSettings(e);
  };
  const std::vector<SpanCase> cases = {
      {"defaults: the voice ends with its sample", 48000.0, noiseFrames(1000, 0.5f, 3), {}, 1500},
      {"slow attack and the end fade", 48000.0, noiseFrames(3000, 0.5f, 4), {{kPadAttack, 30.0f}}, 4000},
      {"pitched down, interpolated", 48000.0, noiseFrames(900, 0.5f, 5), {{kPadPitch, -5.0f}, {kPadSpeed, 0.7f}}, 2000},
      {"reversed", 48000.0, noiseFrames(900, 0.5f, 6), {{kPadReverse, 1.0f}, {kPadSpeed, 1.7f}}, 1000},
      {"released to silence", 48000.0, noiseFrames(6000, 0.5f, 7), {{kPadRelease, 5.0f}}, 2000, 1, 333, release},
      {"stutter lasts as long as the sample", 48000.0, noiseFrames(5000, 0.5f, 8), {{kPadStutter, 5.0f}}, 6000},
      {"stolen voices over a ringing delay", 48000.0, noiseFrames(2000, 0.5f, 9),
       {{kPadDelayMix, 0.6f}, {kPadFeedback, 0.7f}, {kPadDelayTime, 20.0f}, {kPadEchoCross, 0.3f}}, 5000, 4, 777,
       steal, false},
      {"delay time glides mid-voice", 48000.0, noiseFrames(4000, 0.5f, 10),
       {{kPadDelayMix, 0.5f}, {kPadFeedback, 0.5f}, {kPadDelayTime, 21.0f}}, 6000, 1, 1111, longerDelay, false},
      {"echoes switched off after the end", 48000.0, noiseFrames(500, 0.5f, 11),
       {{kPadDelayMix, 0.5f}, {kPadDelayTime, 30.0f}}, 3000, 1, 2345, echoesOff},
      {"every stage", 48000.0, noiseFrames(3000, 0.9f, 12),
       {{kPadDistortion, 0.4f}, {kPadBitCrush, 9.0f}, {kPadRateReduce, 3.0f}, {kPadRingMix, 0.5f},
        {kPadRingFreq, 4000.0f}, {kPadGatorDepth, 0.7f}, {kPadGatorRate, 7.0f}, {kPadAutopan, 12.0f},
        {kPadPan, 0.7f}, {kPadStereoWidth, 1.6f}, {kPadDelayMix, 0.5f}, {kPadFeedback, 0.6f},
        {kPadEchoCross, 0.5f}, {kPadDelayTime, 25.0f}, {kPadReverbSend, 0.4f}, {kPadLowpass, 5000.0f}},
       8000, 4, 1500, steal, false},
      // At 8 kHz the line holds 12088 frames: the echoes die out within a
      // few hundred samples and the silence count then passes the capacity.
      {"the silence of the echoes", 8000.0, noiseFrames(400, 0.5f, 13),
       {{kPadDelayMix, 0.5f}, {kPadFeedback, 0.0f}, {kPadDelayTime, 100.0f}}, 14000},
      {"ninety seconds of tail", 8000.0, constantFrames(12000, 5.0f, 5.0f),
       {{kPadDelayMix, 0.5f}, {kPadFeedback, 0.88f}, {kPadDelayTime, 1500.0f}, {kPadVolume, 1.5f}}, 735000},
  };
  for (const SpanCase& c : cases) runSpanCase(c);
}

}  // namespace
}  // namespace quor::test
