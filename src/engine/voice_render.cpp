// The sample reader at the head of every voice, and the rendering of a
// voice over a segment: the reader and then each stage of the pad effect
// chain run over a whole span of the segment's frames in turn, each with its
// part of the voice's state held in locals.
#include <emmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif

#include <bit>
#include <cmath>

#include "engine/dsp_basics.h"
#include "engine/math_shortcuts.h"
#include "engine/pad_chain.h"
#include "engine/prefetch.h"
#include "engine/stereo_frame.h"
#include "engine/voice.h"

// Four-lane vectors (Double4, FrameQuad) pass between always-inlined
// functions here; GCC's note that their calling convention differs without
// AVX does not concern calls that are never made.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quor {
namespace QUOR_VOICE_PATH {

namespace {

// The last output samples of every playback fade linearly to 0.
constexpr double kEndFadeSamples = 48.0;

// What the reader needs of a voice over one segment: nothing here changes
// between the samples of a segment.
struct ReaderConstants {
  const float* frames;
  std::uint32_t frameCount;
  double framesD;
  double increment;
  double fadeLength;  // 49 x |increment|: a playback further than this from its end does not fade yet
  float envelopeStep;
  bool releasing;
  bool stutter;
  double stutterLength;  // frames that a stuttering voice repeats
  std::int32_t maxPlaySamples;
  std::int32_t tailLimit;
};

struct ReaderState {
  double position;
  float envelope;
  std::int32_t playedSamples;
  std::int32_t tailSamples;
  bool ended;
};

// A stuttering voice repeats the first (reversed: the last) 1/n note of its
// sample, and lasts as long as the sample would have played unstuttered.
double stutterLength(const Engine& engine, const Voice& voice, double frames) {
  const double division = std::ldexp(1.0, static_cast<int>(voice.settings[kPadStutter]) + 1);
  const double noteSamples = engine.sampleRate * 60.0 / engine.tempo * 4.0 / division;
  const double segment = std::fabs(voice.increment) * noteSamples;
  return segment < 2.0 ? 2.0 : std::fmin(segment, frames - 1.0);
}

ReaderConstants readerConstants(const Engine& engine, const Voice& voice) {
  ReaderConstants k;
  k.frames = voice.sample->frames;
  k.frameCount = voice.sample->frameCount;
  k.framesD = voice.sample->frameCount;
  k.increment = voice.increment;
  k.fadeLength = voice.increment > 0.0 ? 49.0 * voice.increment : -49.0 * voice.increment;
  k.envelopeStep = voice.releasing ? -voice.releaseStep : voice.attackStep;
  k.releasing = voice.releasing;
  k.stutter = voice.settings[kPadStutter] > 0.5f;
  k.stutterLength = k.stutter ? stutterLength(engine, voice, k.framesD) : 0.0;
  k.maxPlaySamples = voice.maxPlaySamples;
  k.tailLimit = voice.chain.tailLimit;
  return k;
}

// Output samples left before the sample's end, divided by 48 and clamped to [0, 1].
QUOR_HOT_INLINE double endFade(const ReaderConstants& k, double p) {
  // Well before the end the quotient is above 1 whatever its rounding, so the
  // division is left out there.
  const double increment = k.increment;
  if (increment > 0.0) {
    if (k.framesD - p > k.fadeLength) return 1.0;
  } else if (1.0 + p > k.fadeLength) {
    return 1.0;
  }
  const double remaining = increment < 0.0 ? (1.0 + p) / -increment : (k.framesD - p) / increment;
  const double fade = remaining / kEndFadeSamples;
  return clamp01(fade);
}

QUOR_HOT_INLINE void stutter(const ReaderConstants& k, ReaderState& r) {
  if (k.increment > 0.0) {
    if (r.position >= k.stutterLength) r.position -= k.stutterLength;
  } else if (r.position < (k.framesD - 1.0) - k.stutterLength) {
    r.position += k.stutterLength;
  }
  if (r.playedSamples >= k.maxPlaySamples) r.ended = true;
}

// The sample at position p (at least 0, below the frame count): linear
// interpolation between neighbouring frames.
QUOR_HOT_INLINE Frame interpolate(const ReaderConstants& k, double p) {
  const auto i = static_cast<std::uint32_t>(p);
  const std::uint32_t j = i + 1 < k.frameCount ? i + 1 : i;
  const auto f = static_cast<float>(p - static_cast<double>(i));
  const Frame a = stereo::load(k.frames + 2 * static_cast<std::size_t>(i));
  const Frame b = stereo::load(k.frames + 2 * static_cast<std::size_t>(j));
  return a + f * (b - a);
}

// One frame of the playing sample under its envelope and end fade. Sets
// ended when playback finishes; the frame of that sample is discarded.
QUOR_HOT_INLINE Frame readPlaying(const ReaderConstants& k, ReaderState& r) {
  const double p = r.position;
  if (p < 0.0 || p >= k.framesD) {
    r.ended = true;
    return stereo::both(0.0f);
  }
  const Frame x = interpolate(k, p);
  float envelope = r.envelope + k.envelopeStep;
  envelope = clamp01(envelope);
  r.envelope = envelope;
  const auto fade = static_cast<float>(endFade(k, p));

  r.position = p + k.increment;
  r.playedSamples += 1;
  if (k.stutter) stutter(k, r);

  const float gain = fade * envelope;
  if (k.releasing && envelope <= 0.0f) r.ended = true;
  return x * gain;
}

// Forward playback far from the sample's end, neither releasing nor
// stuttering: the fade is exactly 1, and so is the envelope once the attack
// is over, so that the gain changes nothing. When that end is more than a
// frame away, the frame after the read position is always there and both
// come in one load. Reads frames from the first on while that holds;
// returns how many.
//
// How many frames from p on are surely that far from the end is worked out
// once, with two increments to spare for the rounding of the running
// position (at most 256 additions of a few units of 2^-29 each, against
// an increment of at least 2^-10); only the last few frames before the
// fade check the end one by one.
QUOR_HOT_INLINE std::int32_t framesSurelyBeforeFade(const ReaderConstants& k, double p, std::int32_t count) {
  const double room = (k.framesD - k.fadeLength - p) / k.increment - 2.0;
  if (!(room > 0.0)) return 0;
  return room >= static_cast<double>(count) ? count : static_cast<std::int32_t>(room);
}

// Frame a + f (b - a) for the frame at p, the frame after it always there.
QUOR_HOT_INLINE Frame interpolateWithNext(const ReaderConstants& k, double p) {
  const auto i = static_cast<std::uint32_t>(p);
  const auto f = static_cast<float>(p - static_cast<double>(i));
  const FramePair ab = stereo::loadPair(k.frames + 2 * static_cast<std::size_t>(i));
  const FramePair ba = __builtin_shufflevector(ab, ab, 2, 3, 0, 1);
  const FramePair mixed = ab + f * (ba - ab);
  return Frame{mixed[0], mixed[1]};
}

template <bool kNextThere>
QUOR_HOT_INLINE Frame interpolateSteady(const ReaderConstants& k, double p) {
  if constexpr (kNextThere) {
    return interpolateWithNext(k, p);
  } else {
    return interpolate(k, p);
  }
}

// Frames s to end - 1 at full gain, two at a time: each lane computes what
// interpolateWithNext gives for its frame. Returns the position after them.
QUOR_HOT_INLINE double readFullGainPairs(const ReaderConstants& k, double p, std::int32_t s, std::int32_t end,
                                         float* frames) {
  // Positions lie in [0, 2^31), where truncating to a signed 32-bit integer
  // is what the unsigned cast gives.
  using Int4 = std::int32_t __attribute__((vector_size(16)));
  // The increment and the frames in locals: the stores to the output frames
  // could otherwise alias the constants and have them read again on every pass.
  const double increment = k.increment;
  const float* const sampleFrames = k.frames;
  for (; kWideFrames && s + 4 <= end; s += 4) {
    const double p1 = p + increment;
    const double p2 = p1 + increment;
    const double p3 = p2 + increment;
    const Double4 positions{p, p1, p2, p3};
    const Int4 whole = __builtin_convertvector(positions, Int4);
#if defined(__AVX__)
    // The conversion back in one instruction, where the compiler splits it.
    const auto wholeD = std::bit_cast<Double4>(_mm256_cvtepi32_pd(std::bit_cast<__m128i>(whole)));
#else
    const Double4 wholeD = __builtin_convertvector(whole, Double4);
#endif
    const FramePair fractions = __builtin_convertvector(positions - wholeD, FramePair);
    const auto i0 = static_cast<std::uint32_t>(whole[0]);
    FrameQuad a, b;
    const Int4 steps = whole - __builtin_shufflevector(whole, whole, 0, 0, 0, 0);
    if (__builtin_expect(_mm_movemask_ps(std::bit_cast<__m128>(steps == Int4{0, 1, 2, 3})) == 0xF, 1)) {
      // Four frames that follow one another, as they do at about the
      // sample's own speed: the four and the four after them load at once.
      a = stereo::loadQuad(sampleFrames + 2 * static_cast<std::size_t>(i0));
      b = stereo::loadQuad(sampleFrames + 2 * static_cast<std::size_t>(i0) + 2);
    } else {
      const FramePair ab0 = stereo::loadPair(sampleFrames + 2 * static_cast<std::size_t>(i0));
      const FramePair ab1 = stereo::loadPair(sampleFrames + 2 * static_cast<std::size_t>(static_cast<std::uint32_t>(whole[1])));
      const FramePair ab2 = stereo::loadPair(sampleFrames + 2 * static_cast<std::size_t>(static_cast<std::uint32_t>(whole[2])));
      const FramePair ab3 = stereo::loadPair(sampleFrames + 2 * static_cast<std::size_t>(static_cast<std::uint32_t>(whole[3])));
      const FramePair a01 = __builtin_shufflevector(ab0, ab1, 0, 1, 4, 5);
      const FramePair a23 = __builtin_shufflevector(ab2, ab3, 0, 1, 4, 5);
      const FramePair b01 = __builtin_shufflevector(ab0, ab1, 2, 3, 6, 7);
      const FramePair b23 = __builtin_shufflevector(ab2, ab3, 2, 3, 6, 7);
      a = __builtin_shufflevector(a01, a23, 0, 1, 2, 3, 4, 5, 6, 7);
      b = __builtin_shufflevector(b01, b23, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    const FrameQuad f = __builtin_shufflevector(fractions, fractions, 0, 0, 1, 1, 2, 2, 3, 3);
    stereo::storeQuad(frames + 2 * s, a + f * (b - a));
    p = p3 + increment;
  }
  for (; s + 2 <= end; s += 2) {
    const double p1 = p + increment;
    const __m128d positions = _mm_set_pd(p1, p);
    const __m128i whole = _mm_cvttpd_epi32(positions);
    const __m128 fractions = _mm_cvtpd_ps(_mm_sub_pd(positions, _mm_cvtepi32_pd(whole)));
    const auto i0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(whole));
    const auto i1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)));
    const FramePair ab0 = stereo::loadPair(sampleFrames + 2 * static_cast<std::size_t>(i0));
    const FramePair ab1 = stereo::loadPair(sampleFrames + 2 * static_cast<std::size_t>(i1));
    const FramePair a = __builtin_shufflevector(ab0, ab1, 0, 1, 4, 5);
    const FramePair b = __builtin_shufflevector(ab0, ab1, 2, 3, 6, 7);
    const auto f = static_cast<FramePair>(_mm_unpacklo_ps(fractions, fractions));
    stereo::storePair(frames + 2 * s, a + f * (b - a));
    p = p1 + increment;
  }
  if (s < end) {
    stereo::store(frames + 2 * s, interpolateWithNext(k, p));
    p += k.increment;
  }
  return p;
}

