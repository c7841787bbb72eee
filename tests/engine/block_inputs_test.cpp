// What a block takes from the host's parameter queues and event list when
// the host objects misbehave: null queues, failing fetches, odd counts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "host/process_objects.h"
#include "samples/sample.h"
#include "vst3/interfaces.h"

namespace quor {
namespace {

using namespace vst3;

// A queue with a scripted answer; it records which points were asked for.
class ScriptedQueue final : public IParamValueQueue {
 public:
  ScriptedQueue(ParamID id, int32 points, double lastValue, tresult pointResult = kResultOk)
      : id_(id), points_(points), lastValue_(lastValue), pointResult_(pointResult) {}
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  ParamID getParameterId() override { return id_; }
  int32 getPointCount() override { return points_; }
  tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
    asked.push_back(index);
    sampleOffset = 7;
    value = index == points_ - 1 ? lastValue_ : 0.123;  // a failing host may still write
    return pointResult_;
  }
  tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

  std::vector<int32> asked;

 private:
  ParamID id_;
  int32 points_;
  double lastValue_;
  tresult pointResult_;
};

// Parameter changes that report any count; indexes without a queue give null.
class ScriptedChanges final : public IParameterChanges {
 public:
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  int32 getParameterCount() override { return count; }
  IParamValueQueue* getParameterData(int32 index) override {
    highestIndexAsked = index > highestIndexAsked ? index : highestIndexAsked;
    if (index < 0 || index >= static_cast<int32>(queues.size())) return nullptr;
    return queues[static_cast<std::size_t>(index)];
  }
  IParamValueQueue* addParameterData(const ParamID&, int32&) override { return nullptr; }

  int32 count = 0;
  int32 highestIndexAsked = -1;
  std::vector<IParamValueQueue*> queues;
};

class BlockInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    initEngine(*engine);
  }
  void TearDown() override { destroyEngine(*engine); }

  float param(ParamId id) const { return loadParam(*engine, id); }

  std::unique_ptr<Engine> engine;
};

TEST_F(BlockInputsTest, ParameterQueuesThatFailAreSkipped) {
  ScriptedQueue good(3, 3, 0.75);
  ScriptedQueue failing(4, 2, 0.9, kResultFalse);
  ScriptedQueue empty(5, 0, 0.9);
  ScriptedQueue negative(6, -4, 0.9);
  ScriptedQueue tooLarge(462, 1, 0.9);
  ScriptedQueue revision(461, 1, 0.5);
  ScriptedQueue notFiniteAsFloat(7, 1, 1e39);
  ScriptedQueue clampedLow(8, 1, -0.25);
  ScriptedChanges changes;
  changes.queues = {&good, nullptr, &failing, &empty, &negative, &tooLarge, &revision, &notFiniteAsFloat, &clampedLow};
  changes.count = static_cast<int32>(changes.queues.size());
  const float before4 = param(4), before5 = param(5), before6 = param(6), before7 = param(7);

  applyParameterChanges(*engine, &changes);

  EXPECT_EQ(param(3), 0.75f);
  EXPECT_EQ(good.asked, std::vector<int32>{2});  // only the last point is read
  EXPECT_EQ(failing.asked, std::vector<int32>{1});
  EXPECT_EQ(param(4), before4);  // the value a failing getPoint wrote is not used
  EXPECT_TRUE(empty.asked.empty());
  EXPECT_TRUE(negative.asked.empty());
  EXPECT_EQ(param(5), before5);
  EXPECT_EQ(param(6), before6);
  EXPECT_EQ(param(461), 0.5f);
  EXPECT_EQ(param(7), before7);
  EXPECT_EQ(param(8), 0.0f);
  EXPECT_EQ(changes.highestIndexAsked, 8);
}

TEST_F(BlockInputsTest, ParameterQueueCountIsBounded) {
  ScriptedChanges changes;
  changes.count = -3;
  applyParameterChanges(*engine, &changes);
  EXPECT_EQ(changes.highestIndexAsked, -1);
  changes.count = 100000;  // a host that claims more queues than parameters exist
  applyParameterChanges(*engine, &changes);
  EXPECT_EQ(changes.highestIndexAsked, kNumParams - 1);
  applyParameterChanges(*engine, nullptr);
}

// An event list whose fetches fail from a given index on, or that reports
// a count of its own choosing. Every event is a note-on of pad 1.
class ScriptedEvents final : public IEventList {
 public:
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  int32 getEventCount() override { return count; }
  tresult getEvent(int32 index, Event& e) override {
    ++fetches;
    if (index >= failFrom) return kResultFalse;
    e = {};
    e.type = kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.pitch = 37;
    e.noteOn.velocity = 1.0f;
    e.noteOn.noteId = -1;
    return kResultOk;
  }
  tresult addEvent(Event&) override { return kResultFalse; }

  int32 count = 0;
  int32 failFrom = 0x7FFFFFFF;
  int32 offset = 0;
  int fetches = 0;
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
  void render(IEventList* events, std::int32_t samples = 32) {
    host::StereoBlock block(samples);
    block.data().inputEvents = events;
    renderBlock(*engine, block.data());
  }
};

TEST_F(BlockEventsTest, AFailedFetchEndsTheEventsOfTheBlock) {
  ScriptedEvents events;
  events.count = 10;
  events.failFrom = 3;
  render(&events);
  EXPECT_EQ(engine->voiceSerial, 3u);
  EXPECT_EQ(events.fetches, 4);  // no fetch after the failing one
}

TEST_F(BlockEventsTest, EventCountsAreBounded) {
  ScriptedEvents negative;
  negative.count = -1;
  render(&negative);
  EXPECT_EQ(negative.fetches, 0);
  EXPECT_EQ(engine->voiceSerial, 0u);

  ScriptedEvents many;
  many.count = 70000;
  render(&many, 1);
  EXPECT_EQ(engine->voiceSerial, 65536u);
  EXPECT_EQ(many.fetches, 65536);
}

TEST_F(BlockEventsTest, NegativeOffsetsActAtTheFirstSampleAndListOrderHolds) {
  ScriptedEvents early;
  early.count = 2;
  early.offset = -40;
  render(&early, 1);
  EXPECT_EQ(engine->voiceSerial, 2u);

  // An event beyond the block holds back everything listed after it.
  host::EventList events;
  events.noteOn(32, 37, 1.0f);
  events.noteOn(-5, 37, 1.0f);
  render(&events, 32);
  EXPECT_EQ(engine->voiceSerial, 2u);
}

TEST_F(BlockEventsTest, NoteOffsAndSilentNoteOnsReleaseGateVoices) {
  storeParam(*engine, padParamId(1, kPadNoteMode), 1.0f);
  host::EventList events;
  events.noteOn(0, 37, 1.0f, 11, 2);
  events.noteOn(0, 37, 1.0f, 12, 2);
  events.noteOn(0, 37, 1.0f, 13, 3);
  events.noteOn(1, 37, 0.0f, 11, 2);       // velocity 0: a note-off for note 11
  events.noteOff(1, 37, 13, 3, 1);         // another event bus: ignored
  render(&events);
  const Voice* voices = &engine->voices[1 * kVoicesPerPad];
  EXPECT_TRUE(voices[0].releasing);
  EXPECT_FALSE(voices[1].releasing);
  EXPECT_FALSE(voices[2].releasing);
  events.clear();
  events.noteOff(0, 37, -1, 3);  // no note id: every voice of the channel
  render(&events);
  EXPECT_FALSE(voices[1].releasing);
  EXPECT_TRUE(voices[2].releasing);
}

}  // namespace
}  // namespace quor
