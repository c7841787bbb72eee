// The voice's own stereo delay: a gliding, linearly interpolated read with
// cross-fed feedback, and the rule that ends a finished voice once its
// echoes have stayed silent for longer than the line is long.
#include <cmath>
#include <cstring>

#include "engine/pad_chain.h"
#include "engine/prefetch.h"
#include "engine/stereo_frame.h"

// Four-frame vectors (FrameQuad) pass between always-inlined functions here;
// GCC's note that their calling convention differs without AVX does not
// concern calls that are never made.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quor {
namespace QUOR_VOICE_PATH {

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

QUOR_HOT_INLINE std::int32_t wholeDelay(const DelayLocals& d) {
  const auto whole = static_cast<std::int32_t>(d.smoothed);
  if (whole <= 0) return 1;
  return whole > d.capacity - 2 ? d.capacity - 2 : whole;
}

// Writes the feedback of a frame (or of two, or four) and gives it with its
// echoes; the gains come repeated for as many frames, made once per run of
// frames rather than on every pass.
template <class F>
QUOR_HOT_INLINE F feedAndMix(F keep, F cross, F feedback, F mix, F echoCross, float* write, F x, F read) {
  const F other = swapped(read);
  const F fed = clampDelayWrite((read * keep + other * cross) * feedback + x);
  std::memcpy(write, &fed, sizeof fed);
  return x + read * mix + other * echoCross;
}

// The same with the gains repeated here.
template <class F>
QUOR_HOT_INLINE F feedAndMix(const DelayLocals& d, float* write, F x, F read) {
  return feedAndMix(repeated<F>(d.keep), repeated<F>(d.cross), repeated<F>(d.feedback),
                    repeated<F>(d.mix), repeated<F>(d.echoCross), write, x, read);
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

// Frame s with every index computed afresh; the delay time may glide.
template <class Pre, class Post>
QUOR_HOT_INLINE bool delayFrame(DelayLocals& d, const float* frames, std::int32_t s, bool ended, const Pre& pre,
                                Post& post) {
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
  post(s, feedAndMix(d, d.buffer + 2 * at, pre(load(frames + 2 * s)), read));
  d.writeIndex = at + 1 == d.capacity ? 0 : at + 1;
  if (d.filled < d.capacity) d.filled += 1;
  return !ended || staysActive(d, read);
}

// Frames s to s + count - 1, two at a time, at a delay time that holds
// still: the read position k (at least 1) and the write position run on
// without wrapping, playback has not ended, and the line is long enough to
// read (kRead) or not. Pairs read nothing that their first frame writes, as
// the delay is at least 2.
// With a delay of at least 4, four frames at a time read nothing that the
// same four write either.
template <bool kRead, class Pre, class Post>
QUOR_HOT_INLINE void steadyPairs(const DelayLocals& d, const float* frames, std::int32_t s, std::int32_t count,
                                 std::int32_t k, FramePair near, FramePair far, bool quads, const Pre& level,
                                 Post& sink) {
  // Copies in locals: the stores of the loops could otherwise alias them and
  // have their values loaded again on every pass.
  const Pre pre = level;
  Post post = sink;
  const float* read = d.buffer + 2 * k;
  float* write = d.buffer + 2 * d.writeIndex;
  const float* in = frames + 2 * s;
  std::int32_t t = 0;
  if (kWideFrames && quads) {
    const FrameQuad nearQuad = __builtin_shufflevector(near, near, 0, 1, 2, 3, 0, 1, 2, 3);
    const FrameQuad farQuad = __builtin_shufflevector(far, far, 0, 1, 2, 3, 0, 1, 2, 3);
    const FrameQuad keep = quadOf(d.keep), cross = quadOf(d.cross), feedback = quadOf(d.feedback);
    const FrameQuad mix = quadOf(d.mix), echoCross = quadOf(d.echoCross);
    for (; t + 4 <= count; t += 4) {
      FrameQuad echo = FrameQuad{};
      if constexpr (kRead) echo = nearQuad * loadQuad(read + 2 * t) + farQuad * loadQuad(read + 2 * t - 2);
      post(s + t, feedAndMix(keep, cross, feedback, mix, echoCross, write + 2 * t, pre(loadQuad(in + 2 * t)), echo));
    }
  }
  if (t < count) {
    const FramePair keep = pairOf(d.keep), cross = pairOf(d.cross), feedback = pairOf(d.feedback);
    const FramePair mix = pairOf(d.mix), echoCross = pairOf(d.echoCross);
    for (; t < count; t += 2) {
      FramePair echo = FramePair{0.0f, 0.0f, 0.0f, 0.0f};
      if constexpr (kRead) echo = near * loadPair(read + 2 * t) + far * loadPair(read + 2 * t - 2);
      post(s + t, feedAndMix(keep, cross, feedback, mix, echoCross, write + 2 * t, pre(loadPair(in + 2 * t)), echo));
    }
  }
  sink = post;
}

// Frames from s on at a delay time that holds still; returns the frame
// after the last one rendered (fewer than the span's when the voice ends).
template <class Pre, class Post>
std::int32_t steadyDelay(DelayLocals& d, const ChainSpan& span, std::int32_t s, bool& active, const Pre& pre,
                         Post& post) {
  const std::int32_t whole = wholeDelay(d);
  const float f = d.smoothed - static_cast<float>(whole);
  const FramePair near = pairOf(both(1.0f - f));
  const FramePair far = pairOf(both(f));
  while (s < span.count && active) {
    std::int32_t k = d.writeIndex - whole;
    if (k < 0) k += d.capacity;
    const bool reading = d.filled > whole + 1;
    std::int32_t run = span.count - s;
    if (run > d.capacity - d.writeIndex) run = d.capacity - d.writeIndex;
    if (run > d.capacity - k) run = d.capacity - k;
    if (!reading && run > whole + 2 - d.filled) run = whole + 2 - d.filled;  // the first frame that reads
    if (run > span.endedFrom - s) run = span.endedFrom - s;
    run &= ~1;
    if (k == 0 || whole < 2 || run <= 0) {
      active = delayFrame(d, span.frames, s, s >= span.endedFrom, pre, post);
      ++s;
      continue;
    }
    if (reading) {
      steadyPairs<true>(d, span.frames, s, run, k, near, far, whole >= 4, pre, post);
    } else {
      steadyPairs<false>(d, span.frames, s, run, k, near, far, whole >= 4, pre, post);
    }
    d.writeIndex += run;
    if (d.writeIndex == d.capacity) d.writeIndex = 0;
    d.filled = d.filled + run < d.capacity ? d.filled + run : d.capacity;
    s += run;
  }
  return s;
}

}  // namespace

template <class Pre, class Post>
std::int32_t voiceDelayStage(Voice& voice, const ChainSpan& given, const Pre& pre, Post& post) {
  // A choked voice's emptied line cannot end it: its fade does (voice.cpp).
  ChainSpan span = given;
  if (voice.choked) span.endedFrom = span.count;
  DelayLocals d = loadDelay(voice);
  std::int32_t s = 0;
  bool active = true;
  // While the delay time glides its read position moves freely.
  for (; s < span.count && active && d.smoothed != d.target; ++s) {
    active = delayFrame(d, span.frames, s, s >= span.endedFrom, pre, post);
  }
  // Then it only advances with the write position.
  if (s < span.count && active) s = steadyDelay(d, span, s, active, pre, post);
  storeDelay(voice, d);
  if (!active) {
    voice.active = false;
    return s;
  }
  // The next span most likely has this one's length and delay time.
  const std::int32_t ahead = span.count < d.capacity - 2 ? span.count : d.capacity - 2;
  std::int32_t readFrom = d.writeIndex - wholeDelay(d) - 1;
  if (readFrom < 0) readFrom += d.capacity;
  prefetchRing(d.buffer, d.capacity, d.writeIndex, ahead);
  prefetchRing(d.buffer, d.capacity, readFrom, ahead + 1);
  return s;
}

template std::int32_t voiceDelayStage(Voice&, const ChainSpan&, const LevelKernel&, MixSink&);
template std::int32_t voiceDelayStage(Voice&, const ChainSpan&, const AsTheyAre&, MixSink&);
template std::int32_t voiceDelayStage(Voice&, const ChainSpan&, const LevelKernel&, StoreSink&);
template std::int32_t voiceDelayStage(Voice&, const ChainSpan&, const AsTheyAre&, StoreSink&);

}  // namespace QUOR_VOICE_PATH
}  // namespace quor
