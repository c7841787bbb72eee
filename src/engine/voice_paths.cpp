// The choice of the voice path and the calls through it.
#include "engine/voice_paths.h"

#include <atomic>

#include "engine/voice.h"

namespace quor {

namespace {

struct PathEntries {
  void (*renderVoiceSegment)(Engine&, Voice&, const SegmentPosition&, std::int32_t, float*, float*);
  void (*renderVoices)(Engine&, const SegmentPosition&, std::int32_t, float* const*, float*);
};

constexpr PathEntries kPaths[kNumVoicePaths] = {{sse2::renderVoiceSegment, sse2::renderVoices},
                                                {avx2::renderVoiceSegment, avx2::renderVoices}};

bool processorHasAvx2() {
  // Also true only where the operating system saves the wide registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

VoicePath widestPath() { return processorHasAvx2() ? VoicePath::Avx2 : VoicePath::Sse2; }

// Written once while the module loads and again only by selectVoicePath,
// which runs while no block renders.
std::atomic<VoicePath> gActivePath{widestPath()};

}  // namespace

bool voicePathAvailable(VoicePath path) {
  switch (path) {
    case VoicePath::Sse2: return true;
    case VoicePath::Avx2: return processorHasAvx2();
  }
  return false;
}

VoicePath activeVoicePath() { return gActivePath.load(std::memory_order_relaxed); }

bool selectVoicePath(VoicePath path) {
  if (!voicePathAvailable(path)) return false;
  gActivePath.store(path, std::memory_order_relaxed);
  return true;
}

const char* voicePathName(VoicePath path) { return path == VoicePath::Avx2 ? "AVX2" : "SSE2"; }

void renderVoiceSegment(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                        float* mix, float* send) {
  kPaths[static_cast<int>(activeVoicePath())].renderVoiceSegment(engine, voice, position, count, mix, send);
}

void renderVoices(Engine& engine, const SegmentPosition& position, std::int32_t count, float* const* padMix,
                  float* send) {
  kPaths[static_cast<int>(activeVoicePath())].renderVoices(engine, position, count, padMix, send);
}

void renderVoice(Engine& engine, Voice& voice, float& left, float& right, float& send, double x) {
  float mix[2] = {left, right};
  renderVoiceSegment(engine, voice, SegmentPosition{x, 0.0, 1.0, 0}, 1, mix, &send);
  left = mix[0];
  right = mix[1];
}

}  // namespace quor
