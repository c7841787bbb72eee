// The per-frame work of the stages around the voice's delay, written once
// for one frame, two or four (Frame, FramePair, FrameQuad), so that the
// delay's loops can run them on the frames in their registers: the level
// before the delay and the mix after it, in one pass over the span instead of
// three. Every lane computes what the stage computes for its frame.
// Internal to the voice path's files (voice_paths.h); [audio-thread].
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/stereo_frame.h"
#include "engine/voice_paths.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quor {
namespace QUOR_VOICE_PATH {

// A frame's values, for one frame or repeated for two or four.
template <class F>
QUOR_HOT_INLINE F repeated(Frame f) {
  if constexpr (sizeof(F) == sizeof(Frame)) {
    return f;
  } else if constexpr (sizeof(F) == sizeof(FramePair)) {
    return stereo::pairOf(f);
  } else {
    return stereo::quadOf(f);
  }
}

// The last frame of one, two or four.
template <class F>
QUOR_HOT_INLINE Frame lastFrameOf(const F& x) {
  constexpr int n = static_cast<int>(sizeof(F) / sizeof(float));
  return Frame{x[n - 2], x[n - 1]};
}

template <class F>
QUOR_HOT_INLINE F loadFrames(const float* p) {
  F f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

template <class F>
QUOR_HOT_INLINE void storeFrames(float* p, const F& f) {
  std::memcpy(p, &f, sizeof f);
}

// Stereo width: mid = (L + R) x 0.5 and side = (L - R) x 0.5 x width; the
// right channel forms (R - L) x 0.5 x width, which is exactly -side.
template <class F>
QUOR_HOT_INLINE F widened(F x, float width) {
  const F other = stereo::swapped(x);
  const F mid = (x + other) * 0.5f;
  const F side = (x - other) * 0.5f * width;
  return mid + side;
}

// Width, then pan and volume, then velocity, with the gains of the block.
struct LevelKernel {
  float width;
  float velocity;
  Frame gain;

  explicit LevelKernel(const ChainCoefficients& c) : width(c.width[0]), velocity(c.velocity[0]), gain(stereo::load(c.gain)) {}
  template <class F>
  QUOR_HOT_INLINE F operator()(F x) const {
    return widened(x, width) * repeated<F>(gain) * velocity;
  }
};

// Frames that an earlier stage has already brought to their level.
struct AsTheyAre {
  template <class F>
  QUOR_HOT_INLINE F operator()(F x) const {
    return x;
  }
};

// Adds frames to the sums: mix holds interleaved frames, send the reverb
// send ((L + R) x 0.5 x "Reverb send" per frame); keeps the last frame added.
struct MixSink {
  float* mix;
  float* send;
  float reverbSend;
  Frame last;

  template <class F>
  QUOR_HOT_INLINE void operator()(std::int32_t s, F x) {
    storeFrames(mix + 2 * s, loadFrames<F>(mix + 2 * s) + x);
    const F both = (x + stereo::swapped(x)) * 0.5f * reverbSend;
    if constexpr (sizeof(F) == sizeof(Frame)) {
      send[s] += both[0];
    } else if constexpr (sizeof(F) == sizeof(FramePair)) {
      send[s] += both[0];
      send[s + 1] += both[2];
    } else {
      const FramePair sends = __builtin_shufflevector(both, both, 0, 2, 4, 6);
      stereo::storePair(send + s, stereo::loadPair(send + s) + sends);
    }
    last = lastFrameOf(x);
  }
};

// Writes frames back into the span, for stages that follow.
struct StoreSink {
  float* frames;

  template <class F>
  QUOR_HOT_INLINE void operator()(std::int32_t s, F x) {
    storeFrames(frames + 2 * s, x);
  }
};

}  // namespace QUOR_VOICE_PATH
}  // namespace quor

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