template <bool kNextThere>
std::int32_t readSteadyFrames(const ReaderConstants& k, ReaderState& r, std::int32_t count, float* frames) {
  double p = r.position;
  float envelope = r.envelope;
  std::int32_t s = 0;
  const std::int32_t sure = framesSurelyBeforeFade(k, p, count);
  // The attack, then full gain.
  for (; s < sure && envelope < 1.0f; ++s) {
    envelope = envelope + k.envelopeStep;
    envelope = envelope > 1.0f ? 1.0f : envelope;
    stereo::store(frames + 2 * s, interpolateSteady<kNextThere>(k, p) * envelope);
    p += k.increment;
  }
  if constexpr (kNextThere) {
    p = readFullGainPairs(k, p, s, sure, frames);
    s = sure;
  } else {
    for (; s < sure; ++s) {
      stereo::store(frames + 2 * s, interpolate(k, p));
      p += k.increment;
    }
  }
  for (; s < count && k.framesD - p > k.fadeLength; ++s) {
    Frame x = interpolateSteady<kNextThere>(k, p);
    if (envelope < 1.0f) {
      envelope = envelope + k.envelopeStep;
      envelope = envelope > 1.0f ? 1.0f : envelope;
      x = x * envelope;
    }
    stereo::store(frames + 2 * s, x);
    p += k.increment;
  }
  r.position = p;
  r.envelope = envelope;
  r.playedSamples += s;
  return s;
}

