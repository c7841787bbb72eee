// Voices: trigger, note-off, settings and the sample reader.
#pragma once
#include <cstdint>

#include "engine/engine.h"
#include "engine/segment.h"

namespace quor {

// A delay time in ms as a delay in samples, in single precision: the target
// that a delay line's smoothed delay glides toward.
inline float delayTargetSamples(float delayMs, double sampleRate) {
  return delayMs * static_cast<float>(sampleRate) * 0.001f;
}

// [audio-thread, or ui-thread never while a block renders] Clears the
// state of one hit: envelope, counters, oscillator phases, the memory of
// every stage but the delay line, the steal tail and the locks. A trigger
// starts from here (a stolen voice keeps its delay line), and so does the
// engine's reset, which also empties the delay line.
void resetVoiceState(Voice& voice);
// [any-thread] A hit's velocity (0..1) in MIDI units, the one rule for every
// path (MIDI, sequencer, audition): round(velocity x 127), within 1..127.
int midiVelocity(float velocity);
// [audio-thread] Starts a voice of the pad (the first free one, or the
// oldest), playing the pad's layer for the velocity (a plain sample plays
// every velocity), and fades the voices of the other pads of its choke group.
void triggerPad(Engine& engine, std::int32_t pad, float velocity, bool fromSequencer, std::int32_t step,
                std::int32_t noteId, std::int32_t channel);
// [audio-thread] MIDI note-off: releases the matching GATE voices of the pad.
void releasePadNote(Engine& engine, std::int32_t pad, std::int32_t noteId, std::int32_t channel);
// [audio-thread] Resolves the voice's plain settings and derived coefficients.
void resolveVoiceSettings(Engine& engine, Voice& voice);
// [audio-thread] resolveChainCoefficients (pad_chain.h) for the settings
// among `changed` alone (bit k: setting k), the rates being those the chain
// was derived for; ~0u derives everything.
void resolveChangedChainCoefficients(const Engine& engine, Voice& voice, std::uint32_t changed);
// [audio-thread] Renders count samples (at most kSegmentSamples) of an
// active voice, through the voice path in use (voice_paths.h), from the segment's first sample on, adding each to its sums:
// mix holds interleaved left/right frames, send the reverb send. The voice
// stops adding once it has ended.
void renderVoiceSegment(Engine& engine, Voice& voice, const SegmentPosition& position, std::int32_t count,
                        float* mix, float* send);
// [audio-thread] Renders count samples (at most kSegmentSamples) of every
// active voice, pad by pad and in voice order, adding each to the sums as
// renderVoiceSegment does: a voice of pad p adds its frames to padMix[p]
// (the master bus's sums, or the pad's own output's) and its reverb send to
// send. What every sum receives, and in which order, is exactly what
// rendering the voices one after another gives.
void renderVoices(Engine& engine, const SegmentPosition& position, std::int32_t count, float* const* padMix,
                  float* send);
// [audio-thread] Renders one output sample of an active voice and adds it to
// the left, right and reverb-send sums; x is the musical position in quarter notes.
void renderVoice(Engine& engine, Voice& voice, float& left, float& right, float& send, double x);

}  // namespace quor
