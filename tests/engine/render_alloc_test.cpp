// The audio thread never touches the heap: every block below renders with
// all optional stages engaged, voices playing and stealing, the sequencer
// stepping, MIDI events, auditions and host automation, while every
// allocation and free in the program is counted.
#include <gtest/gtest.h>

#include "engine_harness.h"
#include "heap/heap_counter.h"

namespace quor::test {
namespace {

struct Setting {
  int k;
  float plain;
};

TEST(AudioThreadHeap, RenderingAllocatesNothing) {
  startCountingHeap();
  {
    direct::EventList probe;  // the counter itself must see a growing vector
    probe.noteOn(0, 36, 1.0f);
  }
  ASSERT_GE(stopCountingHeap(), 2);

  EngineHarness h;
  ASSERT_TRUE(h.prepared());
  Engine& e = h.engine();
  const Setting pad[] = {{kPadDistortion, 0.5f}, {kPadBitCrush, 8.0f},   {kPadRateReduce, 3.0f},
                         {kPadRingMix, 0.4f},    {kPadGatorDepth, 0.8f}, {kPadAutopan, 2.0f},
                         {kPadStereoWidth, 1.5f}, {kPadDelayMix, 0.5f},  {kPadEchoCross, 0.4f},
                         {kPadFeedback, 0.7f},   {kPadReverbSend, 0.5f}, {kPadStutter, 4.0f},
                         {kPadNoteMode, 1.0f},   {kPadSequenceEnabled, 1.0f}, {kPadRatchets, 3.0f}};
  const Setting master[] = {{kMasterSaturation, 0.5f}, {kMasterBitCrush, 9.0f},   {kMasterGatorDepth, 0.6f},
                            {kMasterCompressor, 0.9f}, {kMasterDelayMix, 0.5f},   {kMasterReverb, 0.7f},
                            {kMasterWidth, 1.5f},      {kMasterLowpass, 8000.0f}, {kMasterHighpass, 100.0f}};
  for (int p = 0; p < kNumPads; ++p) {
    ASSERT_NE(h.publish(p, noiseFrames(24000, 0.5f, static_cast<std::uint32_t>(p + 1))), nullptr);
    for (const Setting& s : pad) h.setPad(p, s.k, s.plain);
    for (int step = 0; step < kStepsPerPad; step += 3) {
      StepCell& cell = e.pattern.cells[p][step];
      cell.on.store(1);
      cell.lockMask.store((1u << kPadPitch) | (1u << kPadLowpass));
      cell.lockValues[kPadPitch].store(0.7f);
      cell.lockValues[kPadLowpass].store(0.6f);
    }
  }
  for (const Setting& s : master) h.setMaster(s.k, s.plain);
  storeParam(e, kParamInternalSequencer, 1.0f);

  // Every host object is built before counting starts.
  direct::EventList events;
  for (int p = 0; p < kNumPads; ++p) {
    for (int k = 0; k < 5; ++k) events.noteOn(17 * k + p, 36 + p, 0.7f, k, 0);
    events.noteOff(200 + p, 36 + p, -1, 0);
  }
  direct::ParameterChanges changes;
  changes.add(padParamId(4, kPadVolume), 0.6);
  changes.add(padParamId(4, kPadVolume), 0.65, 100);
  changes.add(kFirstMasterParam + kMasterDelayTime, 0.3);
  changes.add(padParamId(9, kPadDelayTime), 0.2);
  direct::StereoBlock single(512);
  direct::StereoBlock wide(512, true);
  single.setEvents(&events);
  single.setChanges(&changes);
  wide.setEvents(&events);
  single.setTransport(playingContext(128.0, 0.0));
  wide.setTransport(playingContext(128.0, 0.0));
  const double blockPpq = 512 * 128.0 / (48000.0 * 60.0);

  // Warm up once so that anything lazily made on first use shows here, not below.
  renderBlock(e, single.block());
  startCountingHeap();
  for (int block = 0; block < 12; ++block) {
    single.transport().musicalPosition += blockPpq;
    wide.transport().musicalPosition += blockPpq;
    if (block == 5) e.auditionRequests[3].fetch_add(2);
    if (block == 8) e.panicRequest.store(1);
    renderBlock(e, (block % 2 ? wide : single).block());
  }
  const std::int64_t operations = stopCountingHeap();
  EXPECT_EQ(operations, 0) << (countsMalloc() ? "operator new/delete and malloc/free" : "operator new/delete");

  int active = 0;
  for (const Voice& v : e.voices) active += v.active ? 1 : 0;
  EXPECT_GT(active, 32);  // the blocks really played
  EXPECT_GT(e.voiceSerial, 200u);
  EXPECT_GT(e.peakLeft.load(), 0.0f);
}

}  // namespace
}  // namespace quor::test
