// Voice choice, trigger, note-off and settings resolution. The sample reader
// and the effect stages are in voice_render.cpp and pad_chain.cpp.
#include "engine/voice.h"

#include <emmintrin.h>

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

constexpr std::uint32_t bit(int k) { return 1u << k; }

// Bit k set: setting k of a differs from that of b, compared bit for bit.
static_assert(kNumLockableParams % 4 == 0);
std::uint32_t changedSettings(const float* a, const float* b) {
  std::uint32_t changed = 0;
  for (int k = 0; k < kNumLockableParams; k += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y)));
    changed |= static_cast<std::uint32_t>(~same & 0xF) << k;
  }
  return changed;
}

// The derived values of the voice's settings, in double precision and
// stored as single: only those whose settings are among `changed` (bit k:
// setting k), as each is a function of its own settings and the rates alone.
void deriveVoiceValues(const Engine& engine, Voice& voice, double sampleRate, std::uint32_t changed) {
  const float* s = voice.settings;
  if (changed & (bit(kPadPitch) | bit(kPadSpeed) | bit(kPadReverse))) {
    const double ratio = voice.sample ? sampleRate / engine.sampleRate : 1.0;
    double increment =
        std::pow(2.0, static_cast<double>(s[kPadPitch]) / 12.0) * (static_cast<double>(s[kPadSpeed]) * ratio);
    if (s[kPadReverse] > 0.5f) increment = -increment;
    voice.increment = increment;
  }
  if (changed & bit(kPadAttack)) {
    const auto attackSamples = static_cast<float>(static_cast<double>(s[kPadAttack]) * engine.sampleRate * 0.001);
    voice.attackStep = 1.0f / attackSamples;
  }
  if (changed & bit(kPadRelease)) {
    const auto releaseSamples = static_cast<float>(static_cast<double>(s[kPadRelease]) * engine.sampleRate * 0.001);
    voice.releaseStep = 1.0f / releaseSamples;
  }
  if (changed & bit(kPadLowpass)) voice.filterCoef = static_cast<float>(lowpassCoefficient(s[kPadLowpass], engine.sampleRate));
  if (changed & bit(kPadDistortion)) voice.driveGain = static_cast<float>(1.0 + 24.0 * static_cast<double>(s[kPadDistortion]));
  if (changed & bit(kPadBitCrush)) {
    voice.crushLevels = static_cast<float>(std::pow(2.0, std::trunc(static_cast<double>(s[kPadBitCrush])) - 1.0));
  }
  if (changed & bit(kPadPan)) {
    const double pan = s[kPadPan];
    voice.panLeft = static_cast<float>(std::sqrt((1.0 - pan) / 2.0));
    voice.panRight = static_cast<float>(std::sqrt((1.0 + pan) / 2.0));
  }
}

// A choked voice sounds only the fade of its last output; this many
// samples take the fade (x 0.96 a sample) below -110 dB, where it ends.
constexpr std::int32_t kChokeFadeSamples = 320;

// Cuts a sounding voice of another pad as a steal does: from now on the
// voice plays no sample and no effect memory, only its last output fading
// as a stolen voice's tail does, and ends once that is inaudible.
void chokeVoice(Voice& voice) {
  voice.choked = true;
  voice.ended = true;
  voice.stealTail[0] = voice.lastOutput[0];
  voice.stealTail[1] = voice.lastOutput[1];
  voice.filterState[0] = voice.filterState[1] = 0.0f;
  voice.heldSample[0] = voice.heldSample[1] = 0.0f;
  voice.holdCountdown = 0;
  voice.gatorGain = 1.0f;
  voice.delay.writeIndex = 0;
  voice.delay.filled = 0;
  voice.silentSamples = 0;
  const std::int32_t fadeFrom = voice.chain.tailLimit - kChokeFadeSamples;
  voice.tailSamples = fadeFrom > 0 ? fadeFrom : 0;
}

void chokeOtherPads(Engine& engine, int pad) {
  const std::int32_t group = engine.padChokeGroup[pad];
  if (group <= 0) return;
  for (int other = 0; other < kNumPads; ++other) {
    if (other == pad || engine.padChokeGroup[other] != group) continue;
    for (int v = 0; v < kVoicesPerPad; ++v) {
      Voice& voice = engine.voices[other * kVoicesPerPad + v];
      if (voice.active && !voice.choked) chokeVoice(voice);
    }
  }
}

