// What a block's parameter changes and events do in the engine, including
// the odd ones: unknown ids, values beyond [0, 1] or beyond a float, event
// sources that fail, counts out of range, offsets out of order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "direct/stereo_block.h"
#include "engine/block.h"
#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "params/params.h"
#include "samples/sample.h"

namespace quor {
namespace {

class BlockInputsTest : public ::testing::Test {
 protected:
  void SetUp() override { engine = newEngine(); }

  float param(ParamId id) const { return loadParam(*engine, id); }

  EnginePtr engine;
};

TEST_F(BlockInputsTest, ParameterChangesAreCheckedAndClamped) {
  const float before5 = param(5), before7 = param(7);
  const ParamChange changes[] = {
      {3, 7, 0.75},
      {511, 0, 0.9},     // no such parameter
      {461, 0, 0.5},
      {7, 0, 1e39},      // finite as a double, not as a float
      {5, 0, std::nan("")},
      {8, 0, -0.25},
      {9, 0, 1.5},
      {0xFFFFFFFFu, 0, 0.3},
      {3, 0, 0.25},      // a later change of the same parameter wins
  };
  applyParameterChanges(*engine, changes, static_cast<std::int32_t>(std::size(changes)));
  EXPECT_EQ(param(3), 0.25f);
  EXPECT_EQ(param(461), 0.5f);
  EXPECT_EQ(param(5), before5);
  EXPECT_EQ(param(7), before7);
  EXPECT_EQ(param(8), 0.0f);
  EXPECT_EQ(param(9), 1.0f);

  const float before3 = param(3);
  applyParameterChanges(*engine, changes, -2);
  applyParameterChanges(*engine, nullptr, 4);
  EXPECT_EQ(param(3), before3);
}

TEST_F(BlockInputsTest, ParameterChangesApplyEvenWhenTheBlockCannotBeWritten) {
  direct::ParameterChanges changes;
  changes.add(12, 0.125);
  direct::StereoBlock block(0);
  block.setChanges(&changes);
  renderBlock(*engine, block.block());
  EXPECT_EQ(param(12), 0.125f);
}

// Whatever word was stored, the next block's settings hold its plain value:
// every word of every pad, the master bus, the choke groups, the round
// robins and the swing, over two rounds of new values.
TEST_F(BlockInputsTest, EveryStoredWordReachesTheNextBlocksSettings) {
  resolveBlockSettings(*engine);
  for (const float base : {0.3f, 0.8f}) {
    for (int id = 0; id < kNumParams; ++id) {
      storeParam(*engine, static_cast<ParamId>(id), base + 0.0007f * static_cast<float>(id % 97));
    }
    resolveBlockSettings(*engine);
    for (int id = 0; id < kNumParams; ++id) {
      const auto pid = static_cast<ParamId>(id);
      const float plain = toPlain(pid, param(pid));
      if (pid < kFirstMasterParam) {
        EXPECT_EQ(engine->padValues[id / kParamsPerPad][id % kParamsPerPad], plain) << id;
      } else if (pid < kFirstMasterParam + kNumMasterParams) {
        EXPECT_EQ(engine->masterValues[pid - kFirstMasterParam], plain) << id;
      } else if (isPadChokeParam(pid)) {
        EXPECT_EQ(engine->padChokeGroup[pid - kFirstPadChokeParam], static_cast<std::int32_t>(plain)) << id;
      } else if (isPadRoundRobinParam(pid)) {
        EXPECT_EQ(engine->padRoundRobinRandom[pid - kFirstPadRoundRobinParam], plain > 0.5f) << id;
      } else if (pid == kParamSwing) {
        EXPECT_EQ(engine->swing, plain);
      }
    }
  }
}

// An event source whose fetches fail from a given index on. Every event is
// a note-on of pad 1.
class ScriptedEvents final : public EventSource {
 public:
  bool event(std::int32_t index, BlockEvent& out) override {
    ++fetches;
    asked.push_back(index);
    if (index >= failFrom) return false;
    out = BlockEvent{offset, BlockEventKind::kNoteOn, 37, 1.0f, -1, 0};
    return true;
  }

