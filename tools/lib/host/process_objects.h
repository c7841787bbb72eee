// Host objects handed to process(): parameter changes with value queues, an
// event list, and a helper that owns a stereo output for one block.
// Filled by the host's thread before a process call, read by the plug-in's
// audio thread during it; never both at once.
#pragma once
#include <cstdint>
#include <vector>

#include "vst3/interfaces.h"

namespace quor::host {

class ParamValueQueue final : public vst3::IParamValueQueue {
 public:
  explicit ParamValueQueue(vst3::ParamID id) : id_(id) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::ParamID getParameterId() override { return id_; }
  vst3::int32 getPointCount() override { return static_cast<vst3::int32>(points_.size()); }
  vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
  vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

 private:
  struct Point {
    vst3::int32 offset;
    vst3::ParamValue value;
  };
  vst3::ParamID id_;
  std::vector<Point> points_;
};

class ParameterChanges final : public vst3::IParameterChanges {
 public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::int32 getParameterCount() override { return static_cast<vst3::int32>(queues_.size()); }
  vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

  // Convenience: one point for the parameter (a new queue or the existing one).
  void add(vst3::ParamID id, vst3::ParamValue value, vst3::int32 offset = 0);
  void clear() { queues_.clear(); }

 private:
  std::vector<ParamValueQueue> queues_;
};

class EventList final : public vst3::IEventList {
 public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::int32 getEventCount() override { return static_cast<vst3::int32>(events_.size()); }
  vst3::tresult getEvent(vst3::int32 index, vst3::Event& e) override;
  vst3::tresult addEvent(vst3::Event& e) override;

  void noteOn(std::int32_t offset, int pitch, float velocity, std::int32_t noteId = -1, int channel = 0,
              std::int32_t bus = 0);
  void noteOff(std::int32_t offset, int pitch, std::int32_t noteId = -1, int channel = 0, std::int32_t bus = 0);
  void clear() { events_.clear(); }

 private:
  std::vector<vst3::Event> events_;
};

// A stereo output bus with its own buffers, and the ProcessData that points at it.
class StereoBlock {
 public:
  StereoBlock(std::int32_t numSamples, bool doublePrecision = false);
  vst3::ProcessData& data() { return data_; }
  vst3::AudioBusBuffers& bus() { return bus_; }
  float left(std::int32_t i) const;
  float right(std::int32_t i) const;
  // Fills both channels with a marker so that untouched samples show.
  void fill(double value);
  std::int32_t size() const { return numSamples_; }

 private:
  std::int32_t numSamples_;
  bool double_;
  std::vector<float> left32_, right32_;
  std::vector<double> left64_, right64_;
  float* pointers32_[2];
  double* pointers64_[2];
  vst3::AudioBusBuffers bus_{};
  vst3::ProcessData data_{};
};

// Several stereo output buses with their own single-precision buffers, and
// the ProcessData that points at them: bus 0 the main output, then the
// pads' own outputs, as a host gives them to a plug-in with many outputs.
class MultiBusBlock {
 public:
  MultiBusBlock(std::int32_t numSamples, std::int32_t numBuses);
  MultiBusBlock(const MultiBusBlock&) = delete;
  MultiBusBlock& operator=(const MultiBusBlock&) = delete;

  vst3::ProcessData& data() { return data_; }
  vst3::AudioBusBuffers& bus(std::int32_t index) { return buses_[static_cast<std::size_t>(index)]; }
  // The bus's channel pointers become null, as hosts give an inactive bus.
  void dropChannels(std::int32_t index);
  float left(std::int32_t index, std::int32_t i) const { return samples_[at(index, 0, i)]; }
  float right(std::int32_t index, std::int32_t i) const { return samples_[at(index, 1, i)]; }
  const float* channel(std::int32_t index, int c) const { return samples_.data() + at(index, c, 0); }
  // Fills every channel with a marker so that untouched samples show.
  void fill(float value);
  std::int32_t size() const { return static_cast<std::int32_t>(numSamples_); }

 private:
  std::size_t at(std::int32_t index, int c, std::int32_t i) const {
    return (2 * static_cast<std::size_t>(index) + static_cast<std::size_t>(c)) * numSamples_ + static_cast<std::size_t>(i);
  }
  std::size_t numSamples_;
  std::vector<float> samples_;
  std::vector<float*> pointers_;
  std::vector<vst3::AudioBusBuffers> buses_;
  vst3::ProcessData data_{};
};

}  // namespace quor::host
