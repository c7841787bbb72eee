#include "direct/stereo_block.h"

namespace quor::direct {

void EventList::noteOn(std::int32_t offset, int pitch, float velocity, std::int32_t noteId, int channel) {
  events_.push_back(BlockEvent{offset, BlockEventKind::kNoteOn, pitch, velocity, noteId, channel});
}

void EventList::noteOff(std::int32_t offset, int pitch, std::int32_t noteId, int channel) {
  events_.push_back(BlockEvent{offset, BlockEventKind::kNoteOff, pitch, 0.0f, noteId, channel});
}

void EventList::other(std::int32_t offset) {
  events_.push_back(BlockEvent{offset, BlockEventKind::kNone, 0, 0.0f, -1, 0});
}

bool EventList::event(std::int32_t index, BlockEvent& out) {
  if (index < 0 || index >= count()) return false;
  out = events_[static_cast<std::size_t>(index)];
  return true;
}

void ParameterChanges::add(std::uint32_t id, double value, std::int32_t offset) {
  for (ParamChange& change : changes_) {
    if (change.id == id) {
      change.value = value;
      change.sampleOffset = offset;
      return;
    }
  }
  changes_.push_back(ParamChange{id, offset, value});
}

Transport playingTransport(double tempo, double ppq, std::int64_t samples) {
  return Transport{true, true, true, tempo, true, ppq, true, samples};
}

StereoBlock::StereoBlock(std::int32_t numSamples, bool doublePrecision)
    : numSamples_(numSamples), double_(doublePrecision) {
  const auto n = static_cast<std::size_t>(numSamples > 0 ? numSamples : 0);
  if (double_) {
    left64_.assign(n, 0.0);
    right64_.assign(n, 0.0);
    pointers64_[0] = left64_.data();
    pointers64_[1] = right64_.data();
    bus_.channels64 = pointers64_;
  } else {
    left32_.assign(n, 0.0f);
    right32_.assign(n, 0.0f);
    pointers32_[0] = left32_.data();
    pointers32_[1] = right32_.data();
    bus_.channels32 = pointers32_;
  }
  bus_.numChannels = 2;
  block_.numSamples = numSamples;
  block_.sampleSize = double_ ? SampleSize::kFloat64 : SampleSize::kFloat32;
  block_.outputs = &bus_;
  block_.numOutputs = 1;
}

const Block& StereoBlock::block() {
  block_.events = events_;
  block_.numEvents = events_ ? events_->count() : 0;
  block_.paramChanges = changes_ ? changes_->data() : nullptr;
  block_.numParamChanges = changes_ ? changes_->count() : 0;
  return block_;
}

float StereoBlock::left(std::int32_t i) const {
  return double_ ? static_cast<float>(left64_[static_cast<std::size_t>(i)]) : left32_[static_cast<std::size_t>(i)];
}

float StereoBlock::right(std::int32_t i) const {
  return double_ ? static_cast<float>(right64_[static_cast<std::size_t>(i)]) : right32_[static_cast<std::size_t>(i)];
}

void StereoBlock::fill(double value) {
  for (auto& v : left32_) v = static_cast<float>(value);
  for (auto& v : right32_) v = static_cast<float>(value);
  for (auto& v : left64_) v = value;
  for (auto& v : right64_) v = value;
}

}  // namespace quor::direct
