// The sample reader at the head of every voice, and the rendering of a
// voice over a segment: the reader and then the pad effect chain, sample by
// sample, with the voice's state held in locals throughout.
#include <cmath>

#include "engine/pad_chain.h"
#include "engine/voice.h"

namespace quor {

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
  ReaderConstants k{};
  k.frames = voice.sample->frames;
  k.frameCount = voice.sample->frameCount;
  k.framesD = voice.sample->frameCount;
  k.increment = voice.increment;
  k.fadeLength = voice.increment > 0.0 ? 49.0 * voice.increment : -49.0 * voice.increment;
  k.envelopeStep = voice.releasing ? -voice.releaseStep : voice.attackStep;
  k.releasing = voice.releasing;
  k.stutter = voice.settings[kPadStutter] > 0.5f;
  if (k.stutter) k.stutterLength = stutterLength(engine, voice, k.framesD);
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
  return fade < 0.0 ? 0.0 : (fade > 1.0 ? 1.0 : fade);
}

QUOR_HOT_INLINE void stutter(const ReaderConstants& k, ReaderState& r) {
  if (k.increment > 0.0) {
    if (r.position >= k.stutterLength) r.position -= k.stutterLength;
  } else if (r.position < (k.framesD - 1.0) - k.stutterLength) {
    r.position += k.stutterLength;
  }
  if (r.playedSamples >= k.maxPlaySamples) r.ended = true;
}

// One frame of the playing sample under its envelope and end fade. Sets
// ended when playback finishes; the frame of that sample is discarded.
QUOR_HOT_INLINE Frame readPlaying(const ReaderConstants& k, ReaderState& r) {
  const double p = r.position;
  if (p < 0.0 || p >= k.framesD) {
    r.ended = true;
    return stereo::both(0.0f);
  }
  const auto i = static_cast<std::uint32_t>(p);
  const std::uint32_t j = i + 1 < k.frameCount ? i + 1 : i;
  const auto f = static_cast<float>(p - static_cast<double>(i));
  const Frame a = stereo::load(k.frames + 2 * static_cast<std::size_t>(i));
  const Frame b = stereo::load(k.frames + 2 * static_cast<std::size_t>(j));
  const Frame x = a + f * (b - a);

  float envelope = r.envelope + k.envelopeStep;
  envelope = envelope < 0.0f ? 0.0f : (envelope > 1.0f ? 1.0f : envelope);
  r.envelope = envelope;
  const auto fade = static_cast<float>(endFade(k, p));

  r.position = p + k.increment;
  r.playedSamples += 1;
  if (k.stutter) stutter(k, r);

  const float gain = fade * envelope;
  if (k.releasing && envelope <= 0.0f) r.ended = true;
  return x * gain;
}

}  // namespace

void renderVoiceSegment(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                        float* mix, float* send) {
  const ReaderConstants k = readerConstants(engine, voice);
  ReaderState r{voice.position, voice.envelope, voice.playedSamples, voice.tailSamples, voice.ended};
  const ChainCoefficients c = voice.chain;
  ChainState st = chain::loadState(voice);
  const std::uint32_t stages = chain::segmentStages(c, st);
  bool active = true;
  for (std::int32_t s = 0; s < count && active; ++s) {
    Frame frame = stereo::both(0.0f);
    if (!r.ended) frame = readPlaying(k, r);
    if (r.ended) {
      // Once playback has ended only the effect tails sound; ninety seconds of tail end the voice.
      frame = stereo::both(0.0f);
      if (r.tailSamples >= k.tailLimit) active = false;
      r.tailSamples += 1;
    }
    chain::run(st, c, stages, frame, position.at(s), r.ended, active, mix + 2 * s, send + s);
  }
  voice.position = r.position;
  voice.envelope = r.envelope;
  voice.playedSamples = r.playedSamples;
  voice.tailSamples = r.tailSamples;
  voice.ended = r.ended;
  chain::storeState(voice, st);
  if (!active) {
    voice.active = false;
    voice.sample->refCount.fetch_sub(1);
    voice.sample = nullptr;
  }
}

void renderVoice(Engine& engine, Voice& voice, float& left, float& right, float& send, double x) {
  float mix[2] = {left, right};
  renderVoiceSegment(engine, voice, SegmentPosition{x, 0.0, 0}, 1, mix, &send);
  left = mix[0];
  right = mix[1];
}

}  // namespace quor
