// The sample reader at the head of every voice, and renderVoice, which runs
// the reader and then the pad effect chain.
#include <cmath>

#include "engine/pad_chain.h"
#include "engine/voice.h"

namespace quor {

namespace {

// The last output samples of every playback fade linearly to 0.
constexpr double kEndFadeSamples = 48.0;

// A stuttering voice repeats the first (reversed: the last) 1/n note of its
// sample, and lasts as long as the sample would have played unstuttered.
void stutter(const Engine& engine, Voice& voice, double frames) {
  const double division = std::ldexp(1.0, static_cast<int>(voice.settings[kPadStutter]) + 1);
  const double noteSamples = engine.sampleRate * 60.0 / engine.tempo * 4.0 / division;
  double segment = std::fabs(voice.increment) * noteSamples;
  segment = segment < 2.0 ? 2.0 : std::fmin(segment, frames - 1.0);
  if (voice.increment > 0.0) {
    if (voice.position >= segment) voice.position -= segment;
  } else if (voice.position < (frames - 1.0) - segment) {
    voice.position += segment;
  }
  if (voice.playedSamples >= voice.maxPlaySamples) voice.ended = true;
}

// Output samples left before the sample's end, divided by 48 and clamped to [0, 1].
QUOR_HOT_INLINE double endFade(double p, double frames, double increment) {
  // Well before the end the quotient is above 1 whatever its rounding, so the
  // division is left out there.
  if (increment > 0.0) {
    if (frames - p > 49.0 * increment) return 1.0;
  } else if (1.0 + p > -49.0 * increment) {
    return 1.0;
  }
  const double remaining = increment < 0.0 ? (1.0 + p) / -increment : (frames - p) / increment;
  const double fade = remaining / kEndFadeSamples;
  return fade < 0.0 ? 0.0 : (fade > 1.0 ? 1.0 : fade);
}

// One frame of the playing sample under its envelope and end fade. Sets
// ended when playback finishes; the frame of that sample is discarded.
QUOR_HOT_INLINE Frame readPlaying(const Engine& engine, Voice& voice) {
  const Sample& sample = *voice.sample;
  const double frames = sample.frameCount;
  const double p = voice.position;
  if (p < 0.0 || p >= frames) {
    voice.ended = true;
    return stereo::both(0.0f);
  }
  const auto i = static_cast<std::uint32_t>(p);
  const std::uint32_t j = i + 1 < sample.frameCount ? i + 1 : i;
  const auto f = static_cast<float>(p - static_cast<double>(i));
  const Frame a = stereo::load(sample.frames + 2 * static_cast<std::size_t>(i));
  const Frame b = stereo::load(sample.frames + 2 * static_cast<std::size_t>(j));
  const Frame x = a + f * (b - a);

  float envelope = voice.envelope + (voice.releasing ? -voice.releaseStep : voice.attackStep);
  envelope = envelope < 0.0f ? 0.0f : (envelope > 1.0f ? 1.0f : envelope);
  voice.envelope = envelope;
  const double increment = voice.increment;
  const auto fade = static_cast<float>(endFade(p, frames, increment));

  voice.position = p + increment;
  voice.playedSamples += 1;
  if (voice.settings[kPadStutter] > 0.5f) stutter(engine, voice, frames);

  const float gain = fade * envelope;
  if (voice.releasing && envelope <= 0.0f) voice.ended = true;
  return x * gain;
}

}  // namespace

void renderVoice(Engine& engine, Voice& voice, float& left, float& right, float& send, double x) {
  Frame frame = stereo::both(0.0f);
  if (!voice.ended) frame = readPlaying(engine, voice);
  if (voice.ended) {
    // Once playback has ended only the effect tails sound; ninety seconds of tail end the voice.
    frame = stereo::both(0.0f);
    if (voice.tailSamples >= voice.chain.tailLimit) voice.active = false;
    voice.tailSamples += 1;
  }
  chain::run(voice, frame, left, right, send, x);
  if (!voice.active && voice.sample) {
    voice.sample->refCount.fetch_sub(1);
    voice.sample = nullptr;
  }
}

}  // namespace quor
