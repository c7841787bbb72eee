// The order of work inside a block: auditions, events, panic, bounds.
#include <gtest/gtest.h>

#include <memory>

#include "direct/stereo_block.h"
#include "engine/block.h"
#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "samples/sample.h"

namespace quor {
namespace {

// Drives whole blocks through a prepared engine and reads its state directly afterwards. Each test
// raises requests or queues notes, calls render, then looks at voices, serials and counters. Every
// pad holds one second of constant signal, far longer than the blocks rendered here, so a voice
// that stops was stopped by the engine and not by the end of its sample.
class RenderFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    initEngine(*engine);
    ASSERT_TRUE(prepareEngine(*engine, 48000.0));
    for (int pad = 0; pad < kNumPads; ++pad) {
      Sample* sample = createSample(48000, 48000.0);
      ASSERT_NE(sample, nullptr);
      for (std::uint32_t i = 0; i < 2 * sample->frameCount; ++i) sample->frames[i] = 0.25f;
      // The engine owns the sample from here on, and destroyEngine in TearDown frees it.
      publishSample(*engine, pad, sample);
    }
  }
  void TearDown() override { destroyEngine(*engine); }

  void render(std::int32_t samples, direct::EventList* events = nullptr) {
    direct::StereoBlock block(samples);
    block.setEvents(events);
    renderBlock(*engine, block.block());
  }

  int activeVoices(int pad) const {
    int count = 0;
    // The voices of a pad lie next to each other, beginning at pad * kVoicesPerPad.
    for (int v = 0; v < kVoicesPerPad; ++v) count += engine->voices[pad * kVoicesPerPad + v].active ? 1 : 0;
    return count;
  }

  std::unique_ptr<Engine> engine;
};

TEST_F(RenderFrameTest, AuditionsAreCappedPerBlock) {
  for (int i = 0; i < 10; ++i) engine->auditionRequests[3].fetch_add(1);
  render(16);
  EXPECT_EQ(engine->voiceSerial, 8u);
  EXPECT_EQ(engine->auditionRequests[3].load(), 0);
  // Eight triggers leave four sounding voices, because later ones take over voices of the same
  // pad.
  EXPECT_EQ(activeVoices(3), 4);
  EXPECT_EQ(engine->padFlash[3].load(), 5);
  render(16);
  EXPECT_EQ(engine->voiceSerial, 8u);  // the other two were discarded
}

// Notes 36 to 51 cover pads 0 to 15, so 35 and 52 play nothing, and a block of 64 samples accepts
// offsets 0 to 63.
TEST_F(RenderFrameTest, NotesMapToPadsAndOffsets) {
  direct::EventList events;
  events.noteOn(10, 38, 0.8f);
  events.noteOn(10, 38, 0.8f);
  events.noteOn(4, 36, 0.5f);  // out of order: handled after the two above
  events.noteOn(0, 35, 1.0f);
  events.noteOn(0, 52, 1.0f);
  events.other(0);                       // an event the engine does not play (another bus)
  events.noteOn(64, 40, 1.0f);           // beyond the block
  render(64, &events);
  EXPECT_EQ(activeVoices(2), 2);
  EXPECT_EQ(activeVoices(0), 1);
  EXPECT_EQ(activeVoices(15), 0);
  EXPECT_EQ(activeVoices(4), 0);
  EXPECT_EQ(engine->voiceSerial, 3u);
  EXPECT_EQ(engine->voices[2 * kVoicesPerPad].serial, 1u);
  // Serials follow the order in the list, not the offsets: the two notes on pad 2 take 1 and 2, so
  // the note at offset 4 gets 3.
  EXPECT_EQ(engine->voices[0].serial, 3u);
  EXPECT_FLOAT_EQ(engine->voices[2 * kVoicesPerPad].velocity, 0.8f);
}

TEST_F(RenderFrameTest, PanicTakesEffectAtTheNextBlock) {
  engine->auditionRequests[0].fetch_add(1);
  render(8);
  ASSERT_EQ(activeVoices(0), 1);
  engine->panicRequest.store(1);
  render(8);
  EXPECT_EQ(activeVoices(0), 0);
  EXPECT_EQ(engine->panicRequest.load(), 0);
  EXPECT_EQ(engine->blocksStarted.load(), 2u);
  EXPECT_EQ(engine->blocksFinished.load(), 2u);
}

TEST_F(RenderFrameTest, ResetReleasesSampleReferences) {
  engine->auditionRequests[5].fetch_add(2);
  render(8);
  Sample* sample = engine->sampleSlots[5].load();
  // Two playing voices and the slot make three references. The reset returns the voices' two, and
  // the sample stays valid through the slot's own.
  EXPECT_EQ(sample->refCount.load(), 3);
  resetEngine(*engine);
  EXPECT_EQ(sample->refCount.load(), 1);
  EXPECT_EQ(engine->voices[5 * kVoicesPerPad].sample, nullptr);
}

TEST(EngineLifecycle, StartValuesAndPreparation) {
  auto engine = std::make_unique<Engine>();
  initEngine(*engine);
  EXPECT_FALSE(engine->prepared);
  EXPECT_EQ(engine->sampleRate, 48000.0);
  EXPECT_EQ(engine->tempo, 120.0);
  // 18000 samples are 375 ms at 48 kHz.
  EXPECT_EQ(engine->masterDelay.smoothedDelay, 18000.0f);
  EXPECT_EQ(engine->currentStep[7].load(), -1);
  EXPECT_EQ(engine->pattern.cells[3][9].chance.load(), -1.0f);
  EXPECT_EQ(engine->pattern.cells[3][9].lockValues[kPadVolume].load(), defaultNormalizedValue(kPadVolume));
  EXPECT_FALSE(prepareEngine(*engine, 7999.0));
  EXPECT_FALSE(prepareEngine(*engine, 1e301));
  EXPECT_FALSE(engine->prepared);
  ASSERT_TRUE(prepareEngine(*engine, 44100.0));
  // 44100 * 1.51 + 8 gives 66599 frames, shared by voice and master delays.
  const auto frames = static_cast<std::int32_t>(44100.0 * 1.51) + 8;
  EXPECT_EQ(engine->voices[63].delay.capacity, frames);
  EXPECT_EQ(engine->voices[63].pad, 15);
  EXPECT_EQ(engine->masterDelay.capacity, frames);
  // 0.0297 * 44100 is 1309.77, cut to 1309, plus 1 makes 1310. The last comb comes to 2086 in the
  // same way.
  EXPECT_EQ(engine->reverbCombs[0].length, static_cast<std::int32_t>(0.0297 * 44100.0) + 1);
  EXPECT_EQ(engine->reverbCombs[7].length, static_cast<std::int32_t>(0.0473 * 44100.0) + 1);
  // A refused rate keeps the engine as it was.
  EXPECT_FALSE(prepareEngine(*engine, 200000.0));
  EXPECT_TRUE(engine->prepared);
  EXPECT_EQ(engine->sampleRate, 44100.0);
  destroyEngine(*engine);
}

}  // namespace
}  // namespace quor
