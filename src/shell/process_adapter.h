// The host's process call in the engine's terms: ProcessData, its parameter
// queues, event list and process context become one engine Block
// (engine/block.h), rendered, and the silence flags go back to the host's
// buses. Nothing is copied that the engine can read in place: the channel
// pointers are the host's, and events are fetched from the host's list one
// by one while the block renders.
//
// How the instance uses it, on the host's audio thread:
//
//   tresult PluginInstance::process(ProcessData& data) {
//     ... refuse sizes the engine cannot take ...
//     processBlock(*engine, data);
//   }
//
// Threads: everything here is [audio-thread] and never allocates, frees,
// locks or waits (the parameter changes of one block sit on the stack).
#pragma once
#include <cstdint>

#include "engine/block.h"
#include "engine/engine.h"
#include "vst3/interfaces.h"

namespace quor {

// [audio-thread] The last point of each of the host's queues, in queue
// order, into `out` (room for kNumParams); the count stored. At most
// kNumParams queues are read; a missing queue, one without points and one
// whose last point cannot be fetched give nothing.
std::int32_t readParameterChanges(vst3::IParameterChanges* changes, ParamChange* out);

// The host's event list as the engine's event source. Note-ons and note-offs
// of event bus 0 become notes; every other event keeps its place and offset
// as an event that does nothing. A failed fetch ends the block's events.
class HostEvents final : public EventSource {
 public:
  explicit HostEvents(vst3::IEventList* list) : list_(list) {}
  // [audio-thread] The list's event count, 0 without a list.
  std::int32_t count() const;
  // [audio-thread]
  bool event(std::int32_t index, BlockEvent& out) override;

 private:
  vst3::IEventList* list_;
};

// [audio-thread] The process context as the engine's transport; no context
// tells nothing. The sample position always counts when there is a context.
Transport readTransport(const vst3::ProcessContext* context);

// [audio-thread] Renders the host's block through the engine; the sizes are
// the caller's to check (renderBlock takes up to kMaxBlockSamples).
void processBlock(Engine& engine, vst3::ProcessData& data);

}  // namespace quor
