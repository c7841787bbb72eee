// The voice's own stereo delay: a gliding, linearly interpolated read with
// cross-fed feedback, and the rule that ends a finished voice once its
// echoes have stayed silent for longer than the line is long.
#include <cmath>
#include <cstring>

#include "engine/pad_chain.h"
#include "engine/stereo_frame.h"

namespace quor {

namespace {

using namespace stereo;

// The line and its settings, held in locals over a span.
struct DelayLocals {
  float* buffer;
  std::int32_t capacity;
  std::int32_t writeIndex;
  std::int32_t filled;
  std::int32_t silentSamples;
  float smoothed;
  float target;
  float mixAndCross;
  Frame keep;
  Frame cross;
  Frame feedback;
  Frame mix;
  Frame echoCross;
};

DelayLocals loadDelay(const Voice& voice) {
  const DelayLine& line = voice.delay;
  const ChainCoefficients& c = voice.chain;
  return DelayLocals{line.buffer,         line.capacity,         line.writeIndex,     line.filled,
                     voice.silentSamples, line.smoothedDelay,    c.delayTarget,       c.delayMixAndCross,
                     load(c.feedbackKeep), load(c.feedbackCross), load(c.feedback),    load(c.delayMix),
                     load(c.echoCross)};
}

void storeDelay(Voice& voice, const DelayLocals& d) {
  voice.delay.writeIndex = d.writeIndex;
  voice.delay.filled = d.filled;
  voice.delay.smoothedDelay = d.smoothed;
  voice.silentSamples = d.silentSamples;
}

template <class F>
QUOR_HOT_INLINE F pairOrFrame(Frame f) {
  if constexpr (sizeof(F) == sizeof(Frame)) {
    return f;
  } else {
    return pairOf(f);
  }
}

QUOR_HOT_INLINE std::int32_t wholeDelay(const DelayLocals& d) {
  const auto whole = static_cast<std::int32_t>(d.smoothed);
  if (whole <= 0) return 1;
  return whole > d.capacity - 2 ? d.capacity - 2 : whole;
}

// Writes the feedback of a frame (or of two) and gives it with its echoes.
template <class F>
QUOR_HOT_INLINE F feedAndMix(const DelayLocals& d, float* write, F x, F read) {
  const F other = swapped(read);
  const F keep = pairOrFrame<F>(d.keep);
  const F cross = pairOrFrame<F>(d.cross);
  const F feedback = pairOrFrame<F>(d.feedback);
  const F fed = clampDelayWrite((read * keep + other * cross) * feedback + x);
  std::memcpy(write, &fed, sizeof fed);
  return x + read * pairOrFrame<F>(d.mix) + other * pairOrFrame<F>(d.echoCross);
}

// Once playback has ended: false when this frame ends the voice.
QUOR_HOT_INLINE bool staysActive(DelayLocals& d, Frame read) {
  if (std::fabs(read[0]) + std::fabs(read[1]) < 1e-7f) {
    d.silentSamples += 1;
  } else {
    d.silentSamples = 0;
  }
  return !(d.mixAndCross < 1e-5f || d.silentSamples > d.capacity);
}

// One frame with every index computed afresh; the delay time may glide.
QUOR_HOT_INLINE bool delayFrame(DelayLocals& d, float* frame, bool ended) {
  d.smoothed = approach(d.smoothed, d.target, kDelayGlidePerSample);
  const std::int32_t whole = wholeDelay(d);
  Frame read = both(0.0f);
  const std::int32_t at = d.writeIndex;
  if (d.filled > whole + 1) {
    const float f = d.smoothed - static_cast<float>(whole);
    std::int32_t k = at - whole;
    if (k < 0) k += d.capacity;
    const std::int32_t k1 = k == 0 ? d.capacity - 1 : k - 1;
    read = both(1.0f - f) * load(d.buffer + 2 * k) + both(f) * load(d.buffer + 2 * k1);
  }
  store(frame, feedAndMix(d, d.buffer + 2 * at, load(frame), read));
  d.writeIndex = at + 1 == d.capacity ? 0 : at + 1;
  if (d.filled < d.capacity) d.filled += 1;
  return !ended || staysActive(d, read);
}

// A line whose delay time holds still, over frames of a span in which the
// read and write positions run on without wrapping.
struct SteadyRun {
  Frame near;        // weight of the frame at the read position
  Frame far;         // weight of the frame before it
  const float* read;  // the read position at the run's first frame
  float* write;       // the write position at the run's first frame
  float* frames;      // the run's first frame
  bool pairs;         // the delay is at least 2 frames
};

// Frames t to end - 1 of the run, with the line already long enough to read
// (kRead) or not, and playback ended (kEnded) or not. Returns the frame
// after the last one rendered: end, or the one after the frame that ends
// the voice (active false).
template <bool kRead, bool kEnded>
QUOR_HOT_INLINE std::int32_t steadyFrames(DelayLocals& d, const SteadyRun& r, std::int32_t t, std::int32_t end,
                                          bool& active) {
  // Two frames at a time, which reads nothing that the first of them writes
  // as long as the delay is at least 2.
  if constexpr (!kEnded) {
    if (r.pairs) {
      const FramePair near = pairOf(r.near);
      const FramePair far = pairOf(r.far);
      for (; t + 2 <= end; t += 2) {
        FramePair read = FramePair{0.0f, 0.0f, 0.0f, 0.0f};
        if constexpr (kRead) read = near * loadPair(r.read + 2 * t) + far * loadPair(r.read + 2 * t - 2);
        float* frames = r.frames + 2 * t;
        storePair(frames, feedAndMix(d, r.write + 2 * t, loadPair(frames), read));
      }
    }
  }
  for (; t < end; ++t) {
    Frame read = both(0.0f);
    if constexpr (kRead) read = r.near * load(r.read + 2 * t) + r.far * load(r.read + 2 * t - 2);
    float* frame = r.frames + 2 * t;
    store(frame, feedAndMix(d, r.write + 2 * t, load(frame), read));
    if constexpr (kEnded) {
      if (!staysActive(d, read)) {
        active = false;
        return t + 1;
      }
    }
  }
  return end;
}

// Frames s to s + run - 1 at a delay time that holds still, with the read
// position k (at least 1) and the write position running on without
// wrapping. Returns the frames rendered: up to the one that ends the voice,
// if one does (active false).
std::int32_t steadyRun(DelayLocals& d, const ChainSpan& span, std::int32_t s, std::int32_t run, std::int32_t whole,
                       std::int32_t k, bool& active) {
  const float f = d.smoothed - static_cast<float>(whole);
  const SteadyRun r{both(1.0f - f), both(f), d.buffer + 2 * k, d.buffer + 2 * d.writeIndex, span.frames + 2 * s,
                    whole >= 2};
  // The read is silent until the line holds more than whole + 1 frames.
  const std::int32_t readsFrom = whole + 2 - d.filled;
  const std::int32_t endedFrom = span.endedFrom - s;
  std::int32_t t = 0;
  while (t < run && active) {
    const bool reading = t >= readsFrom;
    const bool ended = t >= endedFrom;
    std::int32_t end = run;
    if (!reading && readsFrom < end) end = readsFrom;
    if (!ended && endedFrom < end) end = endedFrom;
    if (reading) {
      t = ended ? steadyFrames<true, true>(d, r, t, end, active) : steadyFrames<true, false>(d, r, t, end, active);
    } else {
      t = ended ? steadyFrames<false, true>(d, r, t, end, active) : steadyFrames<false, false>(d, r, t, end, active);
    }
  }
  d.writeIndex += t;
  if (d.writeIndex == d.capacity) d.writeIndex = 0;
  d.filled = d.filled + t < d.capacity ? d.filled + t : d.capacity;
  return t;
}

}  // namespace

std::int32_t voiceDelayStage(Voice& voice, const ChainSpan& span) {
  DelayLocals d = loadDelay(voice);
  std::int32_t s = 0;
  bool active = true;
  // While the delay time glides its read position moves freely.
  for (; s < span.count && active && d.smoothed != d.target; ++s) {
    active = delayFrame(d, span.frames + 2 * s, s >= span.endedFrom);
  }
  // Then it only advances with the write position.
  const std::int32_t whole = wholeDelay(d);
  while (s < span.count && active) {
    std::int32_t k = d.writeIndex - whole;
    if (k < 0) k += d.capacity;
    if (k == 0) {
      active = delayFrame(d, span.frames + 2 * s, s >= span.endedFrom);
      ++s;
      continue;
    }
    std::int32_t run = span.count - s;
    if (run > d.capacity - d.writeIndex) run = d.capacity - d.writeIndex;
    if (run > d.capacity - k) run = d.capacity - k;
    s += steadyRun(d, span, s, run, whole, k, active);
  }
  storeDelay(voice, d);
  if (!active) voice.active = false;
  return s;
}

}  // namespace quor
