/*
 * Drives an engine block by block under a simulated host transport and keeps a log of the voices
 * that start. Each render works out the musical position, builds the transport, renders, and then
 * finds new voices by comparing their serials with the engine's serial from before the block. The
 * sample counters advance only after logging, because the log takes the current count as the
 * block's start. With the probe on, a note is added at every sample, and the number of probes
 * started before a voice gives its exact offset. The query methods filter the accumulated log by
 * pad.
 */
#include "sequencer/song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/block.h"
#include "engine/sample_slots.h"

namespace quor::test {

// Gives each pad a sample of `sampleRate` frames, which is one second. The checks are EXPECT
// because gtest's ASSERT macros need a function returning void, so a failure is recorded and setup
// carries on.
EnginePtr makeEngine(double sampleRate) {
  EnginePtr engine = newEngine();
  EXPECT_TRUE(prepareEngine(*engine, sampleRate));
  for (int pad = 0; pad < kNumPads; ++pad) {
    Sample* sample = createSample(static_cast<std::uint32_t>(sampleRate), sampleRate);
    EXPECT_NE(sample, nullptr);
    publishSample(*engine, pad, sample);
  }
  return engine;
}

// Relies on unsigned wraparound, which also makes negative sixteenths well defined. Both operands
// of the last xor fit in 24 bits, so the scaled result lies in [0, 1) and is exact in a float.
float referenceChanceDraw(std::int64_t sixteenth, int pad) {
  std::uint32_t h = static_cast<std::uint32_t>(sixteenth) * 747796405u + 2654435769u;
  h += static_cast<std::uint32_t>(pad) * 2891336453u;
  const std::uint32_t v = (h ^ (h >> 16)) * 2246822519u;
  return static_cast<float>((v & 0xFFFFFFu) ^ (v >> 13)) * 0x1p-24f;
}

Song::Song(double sampleRate) : engine_(makeEngine(sampleRate)), sampleRate_(sampleRate) {
  setParam(kParamInternalSequencer, 1.0f);
}

// Moves the musical position only. `now_` keeps counting, so logged trigger samples continue
// across a jump.
void Song::locate(double quarterNotes) {
  start_ = quarterNotes;
  startTempo_ = tempo;
  sinceLocate_ = 0;
  jumped_ = true;
  const double sample = quarterNotes / quarterPerSample();
  hostSample_ = std::fabs(sample) < 1e18 ? std::llround(sample) : 0;  // far-off test positions keep 0
}

// Multiplies from the last anchor instead of adding up block by block, so rounding does not
// accumulate. At 120 BPM and 48000 Hz, 6000 samples advance 0.25 quarter notes. A `timeline`
// function replaces all of this.
double Song::position() const {
  if (timeline) return timeline(now_);
  return start_ + static_cast<double>(sinceLocate_) * (startTempo_ / (sampleRate_ * 60.0));
}

void Song::render(std::int32_t numSamples, direct::ParameterChanges* changes, direct::EventList* events) {
  // Re-anchors before the new tempo takes effect, as position() still uses the old one. After
  // 24000 samples at 120 BPM the position is 1.0; applying 60 BPM to those samples as well would
  // pull it back to 0.5. Invalid or non-finite tempos leave the anchor alone.
  if (tempoValid && std::isfinite(tempo) && tempo != startTempo_) {
    start_ = position();
    startTempo_ = tempo;
    sinceLocate_ = 0;
  }
  direct::StereoBlock block(numSamples);
  Transport transport = reportedContext(host, tempo, sampleRate_, position(), hostSample_, blocks_, jumped_);
  transport.playing = playing;
  transport.hasTempo = tempoValid;
  transport.hasMusicalPosition = positionValid;
  // Set after the report was built, so it applies to the next block: unless this one was playing
  // with a valid position, the next counts as a jump.
  jumped_ = !(withContext && playing && positionValid);
  block.setTransport(withContext ? transport : Transport{});
  block.setChanges(changes);

  // The probes go after the block's own events at the same offset, so that
  // every voice started at sample i has exactly i probes before it.
  direct::EventList merged;
  if (probe) {
    const std::int32_t count = events ? events->count() : 0;
    std::int32_t next = 0;
    BlockEvent event{};
    for (std::int32_t i = 0; i < numSamples; ++i) {
      // Expects the events in order of offset. All those due by sample i go in ahead of probe i.
      for (; next < count && events->event(next, event) && event.sampleOffset <= i; ++next) merged.add(event);
      merged.noteOn(i, 36 + kProbePad, 0.5f);
    }
    block.setEvents(&merged);
  } else {
    block.setEvents(events);
  }

  // Must be read before rendering, as it separates the voices started in this block from older
  // ones.
  const std::uint64_t serialBefore = engine_->voiceSerial;
  renderBlock(*engine_, block.block());
  logTriggers(serialBefore, numSamples);
  now_ += numSamples;
  sinceLocate_ += numSamples;
  hostSample_ += numSamples;
  ++blocks_;
}

// The last block is shortened to fit: 96000 samples in blocks of 4096 make 23 full blocks and one
// of 1792. The block size must be positive for the loop to end.
void Song::play(std::int64_t totalSamples, std::int32_t blockSize) {
  while (totalSamples > 0) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(blockSize, totalSamples));
    render(n);
    totalSamples -= n;
  }
}

