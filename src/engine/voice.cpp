// Voice choice, trigger, note-off and settings resolution. The sample reader
// and the effect stages are in voice_render.cpp and pad_chain.cpp.
#include "engine/voice.h"

#include <cmath>
#include <cstring>

#include "engine/dsp_basics.h"
#include "engine/pad_chain.h"

namespace quor {

namespace {

// Prefers the lowest-numbered idle voice of the pad. If all are busy it returns the one with the
// smallest serial, which is the earliest trigger because triggerPad hands out rising serials. The
// result is never null, and a voice returned still active tells the caller that it is being
// stolen.
Voice* chooseVoice(Engine& engine, int pad) {
  Voice* first = &engine.voices[pad * kVoicesPerPad];
  for (int v = 0; v < kVoicesPerPad; ++v) {
    if (!first[v].active) return &first[v];
  }
  Voice* oldest = first;
  for (int v = 1; v < kVoicesPerPad; ++v) {
    if (first[v].serial < oldest->serial) oldest = &first[v];
  }
  return oldest;
}

void copyStepLocks(const StepCell& cell, Voice& voice) {
  // The mask publishes the lock values (see sequencer/pattern_edit.h).
  const std::uint32_t mask = cell.lockMask.load(std::memory_order_acquire);
  // Only locked values are copied. The other entries may keep values from an earlier hit, which
  // does no harm because readers check lockMask first.
  for (int k = 0; k < kNumLockableParams; ++k) {
    if (mask & (1u << k)) voice.lockValues[k] = cell.lockValues[k].load(kRelaxed);
  }
  voice.lockMask = mask;
}

// The derived coefficients of the pad effect chain, in double precision and
// stored as single.
void deriveChainCoefficients(const Engine& engine, Voice& voice) {
  const float* s = voice.settings;
  voice.filterCoef = static_cast<float>(lowpassCoefficient(s[kPadLowpass], engine.sampleRate));
  // Distortion 0 gives a gain of 1 and 0.5 gives 13.
  voice.driveGain = static_cast<float>(1.0 + 24.0 * static_cast<double>(s[kPadDistortion]));
  // The fraction is dropped first, so 8.0 and 8.9 both give 2^7 = 128 levels.
  voice.crushLevels = static_cast<float>(std::pow(2.0, std::trunc(static_cast<double>(s[kPadBitCrush])) - 1.0));
  const double pan = s[kPadPan];
  // Constant-power pan: the squares of the two gains add up to 1. Centre (0) gives about 0.707 on
  // each side, and -1 gives 1 and 0.
  voice.panLeft = static_cast<float>(std::sqrt((1.0 - pan) / 2.0));
  voice.panRight = static_cast<float>(std::sqrt((1.0 + pan) / 2.0));
}

}  // namespace

void resolveVoiceSettings(Engine& engine, Voice& voice) {
  float settings[kNumLockableParams];
  const float* base = engine.padValues[voice.pad];
  for (int k = 0; k < kNumLockableParams; ++k) {
    // Lock values are stored in the descriptor's scale and need converting, while the pad's base
    // values are already plain.
    settings[k] = (voice.lockMask & (1u << k)) ? descriptorToPlain(kPadParamDescriptors[k], voice.lockValues[k]) : base[k];
  }
  // Everything below is a function of the settings and the two rates, so a
  // voice whose inputs did not change since the last block keeps its values.
  const double sampleRate = voice.sample ? voice.sample->sampleRate : 0.0;
  ChainCoefficients& chain = voice.chain;
  const bool unchanged = chain.resolvedRate == engine.sampleRate && chain.resolvedSampleRate == sampleRate &&
                         std::memcmp(settings, voice.settings, sizeof settings) == 0;
  if (!unchanged) {
    std::memcpy(voice.settings, settings, sizeof settings);
    const float* s = voice.settings;
    const double ratio = voice.sample ? sampleRate / engine.sampleRate : 1.0;
    // Source frames advanced per output sample. A 44100 Hz sample at a 48000 Hz engine rate, speed
    // 1 and pitch +12 gives 2 x 0.91875 = 1.8375; reverse only flips the sign.
    double increment =
        std::pow(2.0, static_cast<double>(s[kPadPitch]) / 12.0) * (static_cast<double>(s[kPadSpeed]) * ratio);
    if (s[kPadReverse] > 0.5f) increment = -increment;
    voice.increment = increment;
    const auto attackSamples = static_cast<float>(static_cast<double>(s[kPadAttack]) * engine.sampleRate * 0.001);
    const auto releaseSamples = static_cast<float>(static_cast<double>(s[kPadRelease]) * engine.sampleRate * 0.001);
    voice.attackStep = 1.0f / attackSamples;
    voice.releaseStep = 1.0f / releaseSamples;
    deriveChainCoefficients(engine, voice);
    resolveChainCoefficients(engine, voice);
    chain.resolvedRate = engine.sampleRate;
    chain.resolvedSampleRate = sampleRate;
  }
  // Set even when the settings came out equal, as when a lock hides a changed base value. Velocity
  // is not part of the comparison either, so a retrigger with identical settings still needs it
  // copied here.
  chain.resolvedRevision = engine.padRevision[voice.pad];
  chain.velocity[0] = chain.velocity[1] = voice.velocity;
}

void resetVoiceState(Voice& voice) {
  voice.playedSamples = 0;
  voice.autopanPhase = 0.0;
  voice.ringPhase = 0.0;
  voice.envelope = 0.0f;
  voice.filterState[0] = voice.filterState[1] = 0.0f;
  voice.heldSample[0] = voice.heldSample[1] = 0.0f;
  voice.gatorGain = 1.0f;
  voice.stealTail[0] = voice.stealTail[1] = 0.0f;
  voice.tailSamples = 0;
  // A count left from the previous hit's fading echoes could otherwise end the new voice too
  // early.
  voice.silentSamples = 0;
  voice.holdCountdown = 0;
  // Hits from outside the sequencer copy no locks, so without this they would play with those of
  // the voice's last step.
  voice.lockMask = 0;
}

void triggerPad(Engine& engine, std::int32_t pad, float velocity, bool fromSequencer, std::int32_t step,
                std::int32_t noteId, std::int32_t channel) {
  // The negated comparison also rejects a NaN velocity.
  if (pad < 0 || pad >= kNumPads || !(velocity > 0.0f)) return;
  Sample* sample = engine.sampleSlots[pad].load();
  if (!sample || !sample->frames) return;
  Voice& voice = *chooseVoice(engine, pad);
  const bool stolen = voice.active;
  const float tail[2] = {stolen ? voice.lastOutput[0] : 0.0f, stolen ? voice.lastOutput[1] : 0.0f};
  resetVoiceState(voice);
  // Has to follow the reset, which zeroes the steal tail.
  voice.stealTail[0] = tail[0];
  voice.stealTail[1] = tail[1];
  if (voice.sample) voice.sample->refCount.fetch_sub(1);
  sample->refCount.fetch_add(1);
  voice.sample = sample;
  voice.active = true;
  voice.ended = false;
  voice.releasing = false;
  voice.fromSequencer = fromSequencer;
  voice.noteId = noteId;
  voice.channel = channel;
  voice.velocity = clamp01(velocity);
  voice.serial = ++engine.voiceSerial;
  if (fromSequencer && step >= 0 && step < kStepsPerPad) copyStepLocks(engine.pattern.cells[pad][step], voice);
  // Needs the sample, velocity and locks in place; the start position and play length below depend
  // on its results.
  resolveVoiceSettings(engine, voice);
  const double frames = sample->frameCount;
  voice.position = voice.settings[kPadReverse] > 0.5f ? frames - 1.0 : 0.0;
  // Output samples needed to cross the whole sample: 48000 frames at an increment of 1.8375 last
  // 26122. The limits, 1 sample to 180 seconds, are applied before the integer conversion.
  double maxPlay = frames / std::fabs(voice.increment);
  const double maxPlayLimit = engine.sampleRate * 180.0;
  if (maxPlay < 1.0) maxPlay = 1.0;
  if (maxPlay > maxPlayLimit) maxPlay = maxPlayLimit;
  voice.maxPlaySamples = static_cast<std::int32_t>(maxPlay);
  // A fresh voice empties its line by resetting the fill count, since the delay reads nothing
  // until enough frames are written, and starts at the target time without a glide. A stolen voice
  // keeps its echoes and glides from its old time.
  if (!stolen) {
    voice.delay.writeIndex = 0;
    voice.delay.filled = 0;
    voice.delay.smoothedDelay = delayTargetSamples(voice.settings[kPadDelayTime], engine.sampleRate);
  }
  engine.padFlash[pad].store(5, kRelaxed);
}

void releasePadNote(Engine& engine, std::int32_t pad, std::int32_t noteId, std::int32_t channel) {
  if (pad < 0 || pad >= kNumPads) return;
  for (int v = 0; v < kVoicesPerPad; ++v) {
    Voice& voice = engine.voices[pad * kVoicesPerPad + v];
    if (!voice.active || voice.fromSequencer || voice.settings[kPadNoteMode] <= 0.5f) continue;
    if (voice.channel != channel) continue;
    // A negative noteId matches every gated voice on the channel. The voice is only marked as
    // releasing and stays active here.
    if (noteId < 0 || voice.noteId == noteId) voice.releasing = true;
  }
}

}  // namespace quor