  std::int32_t failFrom = 0x7FFFFFFF;
  std::int32_t offset = 0;
  int fetches = 0;
  std::vector<std::int32_t> asked;
};

class BlockEventsTest : public BlockInputsTest {
 protected:
  void SetUp() override {
    BlockInputsTest::SetUp();
    ASSERT_TRUE(prepareEngine(*engine, 48000.0));
    Sample* sample = createSample(4800, 48000.0);
    ASSERT_NE(sample, nullptr);
    publishSample(*engine, 1, sample);
  }
  void render(EventSource* events, std::int32_t count, std::int32_t samples = 32) {
    direct::StereoBlock block(samples);
    Block b = block.block();
    b.events = events;
    b.numEvents = count;
    renderBlock(*engine, b);
  }
  void render(direct::EventList& events, std::int32_t samples = 32) { render(&events, events.count(), samples); }
};

TEST_F(BlockEventsTest, AFailedFetchEndsTheEventsOfTheBlock) {
  ScriptedEvents events;
  events.failFrom = 3;
  render(&events, 10);
  EXPECT_EQ(engine->voiceSerial, 3u);
  EXPECT_EQ(events.fetches, 4);  // no fetch after the failing one
  EXPECT_EQ(events.asked, (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST_F(BlockEventsTest, EventCountsAreBounded) {
  ScriptedEvents negative;
  render(&negative, -1);
  EXPECT_EQ(negative.fetches, 0);
  EXPECT_EQ(engine->voiceSerial, 0u);

  ScriptedEvents many;
  render(&many, 70000, 1);
  EXPECT_EQ(engine->voiceSerial, 65536u);
  EXPECT_EQ(many.fetches, 65536);

  render(nullptr, 5);  // a count without a source: no events
  EXPECT_EQ(engine->voiceSerial, 65536u);
}

TEST_F(BlockEventsTest, NegativeOffsetsActAtTheFirstSampleAndListOrderHolds) {
  ScriptedEvents early;
  early.offset = -40;
  render(&early, 2, 1);
  EXPECT_EQ(engine->voiceSerial, 2u);

  // An event beyond the block holds back everything listed after it, and so
  // does an event the engine does not play.
  direct::EventList events;
  events.noteOn(32, 37, 1.0f);
  events.noteOn(-5, 37, 1.0f);
  render(events, 32);
  EXPECT_EQ(engine->voiceSerial, 2u);
  events.clear();
  events.other(40);
  events.noteOn(0, 37, 1.0f);
  render(events, 32);
  EXPECT_EQ(engine->voiceSerial, 2u);
  events.clear();
  events.other(0);
  events.noteOn(0, 37, 1.0f);
  render(events, 32);
  EXPECT_EQ(engine->voiceSerial, 3u);
}

TEST_F(BlockEventsTest, NoteOffsAndSilentNoteOnsReleaseGateVoices) {
  storeParam(*engine, padParamId(1, kPadNoteMode), 1.0f);
  direct::EventList events;
  events.noteOn(0, 37, 1.0f, 11, 2);
  events.noteOn(0, 37, 1.0f, 12, 2);
  events.noteOn(0, 37, 1.0f, 13, 3);
  events.noteOn(1, 37, 0.0f, 11, 2);  // velocity 0: a note-off for note 11
  events.other(1);                    // (what a note-off of another bus becomes)
  render(events);
  const Voice* voices = &engine->voices[1 * kVoicesPerPad];
  EXPECT_TRUE(voices[0].releasing);
  EXPECT_FALSE(voices[1].releasing);
  EXPECT_FALSE(voices[2].releasing);
  events.clear();
  events.noteOff(0, 37, -1, 3);  // no note id: every voice of the channel
  render(events);
  EXPECT_FALSE(voices[1].releasing);
  EXPECT_TRUE(voices[2].releasing);
}

}  // namespace
}  // namespace quor
