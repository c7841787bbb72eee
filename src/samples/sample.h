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

struct Sample {
  // 1 for the slot or loading area that holds the sample, plus 1 per voice playing it.
  std::atomic<std::int32_t> refCount;
  std::uint32_t frameCount;
  double sampleRate;
  char name[kSampleNameBytes];
  float* frames;  // 2 * frameCount, interleaved left, right; owned
  Sample* next;   // retired-list link, meaningful only while retired
  std::uint64_t retiredAtBlock;  // the engine's blocksStarted when it was retired
};

// [any-thread] A zeroed sample with one reference, or null when the limits
// refuse the arguments or memory runs out. Never call on the audio thread.
Sample* createSample(std::uint32_t frameCount, double sampleRate);

// [any-thread] The same with the frames left unset, for a caller that
// overwrites every frame (or frees the sample) before anyone else sees it.
Sample* createSampleForOverwrite(std::uint32_t frameCount, double sampleRate);

// [ui-thread] Frees the frames, then the record. Null is allowed.
void freeSample(Sample* sample);

}  // namespace quor
