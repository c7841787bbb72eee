// The shell's translation of the host's process call and state streams into
// the engine's blocks and byte streams: what it takes from misbehaving host
// objects, what goes back to the host's buses, and that a whole busy song
// sounds bit for bit the same through it as through the engine's own blocks.
#include "shell/process_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/busy_song.h"
#include "engine/sample_slots.h"
#include "heap/heap_counter.h"
#include "host/memory_stream.h"
#include "host/process_objects.h"
#include "kit/state_stream.h"
#include "samples/sample.h"
#include "shell/host_stream.h"

namespace quor {
namespace {

using namespace vst3;

// A queue with a scripted answer; it records which points were asked for.
class ScriptedQueue final : public IParamValueQueue {
 public:
  // pointResult is what every getPoint call returns, so one script covers both a well-behaved
  // queue and one that fails while still writing its outputs.
  ScriptedQueue(ParamID id, int32 points, double lastValue, tresult pointResult = kResultOk)
      : id_(id), points_(points), lastValue_(lastValue), pointResult_(pointResult) {}
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The scripted objects live on the test's stack, so counting would serve nothing: release never
  // deletes, and a constant 1 is enough.
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  ParamID getParameterId() override { return id_; }
  int32 getPointCount() override { return points_; }
  tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
    asked.push_back(index);
    sampleOffset = 7;
    // Only the last index yields the scripted value: with 3 points, index 2 gives lastValue_ and
    // indexes 0 and 1 give 0.123. A reader that took another point would leave 0.123 in the
    // parameter.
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
    // Recorded before the range check, so requests past the end of the list count too. That is
    // what lets a test see how far the caller walked.
    highestIndexAsked = index > highestIndexAsked ? index : highestIndexAsked;
    if (index < 0 || index >= static_cast<int32>(queues.size())) return nullptr;
    return queues[static_cast<std::size_t>(index)];
  }
  IParamValueQueue* addParameterData(const ParamID&, int32&) override { return nullptr; }

  // Set apart from queues.size() on purpose, so a test can report a negative count or far more
  // queues than it holds.
  int32 count = 0;
  int32 highestIndexAsked = -1;
  // Not owned. The pointers must outlive each call that walks the changes, and a null entry is
  // allowed.
  std::vector<IParamValueQueue*> queues;
};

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
    // Counted before the failure check, so the fetch that fails is included in the total.
    ++fetches;
    if (index >= failFrom) return kResultFalse;
    e = {};
    e.type = kNoteOnEvent;
    e.noteOn.pitch = 37;
    e.noteOn.velocity = 1.0f;
    e.noteOn.noteId = -1;
    return kResultOk;
  }
  tresult addEvent(Event&) override { return kResultFalse; }

  int32 count = 0;
  // The largest int32, so by default the counts used here never reach a failing index.
  int32 failFrom = 0x7FFFFFFF;
  int fetches = 0;
};

class ProcessAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = newEngine();
    ASSERT_TRUE(prepareEngine(*engine, 48000.0));
    Sample* sample = createSample(4800, 48000.0);
    ASSERT_NE(sample, nullptr);
    // frames holds two values per frame, hence twice frameCount. The constant 0.25 means that a
    // playing voice has a non-zero source at each position, and at 4800 frames it outlasts the
    // short blocks rendered here.
    for (std::uint32_t i = 0; i < 2 * sample->frameCount; ++i) sample->frames[i] = 0.25f;
    publishSample(*engine, 1, sample);
  }
  float param(ParamId id) const { return loadParam(*engine, id); }
  // The block exists only for this call and its audio is dropped, so tests that use this helper
  // judge the result from parameters, voices and what the scripted objects recorded. Null stands
  // for a host that passes no changes or no events.
  void process(IParameterChanges* changes, IEventList* events = nullptr, std::int32_t samples = 32) {
    host::StereoBlock block(samples);
    block.data().inputParameterChanges = changes;
    block.data().inputEvents = events;
    processBlock(*engine, block.data());
  }

  EnginePtr engine;
};

