/*
 * Builds the inputs and outputs that a process call reads and writes. The list classes keep their
 * entries in vectors and answer interface queries through one shared helper. Their reference
 * counts are constant, so release never frees them: the declaring code owns them and must keep
 * them alive while the plug-in uses them. The block classes own sample buffers and link a
 * ProcessData to them by raw pointers, so those vectors must keep their size after construction.
 */
#include "host/process_objects.h"

#include "vst3/ids.h"

namespace quor::host {

using namespace vst3;

namespace {

// Answers for FUnknown and for the one interface named by own; another id leaves null in *obj.
// Callers cast this to the interface first, so the stored address is the one a plug-in expects. No
// reference is added, as the objects are not counted.
template <typename Interface>
tresult answerQuery(Interface* self, const Uid& own, const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, own)) {
    *obj = self;
    return kResultOk;
  }
  return kNoInterface;
}

}  // namespace

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  return answerQuery(static_cast<IParamValueQueue*>(this), kIParamValueQueueIid, iid, obj);
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  // A bad index leaves both outputs untouched.
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  sampleOffset = points_[static_cast<std::size_t>(index)].offset;
  value = points_[static_cast<std::size_t>(index)].value;
  return kResultOk;
}

// Points are appended in call order and not sorted by offset, so callers add them in rising order.
// index receives the new point's position, 0 for the first.
tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  index = getPointCount();
  points_.push_back({sampleOffset, value});
  return kResultOk;
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return answerQuery(static_cast<IParameterChanges*>(this), kIParameterChangesIid, iid, obj);
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return &queues_[static_cast<std::size_t>(index)];
}

// Keeps one queue per parameter id, found by a linear search. The returned pointer refers into
// queues_, so it holds only until another queue is added or the list is cleared.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (std::size_t i = 0; i < queues_.size(); ++i) {
    if (queues_[i].getParameterId() == id) {
      index = static_cast<int32>(i);
      return &queues_[i];
    }
  }
  // The count before the append is the index of the new queue.
  index = getParameterCount();
  queues_.emplace_back(id);
  return &queues_.back();
}

// add(7, 0.2, 0) followed by add(7, 0.8, 64) gives one queue for id 7 with two points.
void ParameterChanges::add(ParamID id, ParamValue value, int32 offset) {
  int32 index = 0;
  int32 pointIndex = 0;
  addParameterData(id, index)->addPoint(offset, value, pointIndex);
}

tresult EventList::queryInterface(const TUID iid, void** obj) {
  return answerQuery(static_cast<IEventList*>(this), kIEventListIid, iid, obj);
}

tresult EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount()) return kResultFalse;
  e = events_[static_cast<std::size_t>(index)];
  return kResultOk;
}

// Stores a copy at the end; as with noteOn and noteOff, the order of calls is the order the
// plug-in reads.
tresult EventList::addEvent(Event& e) {
  events_.push_back(e);
  return kResultOk;
}

void EventList::noteOn(std::int32_t offset, int pitch, float velocity, std::int32_t noteId, int channel,
                       std::int32_t bus) {
  // Value-initialized so that the fields not set below do not hold leftover memory.
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = offset;
  e.type = kNoteOnEvent;
  e.noteOn.channel = static_cast<int16>(channel);
  e.noteOn.pitch = static_cast<int16>(pitch);
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = noteId;
  events_.push_back(e);
}

void EventList::noteOff(std::int32_t offset, int pitch, std::int32_t noteId, int channel, std::int32_t bus) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = offset;
  e.type = kNoteOffEvent;
  e.noteOff.channel = static_cast<int16>(channel);
  e.noteOff.pitch = static_cast<int16>(pitch);
  e.noteOff.noteId = noteId;
  events_.push_back(e);
}

StereoBlock::StereoBlock(std::int32_t numSamples, bool doublePrecision)
    : numSamples_(numSamples), double_(doublePrecision) {
  // A zero or negative length gives empty buffers instead of a huge unsigned size.
  const auto n = static_cast<std::size_t>(numSamples > 0 ? numSamples : 0);
  if (double_) {
    left64_.assign(n, 0.0);
    right64_.assign(n, 0.0);
    // The addresses are taken after assign, which may move the storage. Only the buffers of the
    // chosen precision are filled, and the other pair stays empty.
    pointers64_[0] = left64_.data();
    pointers64_[1] = right64_.data();
    bus_.channelBuffers64 = pointers64_;
  } else {
    left32_.assign(n, 0.0f);
    right32_.assign(n, 0.0f);
    pointers32_[0] = left32_.data();
    pointers32_[1] = right32_.data();
    bus_.channelBuffers32 = pointers32_;
  }
  bus_.numChannels = 2;
  data_.processMode = kRealtime;
  data_.symbolicSampleSize = double_ ? kSample64 : kSample32;
  data_.numSamples = numSamples;
  data_.numOutputs = 1;
  data_.outputs = &bus_;
}

// Double output is narrowed to float, so callers read both precisions alike. i is not checked and
// must lie in 0 to size() - 1.
float StereoBlock::left(std::int32_t i) const {
  return double_ ? static_cast<float>(left64_[static_cast<std::size_t>(i)]) : left32_[static_cast<std::size_t>(i)];
}

float StereoBlock::right(std::int32_t i) const {
  return double_ ? static_cast<float>(right64_[static_cast<std::size_t>(i)]) : right32_[static_cast<std::size_t>(i)];
}

// The pair for the unused precision is empty, so its loops do nothing.
void StereoBlock::fill(double value) {
  for (auto& v : left32_) v = static_cast<float>(value);
  for (auto& v : right32_) v = static_cast<float>(value);
  for (auto& v : left64_) v = value;
  for (auto& v : right64_) v = value;
}

MultiBusBlock::MultiBusBlock(std::int32_t numSamples, std::int32_t numBuses)
    : numSamples_(static_cast<std::size_t>(numSamples > 0 ? numSamples : 0)) {
  const auto n = static_cast<std::size_t>(numBuses > 0 ? numBuses : 0);
  // All channels share one array, left then right for each bus. With 512 samples, bus 1 has its
  // left channel at 1024 and its right at 1536, the same layout that at() computes.
  samples_.assign(2 * n * numSamples_, 0.0f);
  // Both vectors get their final size before the loop, because each bus keeps an address inside
  // pointers_ and data_ keeps that of buses_.
  pointers_.resize(2 * n);
  buses_.resize(n);
  for (std::size_t b = 0; b < n; ++b) {
    pointers_[2 * b] = samples_.data() + 2 * b * numSamples_;
    pointers_[2 * b + 1] = samples_.data() + (2 * b + 1) * numSamples_;
    buses_[b].numChannels = 2;
    buses_[b].silenceFlags = 0;
    buses_[b].channelBuffers32 = pointers_.data() + 2 * b;
  }
  data_.processMode = kRealtime;
  data_.symbolicSampleSize = kSample32;
  data_.numSamples = numSamples;
  data_.numOutputs = static_cast<int32>(n);
  data_.outputs = buses_.data();
}

// Only the pointers the plug-in sees become null. The samples stay, so left, right and channel
// still read them, and fill still covers them. index must name an existing bus.
void MultiBusBlock::dropChannels(std::int32_t index) {
  pointers_[2 * static_cast<std::size_t>(index)] = nullptr;
  pointers_[2 * static_cast<std::size_t>(index) + 1] = nullptr;
}

void MultiBusBlock::fill(float value) {
  for (float& v : samples_) v = value;
}

}  // namespace quor::host
