#include "engine/sample_slots.h"

namespace quor {

namespace {

// Frees every retired sample with no references that no block can still
// hold: every block that had begun when it was retired has ended. (A voice
// takes its reference inside a block, so a count of 0 read after that block
// ended stays 0.) Nothing is freed while another reader is active.
void reclaimWalk(Engine& engine) {
  if (engine.audioInUse.load() != 0 || !engine.retiredSamples) return;
  const std::uint64_t finished = engine.blocksFinished.load(std::memory_order_acquire);
  Sample** link = &engine.retiredSamples;
  while (*link) {
    Sample* sample = *link;
    if (sample->retiredAtBlock <= finished && sample->refCount.load() == 0) {
      *link = sample->next;
      freeSample(sample);
    } else {
      link = &sample->next;
    }
  }
}

// The slot no longer holds `old`; blocks that begin from now on cannot see it.
void retire(Engine& engine, Sample* old) {
  old->retiredAtBlock = engine.blocksStarted.load();
  old->refCount.fetch_sub(1);  // the slot's reference
  old->next = engine.retiredSamples;
  engine.retiredSamples = old;
}

}  // namespace

void publishSample(Engine& engine, int pad, Sample* sample) {
  if (pad < 0 || pad >= kNumPads) {
    freeSample(sample);
    return;
  }
  Sample* old = engine.sampleSlots[pad].exchange(sample);
  if (old) retire(engine, old);
  reclaimWalk(engine);
}

void republishSample(Engine& engine, int pad, Sample* sample) {
  if (pad < 0 || pad >= kNumPads) return;
  if (sample) {
    for (Sample** link = &engine.retiredSamples; *link; link = &(*link)->next) {
      if (*link == sample) {
        *link = sample->next;
        break;
      }
    }
    sample->next = nullptr;
    sample->refCount.fetch_add(1);  // the slot's reference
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