// Puts one queue of each kind in a single list, so the test also shows that a bad entry does not
// stop the ones after it: the valid queues at indexes 6 and 8 still take effect.
TEST_F(ProcessAdapterTest, ParameterQueuesThatFailAreSkipped) {
  ScriptedQueue good(3, 3, 0.75);
  ScriptedQueue failing(4, 2, 0.9, kResultFalse);
  ScriptedQueue empty(5, 0, 0.9);
  ScriptedQueue negative(6, -4, 0.9);
  ScriptedQueue tooLarge(511, 1, 0.9);
  ScriptedQueue revision(461, 1, 0.5);
  // 1e39 is finite as a double but above the largest float, about 3.4e38, so it cannot be stored
  // as a finite parameter value. Parameter 7 must keep its old value.
  ScriptedQueue notFiniteAsFloat(7, 1, 1e39);
  // A finite value below the range is clamped, not dropped: -0.25 ends up as 0.
  ScriptedQueue clampedLow(8, 1, -0.25);
  ScriptedChanges changes;
  changes.queues = {&good, nullptr, &failing, &empty, &negative, &tooLarge, &revision, &notFiniteAsFloat, &clampedLow};
  changes.count = static_cast<int32>(changes.queues.size());
  // Read before the block is processed, because the rejected queues are judged by the parameter
  // staying exactly as it was.
  const float before4 = param(4), before5 = param(5), before6 = param(6), before7 = param(7);

  process(&changes);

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
  // Nine entries give a last index of 8, so neither the null at index 1 nor the failing queues
  // ended the walk.
  EXPECT_EQ(changes.highestIndexAsked, 8);

  ParamChange read[kNumParams];
  // Of the nine entries, the null, failing, empty and negative ones drop out, leaving 3, 511, 461,
  // 7 and 8. This walk asks the queues again and lengthens their asked lists, so those had to be
  // checked earlier.
  ASSERT_EQ(readParameterChanges(&changes, read), 5);
  EXPECT_EQ(read[0].id, 3u);
  EXPECT_EQ(read[0].sampleOffset, 7);
  EXPECT_EQ(read[0].value, 0.75);
  EXPECT_EQ(read[1].id, 511u);  // ids are the engine's to check
}

TEST_F(ProcessAdapterTest, ParameterQueueCountIsBounded) {
  ScriptedChanges changes;
  changes.count = -3;
  process(&changes);
  // Still the initial -1: with a negative count no queue is requested at all.
  EXPECT_EQ(changes.highestIndexAsked, -1);
  changes.count = 100000;  // a host that claims more queues than parameters exist
  process(&changes);
  // The list holds no queues, so each request returns null, yet the walk goes on to the cap. The
  // bound comes from the number of parameters, not from the first missing queue.
  EXPECT_EQ(changes.highestIndexAsked, kNumParams - 1);
  process(nullptr);
}

TEST_F(ProcessAdapterTest, AFailedFetchEndsTheEventsOfTheBlock) {
  ScriptedEvents events;
  events.count = 10;
  events.failFrom = 3;
  process(nullptr, &events);
  // Indexes 0, 1 and 2 succeed and start three voices. Index 3 fails, which makes the fourth and
  // last fetch.
  EXPECT_EQ(engine->voiceSerial, 3u);
  EXPECT_EQ(events.fetches, 4);  // no fetch after the failing one
}

TEST_F(ProcessAdapterTest, EventCountsAreBounded) {
  ScriptedEvents negative;
  negative.count = -1;
  process(nullptr, &negative);
  EXPECT_EQ(negative.fetches, 0);
  EXPECT_EQ(engine->voiceSerial, 0u);

  ScriptedEvents many;
  many.count = 70000;
  process(nullptr, &many, 1);
  // A count above the cap is cut, not refused: the first 65536 of the 70000 events are played and
  // the rest are never fetched, even though the block has a single sample.
  EXPECT_EQ(engine->voiceSerial, 65536u);
  EXPECT_EQ(many.fetches, 65536);
}

TEST_F(ProcessAdapterTest, EventsOfOtherBusesAndTypesHoldTheirPlaceAndDoNothing) {
  storeParam(*engine, padParamId(1, kPadNoteMode), 1.0f);
  host::EventList events;
  events.noteOn(0, 37, 1.0f, 11, 2);
  events.noteOn(0, 37, 1.0f, 13, 3);
  events.noteOn(1, 37, 0.0f, 11, 2);  // velocity 0: a note-off for note 11
  events.noteOff(1, 37, 13, 3, 1);    // another event bus: ignored
  events.noteOn(2, 38, 1.0f, -1, 0, 1);
  Event pressure{};
  pressure.type = kPolyPressureEvent;
  pressure.sampleOffset = 40;  // beyond the block: holds back the note after it
  events.addEvent(pressure);
  // Its own offset, 3, lies inside the 32-sample block, but it follows the pressure event at 40 in
  // the list. List order wins, so this note must not start here.
  events.noteOn(3, 38, 1.0f);
  process(nullptr, &events);
  // Voices are stored in groups per pad, so pad 1's group starts at kVoicesPerPad. Its first two
  // entries are the notes with ids 11 and 13, in that order.
  const Voice* voices = &engine->voices[1 * kVoicesPerPad];
  EXPECT_TRUE(voices[0].releasing);
  EXPECT_FALSE(voices[1].releasing);
  // Only the first two note-ons count. The note on bus 1 and the one held back by the pressure
  // event start nothing.
  EXPECT_EQ(engine->voiceSerial, 2u);
}

