// The demo's MIDI file, made here rather than taken from anywhere: eight
// bars of a groove on the default kit's pads, format 1 (a tempo track and a
// drum track), 480 ticks per quarter note, running status, notes on channel
// 10, and a tempo change from 120 to 132 BPM at bar 5 so that the
// renderer's tempo map is heard. Written by quor-demo-midi; a seed of the
// MIDI reader's fuzz target.
#pragma once
#include <cstdint>
#include <vector>

#include "host/midi_file.h"

namespace quor::tools {

namespace demo_midi {

using quor::host::MidiWriteEvent;

constexpr std::uint32_t kPpq = 480;
constexpr std::uint32_t kSixteenth = kPpq / 4;
constexpr std::uint32_t kBar = 4 * kPpq;
constexpr int kChannel = 9;  // channel 10, the drum channel by habit; any channel plays the pads

// Pads by note: 36 pad 1 (kick) ... 51 pad 16.
constexpr int kKick = 36, kSnare = 38, kClosedHat = 40, kOpenHat = 41, kClap = 42;
constexpr int kLowTom = 43, kMidTom = 44, kHighTom = 45, kRim = 46, kChime = 51;

inline void hit(std::vector<MidiWriteEvent>& track, std::uint32_t tick, int note, int velocity) {
  track.push_back(quor::host::midiNoteOn(tick, kChannel, note, velocity));
  track.push_back(quor::host::midiNoteOff(tick + kSixteenth, kChannel, note));
}

inline std::vector<MidiWriteEvent> drums() {
  std::vector<MidiWriteEvent> track;
  for (std::uint32_t bar = 0; bar < 8; ++bar) {
    const std::uint32_t start = bar * kBar;
    for (std::uint32_t s = 0; s < 16; ++s) {
      const std::uint32_t t = start + s * kSixteenth;
      if (s % 4 == 0) hit(track, t, kKick, 120);
      if (s == 10 && bar % 2 == 1) hit(track, t, kKick, 90);
      if (s == 4 || s == 12) hit(track, t, bar >= 4 ? kClap : kSnare, 110);
      if (s % 2 == 0 && !(bar == 7 && s >= 8)) hit(track, t, s == 14 ? kOpenHat : kClosedHat, s % 4 == 0 ? 90 : 60);
      if (s == 7 || s == 15) hit(track, t, kRim, 50);
    }
    if (bar == 7) {
      const int fill[4] = {kHighTom, kMidTom, kLowTom, kLowTom};
      for (std::uint32_t s = 0; s < 4; ++s) hit(track, start + (8 + 2 * s) * kSixteenth, fill[s], 100);
    }
  }
  hit(track, 8 * kBar, kChime, 100);  // the last note rings into the tail
  return track;
}

}  // namespace demo_midi

// The complete file image.
inline std::vector<std::uint8_t> demoMidiFile() {
  using namespace demo_midi;
  const std::vector<MidiWriteEvent> tempo = {quor::host::midiTempo(0, 120.0), quor::host::midiTempo(4 * kBar, 132.0)};
  return quor::host::encodeMidiFile(1, kPpq, {tempo, drums()});
}

}  // namespace quor::tools