std::int32_t readSteady(const ReaderConstants& k, ReaderState& r, std::int32_t count, float* frames) {
  if (k.releasing || k.stutter || !(k.increment > 0.0) || !(r.position >= 0.0) || !(k.envelopeStep >= 0.0f)) {
    return 0;
  }
  return k.fadeLength >= 1.0 ? readSteadyFrames<true>(k, r, count, frames) : readSteadyFrames<false>(k, r, count, frames);
}

// What the reader did over a span: the frames it produced (fewer than asked
// when the voice ends in the last of them) and the first frame in which
// playback had ended.
struct ReadSpan {
  std::int32_t count;
  std::int32_t endedFrom;
  bool ends;
};

// The reader over up to count frames. Once playback has ended only the
// effect tails sound: the frames are silent, and ninety seconds of tail end
// the voice, as does the end of playback itself when no delay is audible.
ReadSpan readSpan(const Engine& engine, const Voice& voice, ReaderState& r, std::int32_t count, float* frames) {
  std::int32_t s = 0;
  if (!r.ended) {
    const ReaderConstants k = readerConstants(engine, voice);
    for (s = readSteady(k, r, count, frames); s < count; ++s) {
      const Frame x = readPlaying(k, r);
      if (r.ended) break;
      stereo::store(frames + 2 * s, x);
    }
  }
  ReadSpan read{count, s, false};
  if (s == count) return read;
  // Frame s + j is the first whose tail count before it reaches the limit.
  std::int32_t last = voice.chain.tailLimit - r.tailSamples;
  last = s + (last > 0 ? last : 0);
  // A choked voice's fade runs its course (voice.cpp) even without echoes.
  if (voice.chain.delayMixAndCross < 1e-5f && !voice.choked) last = s;
  if (last < count) {
    read.count = last + 1;
    read.ends = true;
  }
  for (std::int32_t i = 2 * s; i < 2 * read.count; ++i) frames[i] = 0.0f;
  r.tailSamples += read.count - s;
  return read;
}