TEST(ProcessAdapter, ProcessContextBecomesTheTransport) {
  EXPECT_FALSE(readTransport(nullptr).hasPlayState);
  EXPECT_FALSE(readTransport(nullptr).hasSamplePosition);
  ProcessContext context{};
  context.tempo = 97.5;
  context.projectTimeMusic = 12.25;
  // Too large for 32 bits, so a narrowing anywhere in the translation would change it.
  context.projectTimeSamples = 123456789012;
  struct Case {
    uint32 state;
    bool playing, tempo, position;
  };
  // State 0 still means a known play state, namely stopped. The last case adds kCycleActive, a bit
  // that must not disturb the others.
  for (const Case c : {Case{0, false, false, false}, Case{kPlaying, true, false, false},
                       Case{kTempoValid | kProjectTimeMusicValid, false, true, true},
                       Case{kPlaying | kTempoValid | kProjectTimeMusicValid | kCycleActive, true, true, true}}) {
    SCOPED_TRACE(c.state);
    context.state = c.state;
    const Transport t = readTransport(&context);
    EXPECT_TRUE(t.hasPlayState);
    EXPECT_EQ(t.playing, c.playing);
    EXPECT_EQ(t.hasTempo, c.tempo);
    EXPECT_EQ(t.hasMusicalPosition, c.position);
    EXPECT_TRUE(t.hasSamplePosition);  // the host's sample position has no flag of its own
    // The values are expected in every case, even where the matching flag is false; a reader of
    // the transport must look at the flags before using them.
    EXPECT_EQ(t.tempo, 97.5);
    EXPECT_EQ(t.musicalPosition, 12.25);
    EXPECT_EQ(t.samplePosition, 123456789012);
  }
}

TEST_F(ProcessAdapterTest, SilenceFlagsGoBackOnlyWhenTheEngineWritesTheBus) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    resetEngine(*engine);  // the voice of the last round stops
    host::StereoBlock block(64, wide);
    // A marker that is neither 3 nor 0, the two values expected from the engine, so an untouched
    // field can be told from a written one.
    block.bus().silenceFlags = 0xF0;
    processBlock(*engine, block.data());
    // One bit for each channel: left and right are both silent.
    EXPECT_EQ(block.bus().silenceFlags, 3u);  // nothing plays

    // Raising the counter asks for pad 1 to sound, and the next processed block picks it up
    // without any host event.
    engine->auditionRequests[1].fetch_add(1);
    processBlock(*engine, block.data());
    EXPECT_EQ(block.bus().silenceFlags, 0u);
    EXPECT_NE(block.left(63), 0.0f);

    // Without its channels the bus is left alone, flags and all.
    block.fill(9.0);
    // The block before wrote 0 here, so the marker has to be set again before checking that the
    // field is left alone.
    block.bus().silenceFlags = 0xF0;
    block.bus().numChannels = 1;
    processBlock(*engine, block.data());
    EXPECT_EQ(block.bus().silenceFlags, 0xF0u);
    EXPECT_EQ(block.left(0), 9.0f);
    // Restores the channels so that the missing output bus is the only thing wrong in the next
    // call.
    block.bus().numChannels = 2;
    block.data().numOutputs = 0;
    processBlock(*engine, block.data());
    EXPECT_EQ(block.bus().silenceFlags, 0xF0u);
    EXPECT_EQ(block.left(0), 9.0f);
  }
}

