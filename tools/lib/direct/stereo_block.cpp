/*
 * Gathers what one render call needs: events and parameter changes go into lists, and the output
 * classes own the sample buffers that the engine's Block and buses point into. StereoBlock ties
 * the lists to its own output each time block() is called, while OutputBuses takes a finished
 * block and redirects its output. The Block holds plain pointers, so the lists and buffers must
 * outlive the render.
 */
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

// A repeated id keeps its first place in the list; only its value and offset change.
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
  // A negative size gives empty buffers, yet the block below still carries the number as passed
  // in.
  const auto n = static_cast<std::size_t>(numSamples > 0 ? numSamples : 0);
  if (double_) {
    left64_.assign(n, 0.0);
    right64_.assign(n, 0.0);
    // Pointers are taken after assign has allocated, and the vectors are never resized later, so
    // they stay valid.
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

// Counts and the changes pointer are captured here, so call this again after adding to a list:
// growth may move the changes in memory.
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
  // The vectors of the precision not in use are empty, so their loops do nothing.
  for (auto& v : left32_) v = static_cast<float>(value);
  for (auto& v : right32_) v = static_cast<float>(value);
  for (auto& v : left64_) v = value;
  for (auto& v : right64_) v = value;
}

OutputBuses::OutputBuses(std::int32_t numSamples, std::int32_t numBuses)
    : numSamples_(static_cast<std::size_t>(numSamples > 0 ? numSamples : 0)) {
  const auto n = static_cast<std::size_t>(numBuses > 0 ? numBuses : 0);
  // Channels lie one after another, left then right for each bus. With 4 samples and 2 buses, bus
  // 1 has its left at index 8 and its right at 12.
  samples_.assign(2 * n * numSamples_, 0.0f);
  pointers_.resize(2 * n);
  buses_.resize(n);
  for (std::size_t b = 0; b < n; ++b) {
    pointers_[2 * b] = samples_.data() + 2 * b * numSamples_;
    pointers_[2 * b + 1] = samples_.data() + (2 * b + 1) * numSamples_;
    buses_[b] = OutputBus{2, pointers_.data() + 2 * b, nullptr, 0};
  }
}

void OutputBuses::render(Engine& engine, const Block& block) {
  // The caller's block keeps its own outputs; the copy still shares its events and changes. Sample
  // size is forced because these buffers hold floats only.
  Block copy = block;
  copy.sampleSize = SampleSize::kFloat32;
  copy.outputs = buses_.data();
  copy.numOutputs = count();
  renderBlock(engine, copy);
}

void OutputBuses::dropChannels(std::int32_t bus) {
  // The bus reads its channels through this table, so it sees the nulls at once. The samples
  // remain, and left() and right() can still read them.
  pointers_[2 * static_cast<std::size_t>(bus)] = nullptr;
  pointers_[2 * static_cast<std::size_t>(bus) + 1] = nullptr;
}

void OutputBuses::fill(float value) {
  for (float& v : samples_) v = value;
}

}  // namespace quor::direct
