// The slot hand-off under real concurrency: an audio thread renders without
// pause, retriggering every pad, while this (user-interface) thread replaces
// all sixteen samples over and over and reclaims. Run under ThreadSanitizer
// and AddressSanitizer; in the end every replaced sample must be freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "direct/memory_byte_stream.h"
#include "direct/stereo_block.h"
#include "engine/block.h"
#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "heap/heap_counter.h"
#include "kit/state_stream.h"
#include "params/params.h"
#include "samples/sample.h"

namespace quor {
namespace {

Sample* makeSample(std::uint32_t frames, float value) {
  Sample* sample = createSample(frames, 48000.0);
  if (!sample) return nullptr;
  for (std::uint32_t i = 0; i < 2 * frames; ++i) sample->frames[i] = value;
  return sample;
}

// The audio thread of a stress test: renders blocks of `samples` frames,
// each with the same events (none when events is null), until stopped;
// paced leaves the gap between blocks that a host leaves. Starts rendering
// before the constructor returns.
class AudioThread {
 public:
  AudioThread(Engine& e, std::int32_t samples, direct::EventList* events, bool paced)
      : thread_([this, &e, samples, events, paced] {
          direct::StereoBlock block(samples);
          if (events) block.setEvents(events);
          while (!stop_.load()) {
            renderBlock(e, block.block());
            blocks_.fetch_add(1);
            if (paced) std::this_thread::yield();
          }
        }) {
    while (blocks_.load() == 0) std::this_thread::yield();
  }
  ~AudioThread() { stop(); }
  std::int64_t blocks() const { return blocks_.load(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> blocks_{0};
  std::thread thread_;
};

TEST(SlotsStress, ReplacingAllSamplesWhileRenderingFreesEverything) {
  EnginePtr engine = newEngine();
  Engine& e = *engine;
  ASSERT_TRUE(prepareEngine(e, 48000.0));
  for (int p = 0; p < kNumPads; ++p) {
    // Half the pads keep their voices (and references) alive through delay tails.
    if (p % 2 == 0) storeParam(e, padParamId(p, kPadDelayMix), 0.5f);
    Sample* sample = makeSample(200, 0.1f);
    ASSERT_NE(sample, nullptr);
    publishSample(e, p, sample);
  }
  direct::EventList events;
  for (int p = 0; p < kNumPads; ++p) events.noteOn(p * 3, 36 + p, 0.8f);
  const std::int64_t liveBefore = test::liveNewBlocks();
  AudioThread audio(e, 64, &events, true);  // a host leaves gaps between blocks

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  bool created = true;
  // Rounds go on until the audio thread has rendered enough blocks too: the
  // replacements are much quicker than the first blocks, which touch fresh
  // delay-line pages.
  while ((rounds < 4000 || audio.blocks() < 100) && std::chrono::steady_clock::now() < deadline) {
    for (int p = 0; p < kNumPads; ++p) {
      Sample* sample = makeSample(2 + static_cast<std::uint32_t>((rounds * 37 + p * 11) % 300), 0.05f * static_cast<float>(p + 1));
      created = created && sample != nullptr;
      publishSample(e, p, sample);
    }
    storeParam(e, padParamId(rounds % kNumPads, kPadVolume), static_cast<float>(rounds % 10) * 0.1f);
    if (rounds % 4 == 0) reclaimRetiredSamples(e);
    ++rounds;
  }
  audio.stop();
  EXPECT_TRUE(created);
  EXPECT_GE(rounds, 50);
  EXPECT_GT(audio.blocks(), 50);

  // Once no voice holds a reference, one reclaim frees every replaced sample.
  resetEngine(e);
  reclaimRetiredSamples(e);
  EXPECT_EQ(e.retiredSamples, nullptr);
  for (int p = 0; p < kNumPads; ++p) EXPECT_EQ(e.sampleSlots[p].load()->refCount.load(), 1);
  EXPECT_EQ(e.audioInUse.load(), 0);
  EXPECT_EQ(test::liveNewBlocks(), liveBefore);  // sixteen samples in, sixteen samples out
  destroyEngine(e);
}

// The same with layered pads: every round gives each pad a new record of
// three layers, one fresh sample and two taken over from the pad's last
// record or a neighbour's, so one sample sits in several records, in the
// retired list and in voices at once; round robin and choke groups run
// meanwhile. In the end every record and every sample is freed.
TEST(SlotsStress, LayeredRecordsSharingSamplesWhileRenderingFreeEverything) {
  EnginePtr engine = newEngine();
  Engine& e = *engine;
  ASSERT_TRUE(prepareEngine(e, 48000.0));
  for (int p = 0; p < kNumPads; ++p) {
    if (p % 2 == 0) storeParam(e, padParamId(p, kPadDelayMix), 0.5f);
    storeParam(e, padRoundRobinParamId(p), p % 3 == 0 ? 1.0f : 0.0f);
    storeParam(e, padChokeParamId(p), toNormalized(padChokeParamId(p), static_cast<float>(p % 4)));
    publishSample(e, p, makeSample(100, 0.1f));
  }
  direct::EventList events;
  for (int p = 0; p < kNumPads; ++p) events.noteOn(p * 3, 36 + p, 0.3f + 0.04f * static_cast<float>(p));
  const std::int64_t liveBefore = test::liveNewBlocks();
  AudioThread audio(e, 64, &events, true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  bool created = true;
  while ((rounds < 2000 || audio.blocks() < 100) && std::chrono::steady_clock::now() < deadline) {
    for (int p = 0; p < kNumPads; ++p) {
      Sample* fresh = makeSample(2 + static_cast<std::uint32_t>((rounds * 31 + p * 7) % 200), 0.03f * static_cast<float>(p + 1));
      const Sample* mine = e.sampleSlots[p].load();
      const Sample* theirs = e.sampleSlots[(p + 1) % kNumPads].load();
      const LayerSpec specs[3] = {{fresh, 1, 60},
                                  {const_cast<Sample*>(layerSample(*mine, layerCountOf(*mine) - 1)), 61, 127},
                                  {const_cast<Sample*>(layerSample(*theirs, 0)), 61, 127}};
      Sample* record = fresh ? createLayeredSample(specs, 3) : nullptr;
      created = created && record != nullptr;
      if (fresh) fresh->refCount.fetch_sub(1);  // the record holds it now
      if (record) publishSample(e, p, record);
    }
    if (rounds % 4 == 0) reclaimRetiredSamples(e);
    ++rounds;
  }
  audio.stop();
  EXPECT_TRUE(created);
  EXPECT_GT(audio.blocks(), 50);
  // Plain samples again everywhere: once no voice plays, everything else goes.
  for (int p = 0; p < kNumPads; ++p) publishSample(e, p, makeSample(100, 0.1f));
  resetEngine(e);
  reclaimRetiredSamples(e);
  EXPECT_EQ(e.retiredSamples, nullptr);
  EXPECT_EQ(test::liveNewBlocks(), liveBefore);
  destroyEngine(e);
}

// An audio thread that never pauses between blocks (an offline bounce) while
// the host restores states over and over: the samples each restore replaces
// come back as soon as the blocks that could hold them have ended, so the
// retired list stays short however busy the audio thread is.
TEST(SlotsStress, RetiredSamplesComeBackUnderUnpacedRenderingWithStateRestores) {
  EnginePtr source = newEngine();
  for (int p = 0; p < kNumPads; ++p) publishSample(*source, p, makeSample(64, 0.01f * static_cast<float>(p + 1)));
  direct::MemoryByteStream state;
  ASSERT_TRUE(writeState(*source, &state));

  EnginePtr engine = newEngine();
  Engine& e = *engine;
  ASSERT_TRUE(prepareEngine(e, 48000.0));
  direct::EventList events;
  for (int p = 0; p < kNumPads; ++p) events.noteOn(p, 36 + p, 0.8f);
  AudioThread audio(e, 32, &events, false);

  auto retiredCount = [&] {
    int retired = 0;
    for (Sample* s = e.retiredSamples; s; s = s->next) ++retired;
    return retired;
  };
  int mostRetired = 0;
  int restores = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (restores < 2000 && std::chrono::steady_clock::now() < deadline) {
    state.rewind();
    if (!readState(e, &state)) {
      ADD_FAILURE() << "the state was refused";
      break;
    }
    ++restores;
    mostRetired = std::max(mostRetired, retiredCount());
  }
  EXPECT_GE(restores, 20);
  // Each restore retired sixteen samples. With the audio thread still
  // rendering without a pause, a few more blocks later one reclaim gives
  // back all but what the last blocks' voices still play: memory does not
  // grow with the restores, however rarely the audio thread is between
  // blocks.
  const std::uint64_t finished = e.blocksFinished.load();
  while (e.blocksFinished.load() < finished + 8) std::this_thread::yield();
  reclaimRetiredSamples(e);
  EXPECT_LE(retiredCount(), 32) << restores << " restores, at most " << mostRetired << " retired at once";
  audio.stop();
  resetEngine(e);
  reclaimRetiredSamples(e);
  EXPECT_EQ(e.retiredSamples, nullptr);
}

// Parameter stores racing the blocks: this thread stores words of every
// chunk of the parameter list over and over while the audio thread renders
// without pause; once the stores stop and two more blocks have begun and
// ended, the engine's settings hold the last value of every word, so no
// store was lost between a block's look at the stored words and its loads.
TEST(ParamStress, StoresWhileRenderingAreNeverLost) {
  EnginePtr engine = newEngine();
  Engine& e = *engine;
  ASSERT_TRUE(prepareEngine(e, 48000.0));
  AudioThread audio(e, 32, nullptr, false);
  const ParamId words[] = {padParamId(0, kPadVolume),  padParamId(3, kPadLowpass), padParamId(9, kPadReverbSend),
                           padParamId(15, kPadRatchets), kFirstMasterParam + kMasterLowpass,
                           padChokeParamId(2),          padRoundRobinParamId(7),    kParamSwing};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int rounds = 0;
  while ((rounds < 20000 || audio.blocks() < 200) && std::chrono::steady_clock::now() < deadline) {
    for (std::size_t w = 0; w < std::size(words); ++w) {
      storeParam(e, words[w], static_cast<float>((rounds * 7 + static_cast<int>(w) * 13) % 101) / 100.0f);
    }
    ++rounds;
  }
  const std::uint64_t started = e.blocksStarted.load();
  while (e.blocksFinished.load() < started + 2) std::this_thread::yield();
  audio.stop();
  EXPECT_GT(audio.blocks(), 50);
  for (const ParamId id : words) {
    const float plain = toPlain(id, loadParam(e, id));
    if (id < kFirstMasterParam) {
      EXPECT_EQ(e.padValues[id / kParamsPerPad][id % kParamsPerPad], plain) << id;
    } else if (id < kFirstMasterParam + kNumMasterParams) {
      EXPECT_EQ(e.masterValues[id - kFirstMasterParam], plain) << id;
    } else if (isPadChokeParam(id)) {
      EXPECT_EQ(e.padChokeGroup[id - kFirstPadChokeParam], static_cast<std::int32_t>(plain)) << id;
    } else if (isPadRoundRobinParam(id)) {
      EXPECT_EQ(e.padRoundRobinRandom[id - kFirstPadRoundRobinParam], plain > 0.5f) << id;
    } else {
      EXPECT_EQ(e.swing, plain);
    }
  }
}

}  // namespace
}  // namespace quor