// The translation adds nothing to the heap on the audio thread: host events,
// queues and context for every block, in both sample sizes, with every
// event and change the engine can take.
TEST_F(ProcessAdapterTest, TranslatingAndRenderingAllocatesNothing) {
  test::startCountingHeap();
  {
    host::EventList probe;  // the counter itself must see a growing vector
    probe.noteOn(0, 36, 1.0f);
  }
  // At least one allocation and one release: the probe is destroyed before counting stops. Without
  // this check, a counter that saw nothing would make the zero below meaningless.
  ASSERT_GE(test::stopCountingHeap(), 2);

  host::EventList events;
  // Offsets wrap at 64, so the list is not sorted by time: event 64 is back at offset 0. Every
  // fifth note, 40 of the 200, goes to bus 1.
  for (int k = 0; k < 200; ++k) events.noteOn(k % 64, 36 + k % 16, 0.7f, k, k % 3, k % 5 == 0 ? 1 : 0);
  // Offsets run up to 78, so from k = 32 on these lie at or past the end of the 64-sample block.
  for (int k = 0; k < 40; ++k) events.noteOff(2 * k, 36 + k % 16, -1, k % 3);
  host::ParameterChanges changes;
  for (ParamId id = 0; id < kNumParams; ++id) {
    changes.add(id, 0.3, 0);
    changes.add(id, 0.5, 60);
  }
  changes.add(kParamInternalSequencer, 1.0, 0);
  ProcessContext context{};
  context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  context.tempo = 128.0;
  host::StereoBlock single(64);
  host::StereoBlock wide(64, true);
  for (host::StereoBlock* block : {&single, &wide}) {
    block->data().inputEvents = &events;
    block->data().inputParameterChanges = &changes;
    block->data().processContext = &context;
  }
  processBlock(*engine, single.data());  // anything made on first use shows here, not below

  test::startCountingHeap();
  for (int block = 0; block < 8; ++block) {
    // Keeps the musical position in step with the sample position: 64 samples at 128 beats per
    // minute and 48000 Hz are about 0.00284 quarter notes.
    context.projectTimeMusic += 64 * 128.0 / (48000.0 * 60.0);
    context.projectTimeSamples += 64;
    processBlock(*engine, (block % 2 ? wide : single).data());
  }
  // Counting stops before the checks, so that nothing the test framework allocates is included.
  const std::int64_t operations = test::stopCountingHeap();
  EXPECT_EQ(operations, 0);
  EXPECT_GT(engine->voiceSerial, 90u);  // pad 2's notes really played
}

// A host stream that misbehaves on its n-th call and is otherwise a memory stream.
class FaultyHostStream final : public IBStream {
 public:
  enum class Fault { kCountAboveRequest, kErrorResult, kNegativeCount, kZeroCount };
  // Calls are numbered from 1, and reads and writes share one counter.
  FaultyHostStream(std::vector<std::uint8_t> bytes, int faultyCall, Fault fault)
      : inner_(std::move(bytes)), faultyCall_(faultyCall), fault_(fault) {}
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    // The inner stream does the real transfer first, so the buffer is filled and the position
    // advances. Only the reported result or count is altered afterwards.
    return apply(inner_.read(buffer, numBytes, numBytesRead), numBytes, numBytesRead);
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    return apply(inner_.write(buffer, numBytes, numBytesWritten), numBytes, numBytesWritten);
  }
  tresult seek(int64, int32, int64*) override { return kResultFalse; }
  tresult tell(int64*) override { return kResultFalse; }

 private:
  tresult apply(tresult result, int32 requested, int32* count) {
    // The fault happens once and the stream then behaves again, so the caller has to notice it at
    // that very call.
    if (++calls_ != faultyCall_) return result;
    switch (fault_) {
      case Fault::kCountAboveRequest:
        *count = requested + 1;
        return result;
      case Fault::kErrorResult:
        // The count keeps the inner stream's correct value, so the result code alone tells of the
        // failure.
        return kResultFalse;
      case Fault::kNegativeCount:
        *count = -4;
        return result;
      case Fault::kZeroCount:
        *count = 0;
        return result;
    }
    return result;
  }
  host::MemoryStream inner_;
  int calls_ = 0;
  int faultyCall_;
  Fault fault_;
};

TEST(HostStreamTest, TheStateCodeSeesEveryMisbehaviourOfTheHostsStream) {
  EnginePtr source = newEngine();
  storeParam(*source, 17, 0.375f);
  host::MemoryStream good;
  HostStream goodBytes(&good);
  ASSERT_TRUE(writeState(*source, &goodBytes));
  EXPECT_EQ(good.bytes().size(), 116876u);

  EnginePtr target = newEngine();
  // Writing left the stream at its end.
  good.rewind();
  ASSERT_TRUE(readState(*target, &goodBytes));
  EXPECT_EQ(loadParam(*target, 17), 0.375f);

  using Fault = FaultyHostStream::Fault;
  for (Fault fault : {Fault::kCountAboveRequest, Fault::kErrorResult, Fault::kNegativeCount, Fault::kZeroCount}) {
    // A fault at the start, shortly after it, and deep inside the stream. Call 500 is only reached
    // because the state is moved in at least that many pieces.
    for (int call : {1, 3, 500}) {
      SCOPED_TRACE(::testing::Message() << "fault " << static_cast<int>(fault) << " on call " << call);
      // Differs from the 0.375 in the stream, so a refused read that had already applied part of
      // the state would show.
      storeParam(*target, 17, 0.5f);
      FaultyHostStream reader(good.bytes(), call, fault);
      HostStream readerBytes(&reader);
      EXPECT_FALSE(readState(*target, &readerBytes));
      EXPECT_EQ(loadParam(*target, 17), 0.5f);
      FaultyHostStream writer({}, call, fault);
      HostStream writerBytes(&writer);
      EXPECT_FALSE(writeState(*source, &writerBytes));
    }
  }
}

