// Blocks for programs that drive the engine directly (tests, benchmarks,
// tools): an event list, parameter changes and a stereo output with its own
// buffers, assembled into the engine's Block (engine/block.h).
//
//   direct::EventList events;
//   events.noteOn(0, 36, 0.8f);
//   direct::StereoBlock out(512);
//   out.setEvents(&events);
//   out.setTransport(direct::playingTransport(120.0, 0.0));
//   renderBlock(engine, out.block());
//   float first = out.left(0);
//
// Filled by one thread before a block renders and read by the engine while
// it renders; never both at once. Nothing here allocates once the lists
// are filled and the block is made, so a block can render under a heap count.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/block.h"

namespace quor::direct {

// Events in list order, read by the engine while the block renders.
class EventList final : public EventSource {
 public:
  void noteOn(std::int32_t offset, int pitch, float velocity, std::int32_t noteId = -1, int channel = 0);
  void noteOff(std::int32_t offset, int pitch, std::int32_t noteId = -1, int channel = 0);
  // An event the engine passes over, holding its place in the order.
  void other(std::int32_t offset);
  void add(const BlockEvent& event) { events_.push_back(event); }
  void clear() { events_.clear(); }
  std::int32_t count() const { return static_cast<std::int32_t>(events_.size()); }
  const std::vector<BlockEvent>& events() const { return events_; }

  bool event(std::int32_t index, BlockEvent& out) override;

 private:
  std::vector<BlockEvent> events_;
};

// One value per parameter for the block, as a host's queue gives its last
// point: adding a parameter again replaces its value and offset.
class ParameterChanges {
 public:
  void add(std::uint32_t id, double value, std::int32_t offset = 0);
  void clear() { changes_.clear(); }
  const ParamChange* data() const { return changes_.data(); }
  std::int32_t count() const { return static_cast<std::int32_t>(changes_.size()); }

 private:
  std::vector<ParamChange> changes_;
};

// A transport that plays at `tempo` from musical position `ppq`, with every
// value given (the sample position as `samples`).
Transport playingTransport(double tempo, double ppq, std::int64_t samples = 0);

// A stereo main output with its own buffers, and the Block that renders into it.
class StereoBlock {
 public:
  explicit StereoBlock(std::int32_t numSamples, bool doublePrecision = false);
  StereoBlock(const StereoBlock&) = delete;
  StereoBlock& operator=(const StereoBlock&) = delete;

  // What the block reads (null: none); the lists are read as they stand
  // when block() is called.
  void setEvents(EventList* events) { events_ = events; }
  void setChanges(const ParameterChanges* changes) { changes_ = changes; }
  void setTransport(const Transport& transport) { block_.transport = transport; }
  Transport& transport() { return block_.transport; }
  // The block to render, pointing at this output and the lists set above.
  const Block& block();
  OutputBus& bus() { return bus_; }

  float left(std::int32_t i) const;
  float right(std::int32_t i) const;
  // Fills both channels with a marker so that untouched samples show.
  void fill(double value);
  std::int32_t size() const { return numSamples_; }
  bool doublePrecision() const { return double_; }

 private:
  std::int32_t numSamples_;
  bool double_;
  std::vector<float> left32_, right32_;
  std::vector<double> left64_, right64_;
  float* pointers32_[2] = {};
  double* pointers64_[2] = {};
  OutputBus bus_{};
  Block block_{};
  EventList* events_ = nullptr;
  const ParameterChanges* changes_ = nullptr;
};

// Several stereo output buses with their own single-precision buffers, for
// a block with the pads' own outputs: point a Block's outputs at buses()
// and its numOutputs at count().
class OutputBuses {
 public:
  OutputBuses(std::int32_t numSamples, std::int32_t numBuses);
  OutputBuses(const OutputBuses&) = delete;
  OutputBuses& operator=(const OutputBuses&) = delete;

  OutputBus* buses() { return buses_.data(); }
  std::int32_t count() const { return static_cast<std::int32_t>(buses_.size()); }
  // Renders `block` into these buses instead of its own.
  void render(Engine& engine, const Block& block);
  // The bus's channel pointers become null, as a host gives an inactive bus.
  void dropChannels(std::int32_t bus);
  float left(std::int32_t bus, std::int32_t i) const { return samples_[index(bus, 0, i)]; }
  float right(std::int32_t bus, std::int32_t i) const { return samples_[index(bus, 1, i)]; }
  void fill(float value);

 private:
  std::size_t index(std::int32_t bus, int channel, std::int32_t i) const {
    return (2 * static_cast<std::size_t>(bus) + static_cast<std::size_t>(channel)) * numSamples_ + static_cast<std::size_t>(i);
  }
  std::size_t numSamples_;
  std::vector<float> samples_;
  std::vector<float*> pointers_;
  std::vector<OutputBus> buses_;
};

}  // namespace quor::direct
