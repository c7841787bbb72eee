// The block renderer: the order of work inside one host block.
#include <bit>
#include <cmath>

#include "engine/block.h"
#include "engine/engine.h"
#include "engine/master_bus.h"
#include "engine/voice.h"
#include "engine/stepping.h"

namespace quor {

static_assert(kNumOutputBuses == 1 + kNumPads);

namespace {

struct OutputChannels {
  float* left32;
  float* right32;
  double* left64;
  double* right64;
};

// The first two channels of output bus `index`, or false when the block gives none to write.
bool findBusChannels(const Block& block, std::int32_t index, OutputChannels& out) {
  const OutputBus& bus = block.outputs[index];
  if (bus.numChannels < 2) return false;
  out = {};
  if (block.sampleSize == SampleSize::kFloat64) {
    if (!bus.channels64 || !bus.channels64[0] || !bus.channels64[1]) return false;
    out.left64 = bus.channels64[0];
    out.right64 = bus.channels64[1];
  } else {
    if (!bus.channels32 || !bus.channels32[0] || !bus.channels32[1]) return false;
    out.left32 = bus.channels32[0];
    out.right32 = bus.channels32[1];
  }
  return true;
}

// The first two channels of output bus 0, or false when the block cannot be written.
bool findOutputChannels(const Block& block, OutputChannels& out) {
  if (block.numSamples <= 0 || block.numOutputs <= 0 || !block.outputs) return false;
  return findBusChannels(block, 0, out);
}

void writeSilence(const OutputChannels& out, std::int32_t numSamples) {
  for (std::int32_t i = 0; i < numSamples; ++i) {
    if (out.left64) {
      out.left64[i] = out.right64[i] = 0.0;
    } else {
      out.left32[i] = out.right32[i] = 0.0f;
    }
  }
}

// Where the pads play in this block: `routed` has bit p set for a pad on its
// own bus, whose channels are buses[p]; targets[p] is the sum the pad's
// voices add to (its padFrames row or the master bus's mixFrames). buses,
// soundLeft and soundRight are set for the routed pads alone.
struct PadRouting {
  std::uint32_t routed;
  float* targets[kNumPads];
  OutputChannels buses[kNumPads];
  bool soundLeft[kNumPads];
  bool soundRight[kNumPads];
};

// Routes the pads for the block, and silences every pad bus that the block
// gives but no pad plays on.
void routePads(Engine& engine, const Block& block, PadRouting& routing) {
  routing.routed = 0;
  for (float*& target : routing.targets) target = engine.mixFrames;
  const std::int32_t buses = block.numOutputs < kNumOutputBuses ? block.numOutputs : kNumOutputBuses;
  if (buses <= 1) return;
  const std::uint32_t active = engine.activeOutputBuses.load(std::memory_order_acquire);
  for (int p = 0; p < kNumPads && padOutputBus(p) < buses; ++p) {
    OutputBus& bus = block.outputs[padOutputBus(p)];
    OutputChannels channels;
    if (!findBusChannels(block, padOutputBus(p), channels)) continue;
    const bool own = ((active >> p) & 1u) != 0 && toPlain(padOutputParamId(p), loadParam(engine, padOutputParamId(p))) > 0.5f;
    if (!own || !engine.prepared) {
      writeSilence(channels, block.numSamples);
      bus.silenceFlags = 3;
      continue;
    }
    routing.routed |= 1u << p;
    routing.targets[p] = engine.padFrames[p];
    routing.buses[p] = channels;
    routing.soundLeft[p] = routing.soundRight[p] = false;
  }
}

// Writes the segment's frames to a bus's channels from sample `first` on
// (its 64-bit ones where it has them) and hands each frame to seen.
template <class Seen>
void writeFrames(const OutputChannels& out, std::int32_t first, std::int32_t count, const float* frames, Seen seen) {
  for (std::int32_t s = 0; s < count; ++s) {
    const float left = frames[2 * s];
    const float right = frames[2 * s + 1];
    if (out.left64) {
      out.left64[first + s] = left;
      out.right64[first + s] = right;
    } else {
      out.left32[first + s] = left;
      out.right32[first + s] = right;
    }
    seen(left, right);
  }
}

// A pad bus's frames of the segment; notes whether they sound.
void writePadSegment(const OutputChannels& out, std::int32_t first, std::int32_t count, const float* frames,
                     bool& soundLeft, bool& soundRight) {
  writeFrames(out, first, count, frames, [&](float left, float right) {
    soundLeft = soundLeft || left != 0.0f;
    soundRight = soundRight || right != 0.0f;
  });
}

// The main bus's frames of the segment; raises the peaks.
void writeSegment(const OutputChannels& out, std::int32_t first, std::int32_t count, const float* frames,
                  float& peakLeft, float& peakRight) {
  writeFrames(out, first, count, frames, [&](float left, float right) {
    // The master bus never outputs NaN, so a plain comparison is fmax here.
    const float magnitudeLeft = std::fabs(left);
    const float magnitudeRight = std::fabs(right);
    if (magnitudeLeft > peakLeft) peakLeft = magnitudeLeft;
    if (magnitudeRight > peakRight) peakRight = magnitudeRight;
  });
}

// Events are consumed in the source's order, each at the first sample not
// before its offset; at most kMaxEventsPerBlock of them.
class EventCursor {
 public:
  EventCursor(EventSource* source, std::int32_t count) : source_(source) {
    count_ = !source || count < 0 ? 0 : (count > kMaxEventsPerBlock ? kMaxEventsPerBlock : count);
    fetch();
  }
  bool dueAt(std::int32_t i) const { return pending_ && i >= event_.sampleOffset; }
  // How many samples from sample i on (at most limit) pass before the next
  // event is due, once every event due at i has been handled.
  std::int32_t samplesBeforeNext(std::int32_t i, std::int32_t limit) const {
    if (!pending_ || event_.sampleOffset - i >= limit) return limit;
    return event_.sampleOffset - i;
  }
  const BlockEvent& event() const { return event_; }
  void next() {
    ++index_;
    fetch();
  }