// The busy song's blocks handed to the shell as a host hands them over:
// host event list, queues, process context and buses.
void renderThroughShell(Engine& engine, direct::StereoBlock& out) {
  const Block& block = out.block();
  host::EventList events;
  for (std::int32_t i = 0; i < block.numEvents; ++i) {
    BlockEvent e{};
    // A failed assertion returns from this function only, leaving the rest of this block
    // unrendered while the song goes on.
    ASSERT_TRUE(block.events->event(i, e));
    if (e.kind == BlockEventKind::kNoteOn) {
      events.noteOn(e.sampleOffset, e.pitch, e.velocity, e.noteId, e.channel);
    } else if (e.kind == BlockEventKind::kNoteOff) {
      events.noteOff(e.sampleOffset, e.pitch, e.noteId, e.channel);
    } else {
      // Keeps the event's place in the list. The note is loud on purpose: if the shell let bus 1
      // through, the output would differ from the direct run.
      events.noteOn(e.sampleOffset, 40, 1.0f, -1, 0, 1);  // a note of another bus
    }
  }
  host::ParameterChanges changes;
  for (std::int32_t i = 0; i < block.numParamChanges; ++i) {
    changes.add(block.paramChanges[i].id, block.paramChanges[i].value, block.paramChanges[i].sampleOffset);
  }
  ProcessContext context{};
  const Transport& t = block.transport;
  // Turns the engine's flags back into host state bits, the reverse of readTransport.
  context.state = (t.playing ? kPlaying : 0u) | (t.hasTempo ? kTempoValid : 0u) |
                  (t.hasMusicalPosition ? kProjectTimeMusicValid : 0u);
  context.tempo = t.tempo;
  context.projectTimeMusic = t.musicalPosition;
  context.projectTimeSamples = t.samplePosition;
  // The host context has no bit for an unknown play state or sample position, so a song block
  // lacking either could not be expressed and the comparison would be unfair.
  ASSERT_TRUE(t.hasPlayState && t.hasSamplePosition);
  host::StereoBlock hostBlock(block.numSamples, out.doublePrecision());
  hostBlock.data().inputEvents = &events;
  hostBlock.data().inputParameterChanges = &changes;
  hostBlock.data().processContext = &context;
  processBlock(engine, hostBlock.data());
  // Copies the result into the song's own bus, where the direct run would have put it, so both
  // runs are collected the same way.
  for (std::int32_t i = 0; i < block.numSamples; ++i) {
    if (out.doublePrecision()) {
      out.bus().channels64[0][i] = static_cast<double>(hostBlock.left(i));
      out.bus().channels64[1][i] = static_cast<double>(hostBlock.right(i));
    } else {
      out.bus().channels32[0][i] = hostBlock.left(i);
      out.bus().channels32[1][i] = hostBlock.right(i);
    }
  }
}

TEST(ProcessAdapter, TheBusySongSoundsTheSameThroughTheShell) {
  using namespace test::busy_song;
  for (const std::int32_t blockSize : {32, 7, 1000}) {
    SCOPED_TRACE(blockSize);
    // Only the 7-sample run uses double-precision buses; the other two use float.
    const bool wide = blockSize == 7;
    const SongOutput direct = renderSong(blockSize, wide);
    const SongOutput shell = renderSong(blockSize, wide, {}, renderThroughShell);
    // Must stop the test on a mismatch, since the comparisons below read direct's length from
    // shell's buffers.
    ASSERT_EQ(shell.left.size(), direct.left.size());
    EXPECT_EQ(shell.voiceStarts, direct.voiceStarts);
    EXPECT_EQ(shell.activeVoices, direct.activeVoices);
    // Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 would count as
    // different.
    EXPECT_EQ(std::memcmp(shell.left.data(), direct.left.data(), direct.left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(shell.right.data(), direct.right.data(), direct.right.size() * sizeof(float)), 0);
    EXPECT_EQ(checksum(shell), checksum(direct));
  }
}

}  // namespace
}  // namespace quor