// A voice that is no longer active drops its sample reference.
void dropSampleIfDone(Voice& voice) {
  if (!voice.active && voice.sample) {
    voice.sample->refCount.fetch_sub(1);
    voice.sample = nullptr;
  }
}

// Reads up to count frames of the voice into frames and describes them as
// the chain's span; ends tells that the voice ends in the span's last frame.
ChainSpan readVoiceSpan(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                        float* frames, bool& ends) {
  ReaderState r{voice.position, voice.envelope, voice.playedSamples, voice.tailSamples, voice.ended};
  const ReadSpan read = readSpan(engine, voice, r, count, frames);
  if (!r.ended) {
    // The frames the next span of this length will read.
    const double next = r.position + static_cast<double>(count) * voice.increment;
    const bool forward = voice.increment > 0.0;
    prefetchSampleFrames(voice.sample->frames, voice.sample->frameCount, forward ? r.position : next,
                         forward ? next : r.position);
  }
  voice.position = r.position;
  voice.envelope = r.envelope;
  voice.playedSamples = r.playedSamples;
  voice.tailSamples = r.tailSamples;
  voice.ended = r.ended;
  ends = read.ends;
  return ChainSpan{frames, read.count, read.endedFrom, position};
}

// The stages after the lowpass and the mix; a voice that has ended drops its sample.
void finishVoiceSpan(Voice& voice, const ChainSpan& span, bool ends, float* mix, float* send) {
  runStagesAfterLowpass(voice, span, mix, send);
  if (ends) voice.active = false;
  dropSampleIfDone(voice);
}

