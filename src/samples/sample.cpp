// Sample records. Samples are created and freed on the UI thread only; the
// audio thread just counts references, so it never allocates or frees.
#include "samples/sample.h"

#include <cstdlib>
#include <new>

namespace quor {

namespace {

Sample* allocateSample(std::uint32_t frameCount, double sampleRate, bool zeroed) {
  // Written as a negated range test so that a NaN rate is refused as well.
  if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate)) return nullptr;
  if (frameCount < kMinSampleFrames || frameCount > kMaxSampleFrames) return nullptr;
  auto* sample = new (std::nothrow) Sample{};
  if (!sample) return nullptr;
  const std::size_t values = 2 * static_cast<std::size_t>(frameCount);
  // Both branches use the C allocator, which freeSample matches with std::free; the record itself
  // comes from new and goes with delete.
  sample->frames = static_cast<float*>(zeroed ? std::calloc(values, sizeof(float)) : std::malloc(values * sizeof(float)));
  if (!sample->frames) {
    delete sample;
    return nullptr;
  }
  sample->refCount.store(1);
  sample->frameCount = frameCount;
  sample->sampleRate = sampleRate;
  return sample;
}

}  // namespace

Sample* createSample(std::uint32_t frameCount, double sampleRate) { return allocateSample(frameCount, sampleRate, true); }

Sample* createSampleForOverwrite(std::uint32_t frameCount, double sampleRate) {
  return allocateSample(frameCount, sampleRate, false);
}

// All checks and the allocation come before the first reference is taken, so a null return leaves
// every count as it was. Layers that are themselves layered are refused, which keeps the nesting
// one level deep.
Sample* createLayeredSample(const LayerSpec* layers, int count) {
  if (!layers || count < 1 || count > kMaxLayers) return nullptr;
  for (int i = 0; i < count; ++i) {
    const LayerSpec& l = layers[i];
    if (!l.sample || l.sample->layerCount > 1) return nullptr;
    if (l.velocityLow < kMinLayerVelocity || l.velocityHigh > kMaxLayerVelocity || l.velocityLow > l.velocityHigh) {
      return nullptr;
    }
  }
  if (count == 1) {
    layers[0].sample->refCount.fetch_add(1);
    return layers[0].sample;
  }
  auto* head = new (std::nothrow) Sample{};
  if (!head) return nullptr;
  const Sample& first = *layers[0].sample;
  head->refCount.store(1);
  head->frameCount = first.frameCount;
  head->sampleRate = first.sampleRate;
  // The borrowed pointer stays valid because the loop below takes a reference on layer 0 that the
  // record holds.
  head->frames = first.frames;
  for (int c = 0; c < kSampleNameBytes; ++c) head->name[c] = first.name[c];
  head->borrowsFrames = true;
  head->layerCount = count;
  for (int i = 0; i < count; ++i) {
    // A sample listed in two layers gets two references, matching the one release per layer in
    // freeSample.
    layers[i].sample->refCount.fetch_add(1);
    head->layers[i] = layers[i].sample;
    head->velocityLow[i] = static_cast<std::uint8_t>(layers[i].velocityLow);
    head->velocityHigh[i] = static_cast<std::uint8_t>(layers[i].velocityHigh);
  }
  return head;
}

// A sample used by two layers counts twice.
std::uint64_t layerFrameTotal(const Sample& sample) {
  std::uint64_t total = 0;
  for (int i = 0; i < layerCountOf(sample); ++i) total += layerSample(sample, i)->frameCount;
  return total;
}

void freeSample(Sample* sample) {
  if (!sample) return;
  for (int i = 0; i < sample->layerCount; ++i) {
    Sample* layer = sample->layers[i];
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // A layer waiting on the retired list is left alone here, since freeing it would leave that
    // list with a dangling pointer. The recursion stops at the layer, whose own layerCount is 0.
    if (layer && layer->refCount.fetch_sub(1) == 1 && !layer->onRetiredList) freeSample(layer);
  }
  if (!sample->borrowsFrames) std::free(sample->frames);
  delete sample;
}

}  // namespace quor
