// Sample records and the slot hand-off. Samples are created, retired and
// freed on the UI thread only; the audio thread just loads slots and counts
// references, so it never allocates or frees.
#include "samples/sample.h"

#include <cstdlib>
#include <new>

#include "engine/engine.h"

namespace quor {

namespace {

// Frees every retired sample with no references, unless a reader is active.
void reclaimWalk(Engine& engine) {
  if (engine.audioInUse.load() != 0 || !engine.retiredSamples) return;
  Sample** link = &engine.retiredSamples;
  while (*link) {
    Sample* sample = *link;
    if (sample->refCount.load() == 0) {
      *link = sample->next;
      freeSample(sample);
    } else {
      link = &sample->next;
    }
  }
}

void retire(Engine& engine, Sample* old) {
  old->refCount.fetch_sub(1);  // the slot's reference
  old->next = engine.retiredSamples;
  engine.retiredSamples = old;
}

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

void publishSample(Engine& engine, int pad, Sample* sample) {
  if (pad < 0 || pad >= kNumPads) {
    freeSample(sample);
    return;
  }
  Sample* old = engine.sampleSlots[pad].exchange(sample);
  if (old) retire(engine, old);
  reclaimWalk(engine);
}

void reclaimRetiredSamples(Engine& engine) { reclaimWalk(engine); }

void releaseAllSamples(Engine& engine) {
  for (auto& slot : engine.sampleSlots) {
    if (Sample* old = slot.exchange(nullptr)) retire(engine, old);
  }
  reclaimWalk(engine);
  while (Sample* sample = engine.retiredSamples) {
    engine.retiredSamples = sample->next;
    freeSample(sample);
  }
}

}  // namespace quor