void Song::logTriggers(std::uint64_t serialBefore, std::int32_t numSamples) {
  std::vector<Trigger> started;
  for (int v = 0; v < kNumVoices; ++v) {
    const Voice& voice = engine_->voices[v];
    if (voice.serial <= serialBefore || (probe && voice.pad == kProbePad)) continue;
    Trigger t{};
    t.pad = voice.pad;
    t.voice = v;
    t.serial = voice.serial;
    t.fromSequencer = voice.fromSequencer;
    t.lockMask = voice.lockMask;
    t.increment = voice.increment;
    // Counts back from the block's end by what the voice has played, giving a start position that
    // does not depend on the probe.
    t.startedAt = now_ + numSamples - voice.playedSamples;
    std::copy(std::begin(voice.settings), std::end(voice.settings), t.settings);
    started.push_back(t);
  }
  // Voices were collected by slot, and slots are not necessarily filled in start order.
  std::sort(started.begin(), started.end(), [](const Trigger& a, const Trigger& b) { return a.serial < b.serial; });
  const std::uint64_t probes = probe ? static_cast<std::uint64_t>(numSamples) : 0;
  // A voice slot shows only its latest serial, so a slot started twice leaves fewer voices than
  // the serial advanced.
  if (engine_->voiceSerial - serialBefore != started.size() + probes) {
    ADD_FAILURE() << "a voice started twice within one block; its first start is not logged";
  }
  for (std::size_t k = 0; k < started.size(); ++k) {
    // Takes the starts before this one and removes the k logged ones, leaving the probes. If the
    // serial was 10 and the first logged voice has 13, then 13 - 10 - 1 - 0 = 2 puts it at offset
    // 2. Without the probe the block's start is logged.
    const std::uint64_t probesBefore = probe ? started[k].serial - serialBefore - 1 - k : 0;
    started[k].sample = now_ + static_cast<std::int64_t>(probesBefore);
    triggers_.push_back(started[k]);
  }
}

std::vector<Trigger> Song::triggersOf(int pad) const {
  std::vector<Trigger> out;
  for (const Trigger& t : triggers_) {
    if (t.pad == pad) out.push_back(t);
  }
  return out;
}

std::vector<std::int64_t> Song::triggerSamples(int pad) const {
  std::vector<std::int64_t> out;
  for (const Trigger& t : triggers_) {
    if (t.pad == pad) out.push_back(t.sample);
  }
  return out;
}

std::vector<std::int64_t> Song::startSamples(int pad) const {
  std::vector<std::int64_t> out;
  for (const Trigger& t : triggers_) {
    if (t.pad == pad) out.push_back(t.startedAt);
  }
  return out;
}

void Song::setPad(int pad, int setting, float plain) {
  setParam(padParamId(pad, setting), descriptorToNormalized(kPadParamDescriptors[setting], plain));
}

void Song::enablePad(int pad, int length) {
  setPad(pad, kPadSequenceEnabled, 1.0f);
  setPad(pad, kPadPatternLength, static_cast<float>(length));
}

// Only switches steps on; steps not listed keep their state.
void Song::setSteps(int pad, std::initializer_list<int> steps) {
  for (int step : steps) cell(pad, step).on.store(1, kRelaxed);
}

}  // namespace quor::test
