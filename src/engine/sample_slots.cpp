#include "engine/sample_slots.h"

namespace quor {

namespace {

void pushRetired(Engine& engine, Sample* sample, std::uint64_t atBlock) {
  if (sample->onRetiredList) {
    if (sample->retiredAtBlock < atBlock) sample->retiredAtBlock = atBlock;
    return;
  }
  sample->retiredAtBlock = atBlock;
  sample->onRetiredList = true;
  sample->next = engine.retiredSamples;
  engine.retiredSamples = sample;
}

// A layered record about to be freed gives up its layers' references. No
// block can reach a layer through it any more, but voices may still play
// one: a layer left with references waits on the retired list from the
// record's retirement on, like any replaced sample; one left without is
// freed with the next pass.
void releaseLayers(Engine& engine, Sample* head) {
  for (int i = 0; i < head->layerCount; ++i) {
    Sample* layer = head->layers[i];
    layer->refCount.fetch_sub(1);
    pushRetired(engine, layer, head->retiredAtBlock);
    head->layers[i] = nullptr;
  }
  head->layerCount = 0;
}

// Frees every retired sample with no references that no block can still
// hold: every block that had begun when it was retired has ended. (A voice
// takes its reference inside a block, so a count of 0 read after that block
// ended stays 0.) Nothing is freed while another reader is active. Freeing
// a layered record retires its layers, so the walk repeats until a pass
// frees nothing.
void reclaimWalk(Engine& engine) {
  if (engine.audioInUse.load() != 0) return;
  const std::uint64_t finished = engine.blocksFinished.load(std::memory_order_acquire);
  for (bool freed = true; freed && engine.retiredSamples;) {
    freed = false;
    Sample** link = &engine.retiredSamples;
    while (*link) {
      Sample* sample = *link;
      if (sample->retiredAtBlock <= finished && sample->refCount.load() == 0) {
        *link = sample->next;
        sample->onRetiredList = false;
        releaseLayers(engine, sample);
        freeSample(sample);
        freed = true;
      } else {
        link = &sample->next;
      }
    }
  }
}

// The slot no longer holds `old`; blocks that begin from now on cannot see it.
void retire(Engine& engine, Sample* old) {
  old->refCount.fetch_sub(1);  // the slot's reference
  pushRetired(engine, old, engine.blocksStarted.load());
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
    for (Sample** link = &engine.retiredSamples; sample->onRetiredList && *link; link = &(*link)->next) {
      if (*link == sample) {
        *link = sample->next;
        break;
      }
    }
    sample->onRetiredList = false;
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
    sample->onRetiredList = false;
    releaseLayers(engine, sample);
    freeSample(sample);
  }
}

}  // namespace quor
