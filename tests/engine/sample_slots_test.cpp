// Sample records within their limits, and the slot hand-off: retired
// samples are freed only when no voice plays them and no reader is active.
// The sanitizer build's leak check holds every path to freeing what it made.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "engine/voice.h"
#include "samples/sample.h"

namespace quor {
namespace {

TEST(SampleRecords, LimitsOfCreateSample) {
  const struct {
    std::uint32_t frames;
    double rate;
    bool accepted;
  } cases[] = {
      {1, 48000.0, false},        {11520001, 48000.0, false}, {2, 7999.0, false},
      {2, 192001.0, false},       {2, NAN, false},            {2, 8000.0, true},
      {11520000, 192000.0, true},
  };
  for (const auto& c : cases) {
    Sample* sample = createSample(c.frames, c.rate);
    EXPECT_EQ(sample != nullptr, c.accepted) << c.frames << " frames at " << c.rate;
    if (!sample) continue;
    EXPECT_EQ(sample->refCount.load(), 1);
    EXPECT_EQ(sample->frameCount, c.frames);
    EXPECT_EQ(sample->sampleRate, c.rate);
    EXPECT_EQ(sample->name[0], '\0');
    EXPECT_EQ(sample->frames[0], 0.0f);
    EXPECT_EQ(sample->frames[2 * c.frames - 1], 0.0f);
    freeSample(sample);
  }
}

class SampleSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    initEngine(*engine);
    ASSERT_TRUE(prepareEngine(*engine, 48000.0));
  }
  void TearDown() override { destroyEngine(*engine); }

  Sample* make() {
    Sample* sample = createSample(480, 48000.0);
    EXPECT_NE(sample, nullptr);
    return sample;
  }
  int retiredCount() const {
    int n = 0;
    for (Sample* s = engine->retiredSamples; s; s = s->next) ++n;
    return n;
  }

  std::unique_ptr<Engine> engine;
};

TEST_F(SampleSlotsTest, EmptyingASlotFreesItsSampleAtOnce) {
  publishSample(*engine, 4, make());
  publishSample(*engine, 4, nullptr);
  EXPECT_EQ(engine->sampleSlots[4].load(), nullptr);
  EXPECT_EQ(engine->retiredSamples, nullptr);
}

TEST_F(SampleSlotsTest, APadOutOfRangeFreesTheGivenSample) {
  Sample* kept = make();
  publishSample(*engine, 0, kept);
  publishSample(*engine, kNumPads, make());
  publishSample(*engine, -1, make());
  EXPECT_EQ(engine->sampleSlots[0].load(), kept);
  EXPECT_EQ(engine->retiredSamples, nullptr);
}

TEST_F(SampleSlotsTest, ActiveReadersAndPlayingVoicesKeepRetiredSamples) {
  Sample* first = make();
  publishSample(*engine, 0, first);
  engine->audioInUse.fetch_add(1);  // a block or a paint in progress
  publishSample(*engine, 0, make());
  EXPECT_EQ(retiredCount(), 1);
  reclaimRetiredSamples(*engine);
  EXPECT_EQ(retiredCount(), 1);
  engine->audioInUse.fetch_sub(1);
  reclaimRetiredSamples(*engine);
  EXPECT_EQ(retiredCount(), 0);

  // So does a block that had begun before the sample was retired, until it
  // ends; blocks that begin later cannot see it.
  engine->blocksStarted.fetch_add(1);  // block 1 begins and may load the slot
  publishSample(*engine, 0, make());
  engine->blocksStarted.fetch_add(1);  // block 2 begins: it sees the new sample only
  reclaimRetiredSamples(*engine);
  EXPECT_EQ(retiredCount(), 1);
  engine->blocksFinished.store(1);
  reclaimRetiredSamples(*engine);
  EXPECT_EQ(retiredCount(), 0);
  engine->blocksFinished.store(2);

  // A voice still playing a replaced sample keeps it alive through any walk.
  resolveBlockSettings(*engine);
  triggerPad(*engine, 0, 1.0f, false, -1, -1, 0);
  Sample* played = engine->sampleSlots[0].load();
  EXPECT_EQ(played->refCount.load(), 2);
  publishSample(*engine, 0, make());
  publishSample(*engine, 1, make());
  for (int i = 0; i < 3; ++i) reclaimRetiredSamples(*engine);
  ASSERT_EQ(retiredCount(), 1);
  EXPECT_EQ(engine->retiredSamples, played);
  EXPECT_EQ(played->refCount.load(), 1);
  resetEngine(*engine);  // the voice lets go
  reclaimRetiredSamples(*engine);
  EXPECT_EQ(retiredCount(), 0);
}

TEST_F(SampleSlotsTest, TheWalkFreesOnlyUnusedSamplesAnywhereInTheList) {
  resolveBlockSettings(*engine);
  for (int pad = 0; pad < 3; ++pad) {
    publishSample(*engine, pad, make());
    triggerPad(*engine, pad, 1.0f, false, -1, -1, 0);
  }
  engine->audioInUse.fetch_add(1);
  for (int pad = 0; pad < 3; ++pad) publishSample(*engine, pad, nullptr);
  engine->audioInUse.fetch_sub(1);
  ASSERT_EQ(retiredCount(), 3);
  // Free the middle one of the list (pad 1) and the head (pad 2), keep pad 0's.
  engine->voices[1 * kVoicesPerPad].sample->refCount.fetch_sub(1);
  engine->voices[1 * kVoicesPerPad].sample = nullptr;
  engine->voices[1 * kVoicesPerPad].active = false;
  engine->voices[2 * kVoicesPerPad].sample->refCount.fetch_sub(1);
  engine->voices[2 * kVoicesPerPad].sample = nullptr;
  engine->voices[2 * kVoicesPerPad].active = false;
  reclaimRetiredSamples(*engine);
  ASSERT_EQ(retiredCount(), 1);
  EXPECT_EQ(engine->retiredSamples, engine->voices[0].sample);
  // destroyEngine (TearDown) frees the rest.
}

}  // namespace
}  // namespace quor
