// Sample records. Samples are created and freed on the UI thread only; the
// audio thread just counts references, so it never allocates or frees.
#include "samples/sample.h"

#include <cstdlib>
#include <new>

namespace quor {

namespace {

Sample* allocateSample(std::uint32_t frameCount, double sampleRate, bool zeroed) {
  if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate)) return nullptr;
  if (frameCount < kMinSampleFrames || frameCount > kMaxSampleFrames) return nullptr;
  auto* sample = new (std::nothrow) Sample{};
  if (!sample) return nullptr;
  const std::size_t values = 2 * static_cast<std::size_t>(frameCount);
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

void freeSample(Sample* sample) {
  if (!sample) return;
  std::free(sample->frames);
  delete sample;
}

}  // namespace quor
