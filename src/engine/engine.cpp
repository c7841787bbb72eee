// Engine setup, reset, teardown, a block's parameter changes and the
// once-per-block resolution of parameters into plain settings.
#include "engine/engine.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/block.h"
#include "engine/dsp_basics.h"
#include "engine/sample_slots.h"
#include "engine/voice.h"
#include "platform/pages.h"

namespace quor {

namespace {

// Comb lengths of the master reverb in seconds: four left, four right.
constexpr double kCombSeconds[kNumCombs] = {0.0297, 0.0371, 0.0411, 0.0437, 0.0308, 0.0387, 0.0429, 0.0473};

// The memory comes zeroed, so a fresh delay line or comb starts silent. It is released with
// std::free, and the result is null when memory runs out.
float* allocateFloats(std::size_t count) { return static_cast<float*>(std::calloc(count, sizeof(float))); }

// The voices' delay lines and the master's, all of one capacity, are parts
// of one mapping of fresh zero pages, in that order: only the frames a delay
// ever reaches cost memory and zeroing, and most voices never use theirs;
// one mapping is one system call to make and one to return, not 65. Each
// part starts on a page of its own, as a mapping of its own would.
constexpr int kDelayLines = kNumVoices + 1;
constexpr std::size_t kPageBytes = 4096;

DelayLine& delayLine(Engine& engine, int k) { return k < kNumVoices ? engine.voices[k].delay : engine.masterDelay; }

std::size_t delayStrideBytes(std::int32_t frames) {
  const std::size_t bytes = 2 * static_cast<std::size_t>(frames) * sizeof(float);
  return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}

// The mapping starts at the first voice's line.
void freeDelayLines(Engine& engine) {
  freePages(engine.voices[0].delay.buffer, kDelayLines * delayStrideBytes(engine.voices[0].delay.capacity));
  for (int k = 0; k < kDelayLines; ++k) {
    delayLine(engine, k).buffer = nullptr;
    delayLine(engine, k).capacity = 0;
  }
}

bool allocateDelayLines(Engine& engine, std::int32_t frames) {
  freeDelayLines(engine);
  const std::size_t stride = delayStrideBytes(frames);
  auto* pages = static_cast<std::uint8_t*>(allocatePages(kDelayLines * stride));
  if (!pages) return false;
  for (int k = 0; k < kDelayLines; ++k) {
    DelayLine& line = delayLine(engine, k);
    line.buffer = reinterpret_cast<float*>(pages + static_cast<std::size_t>(k) * stride);
    line.capacity = frames;
    line.writeIndex = 0;
    line.filled = 0;
  }
  return true;
}

// Every pad's generator gets its own seed, fixed, so that an instance
// renders the same for the same state and events.
void resetRoundRobin(Engine& engine) {
  for (int p = 0; p < kNumPads; ++p) {
    for (auto& last : engine.roundRobinLast[p]) last = -1;
    engine.roundRobinRandom[p] = 0x9E3779B9u ^ (static_cast<std::uint32_t>(p + 1) * 0x85EBCA6Bu);
  }
}

// Gives back the voice's one counted reference. Clearing the pointer keeps a second call from
// lowering the count again; the sample is not freed here, even at zero.
void dropVoiceSample(Voice& voice) {
  if (voice.sample) {
    voice.sample->refCount.fetch_sub(1);
    voice.sample = nullptr;
  }
}

}  // namespace

void initEngine(Engine& engine) {
  for (int id = 0; id < kNumParams; ++id) storeParam(engine, static_cast<ParamId>(id), defaultNormalizedValue(id));
  for (float& from : engine.resolvedFrom) from = std::numeric_limits<float>::quiet_NaN();
  // Every word is resolved in the first block.
  for (int c = 0; c < kNumParamChunks; ++c) {
    const int words = kNumParams - 32 * c < 32 ? kNumParams - 32 * c : 32;
    engine.storedParams[c].store(words == 32 ? ~0u : (1u << words) - 1u);
  }
  engine.storedParamChunks.store((1u << kNumParamChunks) - 1u);
  for (auto& row : engine.pattern.cells) {
    for (StepCell& cell : row) resetStepCell(cell);
  }
  for (auto& step : engine.currentStep) step.store(-1, kRelaxed);
  engine.sampleRate = 48000.0;
  engine.tempo = 120.0;
  engine.displayTempo.store(120.0f, kRelaxed);
  engine.masterDelay.smoothedDelay = 18000.0f;  // 375 ms at 48 kHz
  engine.masterGatorGain = 1.0f;
  for (int v = 0; v < kNumVoices; ++v) engine.voices[v].pad = v / kVoicesPerPad;
  engine.swing = 0.5;
  resetRoundRobin(engine);
  engine.prepared = false;
}

bool prepareEngine(Engine& engine, double sampleRate) {
  if (!(std::fabs(sampleRate) < 1e300) || sampleRate > kMaxEngineRate || sampleRate < kMinEngineRate) return false;
  engine.prepared = false;
  resetEngine(engine);
  engine.sampleRate = sampleRate;
  const auto frames = static_cast<std::int32_t>(sampleRate * 1.51) + 8;
  for (int v = 0; v < kNumVoices; ++v) engine.voices[v].pad = v / kVoicesPerPad;
  if (!allocateDelayLines(engine, frames)) return false;
  for (int k = 0; k < kNumCombs; ++k) {
    CombFilter& comb = engine.reverbCombs[k];
    const std::int32_t length = static_cast<std::int32_t>(kCombSeconds[k] * sampleRate) + 1;
    // resetEngine has zeroed a comb of the same length already.
    if (comb.buffer && comb.length == length) continue;
    std::free(comb.buffer);
    comb.length = length;
    comb.buffer = allocateFloats(static_cast<std::size_t>(comb.length));
    comb.index = 0;
    comb.state = 0.0f;
    if (!comb.buffer) {
      comb.length = 0;
      return false;
    }
  }
  engine.prepared = true;
  return true;
}

void resetEngine(Engine& engine) {
  for (Voice& voice : engine.voices) {
    dropVoiceSample(voice);
    voice.active = false;
    resetVoiceState(voice);
    voice.delay.writeIndex = 0;
    voice.delay.filled = 0;
    voice.lastOutput[0] = voice.lastOutput[1] = 0.0f;
  }
  engine.masterDelay.writeIndex = 0;
  engine.masterDelay.filled = 0;
  for (CombFilter& comb : engine.reverbCombs) {
    for (std::int32_t i = 0; i < comb.length && comb.buffer; ++i) comb.buffer[i] = 0.0f;
    comb.index = 0;
    comb.state = 0.0f;
  }
  for (int c = 0; c < 2; ++c) {
    engine.masterLowpassState[c] = 0.0f;
    engine.masterHighpassState[c] = 0.0f;
    engine.masterHighpassInput[c] = 0.0f;
  }
  engine.compEnvelope = 0.0f;
  engine.masterGatorGain = 1.0f;
  engine.seqRunning = false;
  for (auto& step : engine.currentStep) step.store(-1, kRelaxed);
  engine.stepsShown = false;
  resetRoundRobin(engine);
}

void destroyEngine(Engine& engine) {
  resetEngine(engine);
  freeDelayLines(engine);
  for (CombFilter& comb : engine.reverbCombs) {
    std::free(comb.buffer);
    comb.buffer = nullptr;
    comb.length = 0;
  }
  engine.prepared = false;
  releaseAllSamples(engine);
}

void applyParameterChanges(Engine& engine, const ParamChange* changes, std::int32_t count) {
  if (!changes) return;
  for (std::int32_t index = 0; index < count; ++index) {
    const ParamChange& change = changes[index];
    if (change.id >= static_cast<std::uint32_t>(kNumParams)) continue;
    const auto narrowed = static_cast<float>(change.value);
    if (!std::isfinite(narrowed)) continue;
    storeParam(engine, change.id, clamp01(narrowed));
  }
}

namespace {

// Resolves the word into its plain value unless it is the one it was
// resolved from last time (compared bit for bit); true when it was not.
bool resolveWord(Engine& engine, ParamId id, const ParamDescriptor& descriptor, float& plain) {
  const float normalized = engine.params[id].load(kRelaxed);
  float& from = engine.resolvedFrom[id];
  if (std::memcmp(&from, &normalized, sizeof normalized) == 0) return false;
  from = normalized;
  plain = descriptorToPlain(descriptor, normalized);
  return true;
}

// Resolves one stored word; bit p of the result: a lockable setting of pad p changed.
std::uint32_t resolveStoredWord(Engine& engine, ParamId id) {
  if (id < kFirstMasterParam) {
    const int pad = static_cast<int>(id) / kParamsPerPad;
    const int k = static_cast<int>(id) % kParamsPerPad;
    const bool changed = resolveWord(engine, id, kPadParamDescriptors[k], engine.padValues[pad][k]);
    return changed && k < kNumLockableParams ? 1u << pad : 0u;
  }
  if (id < kFirstMasterParam + kNumMasterParams) {
    const int m = static_cast<int>(id - kFirstMasterParam);
    resolveWord(engine, id, kMasterParamDescriptors[m], engine.masterValues[m]);
  } else if (isPadChokeParam(id)) {
    engine.padChokeGroup[id - kFirstPadChokeParam] = static_cast<std::int32_t>(toPlain(id, loadParam(engine, id)));
  } else if (isPadRoundRobinParam(id)) {
    engine.padRoundRobinRandom[id - kFirstPadRoundRobinParam] = toPlain(id, loadParam(engine, id)) > 0.5f;
  } else if (id == kParamSwing) {
    engine.swing = toPlain(id, loadParam(engine, id));
  }
  // The other words are read where they are used.
  return 0;
}

}  // namespace

void resolveBlockSettings(Engine& engine) {
  // Most blocks store no parameter: the plain values stay as they are. The
  // relaxed look first spares those blocks the read-modify-write; a bit it
  // misses is taken by the next block.
  if (engine.storedParamChunks.load(kRelaxed) == 0) return;
  std::uint32_t revised = 0;
  for (std::uint32_t chunks = engine.storedParamChunks.exchange(0); chunks != 0; chunks &= chunks - 1) {
    const int c = std::countr_zero(chunks);
    for (std::uint32_t words = engine.storedParams[c].exchange(0); words != 0; words &= words - 1) {
      revised |= resolveStoredWord(engine, static_cast<ParamId>(32 * c + std::countr_zero(words)));
    }
  }
  // A voice's settings follow only its pad's values and its own locks, which
  // stay as they were at its trigger. Every voice was resolved at its pad's
  // revision by the last block or by its trigger, so only the voices of a
  // pad revised in this block are behind.
  for (; revised != 0; revised &= revised - 1) {
    const int pad = std::countr_zero(revised);
    engine.padRevision[pad] += 1;
    for (int v = 0; v < kVoicesPerPad; ++v) {
      Voice& voice = engine.voices[pad * kVoicesPerPad + v];
      if (voice.active && voice.chain.resolvedRevision != engine.padRevision[pad]) resolveVoiceSettings(engine, voice);
    }
  }
}

}  // namespace quor