std::uint32_t nextRandom(std::uint32_t& state) {
  std::uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

// The layer of a layered record that a hit of this MIDI velocity plays:
// the first layer whose range holds it, else (a velocity in a gap) the
// layer whose range ends nearest below it, else the one starting nearest
// above. The layers sharing that layer's range take turns (round robin).
const Sample* chooseLayer(Engine& engine, int pad, const Sample& head, int velocity) {
  const int count = head.layerCount;
  int pick = -1;
  for (int i = 0; i < count && pick < 0; ++i) {
    if (velocity >= head.velocityLow[i] && velocity <= head.velocityHigh[i]) pick = i;
  }
  if (pick < 0) {
    for (int i = 0; i < count; ++i) {
      if (head.velocityHigh[i] < velocity && (pick < 0 || head.velocityHigh[i] > head.velocityHigh[pick])) pick = i;
    }
  }
  if (pick < 0) {
    for (int i = 0; i < count; ++i) {
      if (pick < 0 || head.velocityLow[i] < head.velocityLow[pick]) pick = i;
    }
  }
  int members[kMaxLayers] = {};
  int size = 0;
  int position = 0;
  for (int i = 0; i < count; ++i) {
    if (head.velocityLow[i] == head.velocityLow[pick] && head.velocityHigh[i] == head.velocityHigh[pick]) {
      members[size++] = i;
    }
  }
  if (size == 1) return head.layers[pick];
  std::int8_t& last = engine.roundRobinLast[pad][members[0]];
  const int previous = last >= 0 && last < size ? last : -1;
  if (engine.padRoundRobinRandom[pad]) {
    const int choices = previous >= 0 ? size - 1 : size;
    position = static_cast<int>(nextRandom(engine.roundRobinRandom[pad]) % static_cast<std::uint32_t>(choices));
    if (previous >= 0 && position >= previous) ++position;
  } else {
    position = previous + 1 < size ? previous + 1 : 0;
  }
  last = static_cast<std::int8_t>(position);
  return head.layers[members[position]];
}

}  // namespace

int midiVelocity(float velocity) {
  const float scaled = std::round(clamp01(velocity) * 127.0f);
  const int midi = static_cast<int>(scaled);
  return midi < kMinLayerVelocity ? kMinLayerVelocity : (midi > kMaxLayerVelocity ? kMaxLayerVelocity : midi);
}

void resolveVoiceSettings(Engine& engine, Voice& voice) {
  float settings[kNumLockableParams];
  const float* base = engine.padValues[voice.pad];
  if (voice.lockMask == 0) {
    std::memcpy(settings, base, sizeof settings);
  } else {
    for (int k = 0; k < kNumLockableParams; ++k) {
      settings[k] = (voice.lockMask & (1u << k)) ? descriptorToPlain(kPadParamDescriptors[k], voice.lockValues[k]) : base[k];
    }
  }
  // Everything below is a function of the settings and the two rates, so a
  // voice whose inputs did not change since the last block keeps its values,
  // and one whose rates stayed derives again only what its changed settings
  // (compared bit for bit) feed.
  const double sampleRate = voice.sample ? voice.sample->sampleRate : 0.0;
  ChainCoefficients& chain = voice.chain;
  std::uint32_t changed = changedSettings(settings, voice.settings);
  if (chain.resolvedRate != engine.sampleRate || chain.resolvedSampleRate != sampleRate) changed = ~0u;
  if (changed != 0) {
    std::memcpy(voice.settings, settings, sizeof settings);
    deriveVoiceValues(engine, voice, sampleRate, changed);
    resolveChangedChainCoefficients(engine, voice, changed);
    chain.resolvedRate = engine.sampleRate;
    chain.resolvedSampleRate = sampleRate;
  }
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
  voice.silentSamples = 0;
  voice.holdCountdown = 0;
  voice.lockMask = 0;
  voice.choked = false;
}

void triggerPad(Engine& engine, std::int32_t pad, float velocity, bool fromSequencer, std::int32_t step,
                std::int32_t noteId, std::int32_t channel) {
  if (pad < 0 || pad >= kNumPads || !(velocity > 0.0f)) return;
  Sample* head = engine.sampleSlots[pad].load();
  if (!head || !head->frames) return;
  // The record holds its layers' references for as long as a block can see it.
  Sample* sample = head->layerCount > 1 ? const_cast<Sample*>(chooseLayer(engine, pad, *head, midiVelocity(velocity))) : head;
  chokeOtherPads(engine, pad);
  Voice& voice = *chooseVoice(engine, pad);
  const bool stolen = voice.active;
  const float tail[2] = {stolen ? voice.lastOutput[0] : 0.0f, stolen ? voice.lastOutput[1] : 0.0f};
  resetVoiceState(voice);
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
  resolveVoiceSettings(engine, voice);
  const double frames = sample->frameCount;
  voice.position = voice.settings[kPadReverse] > 0.5f ? frames - 1.0 : 0.0;
  double maxPlay = frames / std::fabs(voice.increment);
  const double maxPlayLimit = engine.sampleRate * 180.0;
  if (maxPlay < 1.0) maxPlay = 1.0;
  if (maxPlay > maxPlayLimit) maxPlay = maxPlayLimit;
  voice.maxPlaySamples = static_cast<std::int32_t>(maxPlay);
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