// Renders up to count samples of the voice; returns how many it rendered,
// fewer when the voice ends.
std::int32_t renderVoiceSpan(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                             float* mix, float* send) {
  bool ends;
  const ChainSpan span = readVoiceSpan(engine, voice, position, count, engine.voiceFrames[0], ends);
  const std::int32_t rendered = runChain(voice, span, mix, send);
  if (ends) voice.active = false;
  return rendered;
}

// The silence of the echoes can end the voice only in the last sample of a
// span, so that every stage then stops where the voice does; this many
// samples from here on fit one span.
std::int32_t samplesInOneSpan(const Voice& voice) { return voice.delay.capacity + 1 - voice.silentSamples; }

// Voices read into their buffers, waiting for their lowpass.
struct VoiceGroup {
  Voice* voices[kLowpassGroup];
  ChainSpan spans[kLowpassGroup];
  bool ends[kLowpassGroup];
  int count;
};

// The group's lowpasses side by side, then each voice's other stages and
// mix, in voice order.
void finishGroup(Engine& engine, VoiceGroup& group, float* const* padMix, float* send) {
  if (group.count == 0) return;
  if (group.count == 1) {
    lowpassFrames(*group.voices[0], group.spans[0].frames, 0, group.spans[0].count);
  } else {
    float* spare[kLowpassGroup];
    for (int v = 0; v < kLowpassGroup; ++v) spare[v] = engine.voiceFrames[v];
    lowpassGroup(group.voices, group.spans, group.count, spare);
  }
  for (int v = 0; v < group.count; ++v) {
    Voice& voice = *group.voices[v];
    finishVoiceSpan(voice, group.spans[v], group.ends[v], padMix[voice.pad], send);
  }
  group.count = 0;
}

}  // namespace

void renderVoiceSegment(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                        float* mix, float* send) {
  for (std::int32_t done = 0; done < count && voice.active;) {
    std::int32_t span = samplesInOneSpan(voice);
    if (span > count - done) span = count - done;
    SegmentPosition from = position;
    from.first += done;
    done += renderVoiceSpan(engine, voice, from, span, mix + 2 * done, send + done);
  }
  dropSampleIfDone(voice);
}

// Voices whose segment is one span go in groups: each is read, their
// lowpasses run side by side, and then each renders the rest of its chain
// into the sums in voice order. A voice that needs several spans renders
// alone, after the group before it, so that the sums are always formed in
// voice order.
void renderVoices(Engine& engine, const SegmentPosition& position, std::int32_t count, float* const* padMix,
                  float* send) {
  VoiceGroup group;
  group.count = 0;
  for (Voice& voice : engine.voices) {
    if (!voice.active) continue;
    if (samplesInOneSpan(voice) < count) {
      finishGroup(engine, group, padMix, send);
      QUOR_VOICE_PATH::renderVoiceSegment(engine, voice, position, count, padMix[voice.pad], send);
      continue;
    }
    const int v = group.count++;
    group.voices[v] = &voice;
    group.spans[v] = readVoiceSpan(engine, voice, position, count, engine.voiceFrames[v], group.ends[v]);
    if (group.count == kLowpassGroup) finishGroup(engine, group, padMix, send);
  }
  finishGroup(engine, group, padMix, send);
}

}  // namespace QUOR_VOICE_PATH
}  // namespace quor