 private:
  void fetch() { pending_ = index_ < count_ && source_->event(index_, event_); }

  EventSource* source_;
  std::int32_t count_ = 0;
  std::int32_t index_ = 0;
  bool pending_ = false;
  BlockEvent event_{};
};

void handleEvent(Engine& engine, const BlockEvent& event) {
  if (event.kind == BlockEventKind::kNoteOn) {
    if (event.velocity > 0.0f) {
      triggerPad(engine, event.pitch - 36, event.velocity, false, -1, event.noteId, event.channel);
    } else {
      releasePadNote(engine, event.pitch - 36, event.noteId, event.channel);
    }
  } else if (event.kind == BlockEventKind::kNoteOff) {
    releasePadNote(engine, event.pitch - 36, event.noteId, event.channel);
  }
}

// Every active voice renders the segment into the engine's sums, pad by pad
// and in voice order, so that each sample's sums are formed in the same
// order as if the voices took turns sample by sample; then the master bus
// turns the sums into output frames.
// A pad on its own bus adds to its own sums instead, which the master bus
// never sees.
void renderSegment(Engine& engine, const BlockTransport& transport, const PadRouting& routing, std::int32_t first,
                   std::int32_t count) {
  for (std::int32_t s = 0; s < 2 * count; ++s) engine.mixFrames[s] = 0.0f;
  for (std::int32_t s = 0; s < count; ++s) engine.mixSend[s] = 0.0f;
  for (std::uint32_t routed = routing.routed; routed != 0; routed &= routed - 1) {
    float* frames = engine.padFrames[std::countr_zero(routed)];
    for (std::int32_t s = 0; s < 2 * count; ++s) frames[s] = 0.0f;
  }
  SegmentPosition position = transport.timeline;
  position.first += first;
  renderVoices(engine, position, count, routing.targets, engine.mixSend);
  renderMasterSegment(engine, engine.masterCoefficients, position, count, engine.mixFrames, engine.mixSend);
}

void playAuditions(Engine& engine) {
  for (int p = 0; p < kNumPads; ++p) {
    // A relaxed look spares the read-modify-write where nothing was asked;
    // a request it misses is taken by the next block.
    if (engine.auditionRequests[p].load(kRelaxed) == 0) continue;
    const std::int32_t requests = engine.auditionRequests[p].exchange(0);
    const std::int32_t count = requests < kMaxAuditionsPerBlock ? requests : kMaxAuditionsPerBlock;
    for (std::int32_t n = 0; n < count; ++n) triggerPad(engine, p, 0.9f, false, -1, -1, 0);
  }
}

}  // namespace

void renderBlock(Engine& engine, const Block& block) {
  applyParameterChanges(engine, block.paramChanges, block.numParamChanges);
  OutputChannels out;
  if (!findOutputChannels(block, out)) return;
  OutputBus& main = block.outputs[0];
  const std::int32_t numSamples = block.numSamples;
  PadRouting routing;
  routePads(engine, block, routing);
  if (!engine.prepared) {
    writeSilence(out, numSamples);
    main.silenceFlags = 3;
    return;
  }
  engine.blocksStarted.fetch_add(1);
  if (engine.panicRequest.exchange(0) != 0) resetEngine(engine);
  resolveBlockSettings(engine);
  BlockTransport transport{};
  sequencerBlockStart(engine, block.transport, transport);
  playAuditions(engine);
  EventCursor events(block.events, block.numEvents);
  updateMasterCoefficients(engine, engine.masterCoefficients);

  // Nothing can change a voice between two samples unless a tick or an
  // event is due, so the block renders in segments that end before each
  // such sample; the tick check and the events of a segment's first sample
  // run before any of its samples renders.
  float peakLeft = 0.0f;
  float peakRight = 0.0f;
  for (std::int32_t i = 0, count = 0; i < numSamples; i += count) {
    if (transport.running) sequencerTick(engine, samplePosition(transport, i));
    for (; events.dueAt(i); events.next()) handleEvent(engine, events.event());
    count = numSamples - i < kSegmentSamples ? numSamples - i : kSegmentSamples;
    count = events.samplesBeforeNext(i, count);
    count = samplesBeforeNextTick(engine, transport, i, count);
    renderSegment(engine, transport, routing, i, count);
    writeSegment(out, i, count, engine.mixFrames, peakLeft, peakRight);
    for (std::uint32_t routed = routing.routed; routed != 0; routed &= routed - 1) {
      const int p = std::countr_zero(routed);
      writePadSegment(routing.buses[p], i, count, engine.padFrames[p], routing.soundLeft[p], routing.soundRight[p]);
    }
  }
  main.silenceFlags = (peakLeft == 0.0f ? 1u : 0u) | (peakRight == 0.0f ? 2u : 0u);
  for (std::uint32_t routed = routing.routed; routed != 0; routed &= routed - 1) {
    const int p = std::countr_zero(routed);
    block.outputs[padOutputBus(p)].silenceFlags = (routing.soundLeft[p] ? 0u : 1u) | (routing.soundRight[p] ? 0u : 2u);
  }
  engine.peakLeft.store(peakLeft, kRelaxed);
  engine.peakRight.store(peakRight, kRelaxed);
  sequencerBlockEnd(engine, transport, numSamples);
  engine.blocksFinished.store(engine.blocksStarted.load(kRelaxed), std::memory_order_release);
}

}  // namespace quor
