// Sample records: one decoded or synthesized sound, shared by reference
// between its pad slot and the voices that play it (the slot hand-off is
// the engine's: engine/sample_slots.h).
#pragma once
#include <atomic>
#include <cstdint>

namespace quor {

inline constexpr std::uint32_t kMinSampleFrames = 2;
inline constexpr std::uint32_t kMaxSampleFrames = 11520000;  // 60 s at 192 kHz
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 192000.0;
inline constexpr int kSampleNameBytes = 128;
// A pad plays 1 to 8 samples ("layers"), each over a range of MIDI
// velocities 1..127.
inline constexpr int kMaxLayers = 8;
inline constexpr int kMinLayerVelocity = 1;
inline constexpr int kMaxLayerVelocity = 127;

struct Sample {
  // 1 for the slot or loading area that holds the sample, plus 1 per voice playing it.
  std::atomic<std::int32_t> refCount;
  std::uint32_t frameCount;
  double sampleRate;
  char name[kSampleNameBytes];
  float* frames;  // 2 * frameCount, interleaved left, right; owned
  Sample* next;   // retired-list link, meaningful only while retired
  std::uint64_t retiredAtBlock;  // the engine's blocksStarted when it was retired
  bool onRetiredList;            // [ui] the record waits on the engine's retired list
  // A pad of several layers is one record, published into its slot as a
  // plain sample is, so that the audio thread sees a pad's layers as one
  // unit: layerCount 2..8, each layer holding one reference, velocity
  // ranges per layer, and layer 0's frames, rate and name shown as the
  // record's own (borrowed, not owned), so that every reader of a pad's
  // sample sees its first layer. A plain sample has layerCount 0 and plays
  // every velocity. Fixed once the record is published.
  std::int32_t layerCount;
  bool borrowsFrames;
  Sample* layers[kMaxLayers];
  std::uint8_t velocityLow[kMaxLayers];
  std::uint8_t velocityHigh[kMaxLayers];
};

// A layer as a pad is built from: its sample and its velocity range.
struct LayerSpec {
  Sample* sample;
  int velocityLow;   // 1..127
  int velocityHigh;  // velocityLow..127
};

// [any-thread] A zeroed sample with one reference, or null when the limits
// refuse the arguments or memory runs out. Never call on the audio thread.
Sample* createSample(std::uint32_t frameCount, double sampleRate);

// [any-thread] The same with the frames left unset, for a caller that
// overwrites every frame (or frees the sample) before anyone else sees it.
Sample* createSampleForOverwrite(std::uint32_t frameCount, double sampleRate);

// [ui-thread] The record of a pad playing these layers (1..8, each with a
// sample and a range within 1..127, low <= high), taking one more reference
// on every layer's sample (the caller keeps its own). One layer gives that
// sample itself with a reference added; null for a bad list or when memory
// runs out (no reference taken).
Sample* createLayeredSample(const LayerSpec* layers, int count);

// [any-thread] How many layers the record plays (1 for a plain sample), and
// layer i's sample and range (for a plain sample: itself, 1..127).
inline int layerCountOf(const Sample& sample) { return sample.layerCount > 1 ? sample.layerCount : 1; }
inline const Sample* layerSample(const Sample& sample, int i) { return sample.layerCount > 1 ? sample.layers[i] : &sample; }
inline int layerLow(const Sample& sample, int i) { return sample.layerCount > 1 ? sample.velocityLow[i] : kMinLayerVelocity; }
inline int layerHigh(const Sample& sample, int i) { return sample.layerCount > 1 ? sample.velocityHigh[i] : kMaxLayerVelocity; }
// [any-thread] The even split of 1..127 over `count` layers (1..8): layer
// i's lowest and highest velocity (two layers: 1..63 and 64..127).
inline void evenLayerRange(int count, int i, int& low, int& high) {
  low = kMinLayerVelocity + (kMaxLayerVelocity * i) / count;
  high = (kMaxLayerVelocity * (i + 1)) / count;
}
// [any-thread] Frame count of every layer together.
std::uint64_t layerFrameTotal(const Sample& sample);

// [ui-thread] Frees the frames, then the record. Null is allowed. A layered
// record that no one else has seen drops its layers' references and frees
// those left without any; a published one is taken apart by the engine's
// reclaim (engine/sample_slots.h) instead.
void freeSample(Sample* sample);

}  // namespace quor
