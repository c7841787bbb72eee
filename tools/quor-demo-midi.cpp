// quor-demo-midi: writes the demo's MIDI file, made here rather than taken
// from anywhere: eight bars of a groove on the default kit's pads, format 1
// (a tempo track and a drum track), 480 ticks per quarter note, running
// status, notes on channel 10, and a tempo change from 120 to 132 BPM at bar 5
// so that the renderer's tempo map is heard.
//
//   quor-demo-midi OUT.mid
#include <cstdio>
#include <vector>

#include "host/midi_file.h"
#include "host/tool_files.h"
#include "host/tool_main.h"

namespace {

using quor::host::MidiWriteEvent;

constexpr std::uint32_t kPpq = 480;
constexpr std::uint32_t kSixteenth = kPpq / 4;
constexpr std::uint32_t kBar = 4 * kPpq;
constexpr int kChannel = 9;  // channel 10, the drum channel by habit; any channel plays the pads

// Pads by note: 36 pad 1 (kick) ... 51 pad 16.
constexpr int kKick = 36, kSnare = 38, kClosedHat = 40, kOpenHat = 41, kClap = 42;
constexpr int kLowTom = 43, kMidTom = 44, kHighTom = 45, kRim = 46, kChime = 51;

void hit(std::vector<MidiWriteEvent>& track, std::uint32_t tick, int note, int velocity) {
  track.push_back(quor::host::midiNoteOn(tick, kChannel, note, velocity));
  track.push_back(quor::host::midiNoteOff(tick + kSixteenth, kChannel, note));
}

std::vector<MidiWriteEvent> drums() {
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

}  // namespace

static int toolMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quor-demo-midi OUT.mid\n");
    return 2;
  }
  const std::vector<MidiWriteEvent> tempo = {quor::host::midiTempo(0, 120.0), quor::host::midiTempo(4 * kBar, 132.0)};
  const std::vector<std::uint8_t> bytes = quor::host::encodeMidiFile(1, kPpq, {tempo, drums()});
  quor::host::OutputFile out;
  std::string error;
  if (!out.begin(argv[1], quor::host::OutputFile::Replace::kAllowed, error) ||
      !out.write(bytes.data(), bytes.size(), error) || !out.commit(error)) {
    std::fprintf(stderr, "quor-demo-midi: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s: %zu bytes, 8 bars, 120 then 132 BPM\n", argv[1], bytes.size());
  return 0;
}

QUOR_TOOL_MAIN("quor-demo-midi", toolMain)
