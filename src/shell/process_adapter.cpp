/*
 * Turns one host process call into one engine Block. processBlock collects parameter changes and
 * bus descriptions in stack arrays, reads the transport, and hands renderBlock pointers to these
 * locals, so nothing in the Block may be kept after the call. Parameters and transport are read
 * before rendering starts, while HostEvents is a live view of the host's list. The silence flags
 * return to the host last, once the engine has set them.
 */
#include "shell/process_adapter.h"

namespace quor {

using namespace vst3;

std::int32_t readParameterChanges(IParameterChanges* changes, ParamChange* out) {
  if (!changes) return 0;
  const int32 count = changes->getParameterCount();
  if (count <= 0) return 0;
  // Each queue stores at most one change, so this cap keeps the writes inside out's kNumParams
  // entries; queues beyond it are not read.
  const int32 queues = count < kNumParams ? count : kNumParams;
  std::int32_t stored = 0;
  for (int32 index = 0; index < queues; ++index) {
    IParamValueQueue* queue = changes->getParameterData(index);
    if (!queue) continue;
    const int32 points = queue->getPointCount();
    if (points <= 0) continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    // With 3 points this fetches index 2. stored moves on only after a successful fetch, so
    // skipped queues leave no gaps in out.
    if (queue->getPoint(points - 1, offset, value) != kResultOk) continue;
    out[stored++] = ParamChange{queue->getParameterId(), offset, value};
  }
  return stored;
}

std::int32_t HostEvents::count() const { return list_ ? list_->getEventCount() : 0; }

// list_ is used unchecked here; count() gives 0 without a list, so callers must keep index below
// count().
bool HostEvents::event(std::int32_t index, BlockEvent& out) {
  Event event{};
  if (list_->getEvent(index, event) != kResultOk) return false;
  out = BlockEvent{event.sampleOffset, BlockEventKind::kNone, 0, 0.0f, -1, 0};
  if (event.busIndex != 0) return true;
  if (event.type == kNoteOnEvent) {
    out.kind = BlockEventKind::kNoteOn;
    out.pitch = event.noteOn.pitch;
    out.velocity = event.noteOn.velocity;
    out.noteId = event.noteOn.noteId;
    out.channel = event.noteOn.channel;
  } else if (event.type == kNoteOffEvent) {
    out.kind = BlockEventKind::kNoteOff;
    out.pitch = event.noteOff.pitch;
    out.velocity = event.noteOff.velocity;
    out.noteId = event.noteOff.noteId;
    out.channel = event.noteOff.channel;
  }
  return true;
}

Transport readTransport(const ProcessContext* context) {
  Transport transport{};
  if (!context) return transport;
  transport.hasPlayState = true;
  transport.playing = (context->state & kPlaying) != 0;
  transport.hasTempo = (context->state & kTempoValid) != 0;
  // Tempo and musical position are copied even when their flags are clear, so a reader must test
  // hasTempo or hasMusicalPosition first.
  transport.tempo = context->tempo;
  transport.hasMusicalPosition = (context->state & kProjectTimeMusicValid) != 0;
  transport.musicalPosition = context->projectTimeMusic;
  transport.hasSamplePosition = true;
  transport.samplePosition = context->projectTimeSamples;
  return transport;
}

void processBlock(Engine& engine, ProcessData& data) {
  ParamChange changes[kNumParams];
  HostEvents events(data.inputEvents);
  OutputBus buses[kNumOutputBuses];
  std::int32_t numOutputs = 0;
  if (data.outputs && data.numOutputs > 0) numOutputs = data.numOutputs < kNumOutputBuses ? data.numOutputs : kNumOutputBuses;
  const bool wide = data.symbolicSampleSize == kSample64;
  for (std::int32_t b = 0; b < numOutputs; ++b) {
    // The host's two channel pointers share one word: only the block's size is read.
    const AudioBusBuffers& bus = data.outputs[b];
    buses[b] = OutputBus{bus.numChannels, wide ? nullptr : bus.channelBuffers32, wide ? bus.channelBuffers64 : nullptr,
                         bus.silenceFlags};
  }
  Block block{};
  block.numSamples = data.numSamples;
  block.sampleSize = wide ? SampleSize::kFloat64 : SampleSize::kFloat32;
  block.paramChanges = changes;
  block.numParamChanges = readParameterChanges(data.inputParameterChanges, changes);
  block.events = &events;
  block.numEvents = events.count();
  block.transport = readTransport(data.processContext);
  block.outputs = buses;
  block.numOutputs = numOutputs;
  renderBlock(engine, block);
  // Host buses beyond kNumOutputBuses were not rendered and keep the flags they came with.
  for (std::int32_t b = 0; b < numOutputs; ++b) data.outputs[b].silenceFlags = buses[b].silenceFlags;
}

}  // namespace quor
