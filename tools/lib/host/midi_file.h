// Standard MIDI Files: a bounds-checked reader that turns a file into note
// events on one time line with its tempo map, and a small writer (for the
// demo file and the tests). Pure functions: callable from any thread.
//
// A host-side renderer uses it like this:
//   MidiSong song;  std::string error;
//   if (!parseMidiFile(bytes, size, song, error)) -> report error
//   for each note in song.notes: frame = song.sampleAt(note.tick, rate)
//   transport at a frame: song.ppqAtSeconds(frame / rate), song.tempoAtSeconds(...)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor::host {

// Files larger than this are refused before they are read.
inline constexpr std::size_t kMaxMidiFileBytes = 16u << 20;

struct MidiNote {
  std::uint64_t tick;  // absolute, in the file's time division
  std::uint8_t channel;
  std::uint8_t pitch;
  std::uint8_t velocity;  // 1..127 for a note-on; 0 for a note-off
  bool on;
  std::uint32_t order;  // position in the file, to keep equal ticks stable
};

struct MidiTempo {
  std::uint64_t tick;
  std::uint32_t microsPerQuarter;
  // Time at this tick in microseconds times ppq: exact integer arithmetic
  // for the frame positions (filled by parseMidiFile).
  std::uint64_t scaledMicros;
};

struct MidiSong {
  int format = 0;
  int tracks = 0;              // track chunks read
  std::uint32_t ppq = 0;  // ticks per quarter note; 0 with SMPTE timing
  // SMPTE timing only: seconds = tick x smpteDen / smpteNum (29.97 fps is 30000/1001);
  // the transport then runs at 120 BPM and tempo events have no meaning.
  std::uint64_t smpteNum = 0;
  std::uint64_t smpteDen = 1;
  std::vector<MidiNote> notes;       // sorted by tick, note-offs before note-ons at one tick
  std::vector<MidiTempo> tempos;     // sorted; starts with 120 BPM at tick 0
  std::uint64_t lastTick = 0;        // the latest event of any kind

  // Time of a tick in seconds, and as a frame index (rounded to nearest) at a rate.
  double secondsAt(std::uint64_t tick) const;
  std::int64_t sampleAt(std::uint64_t tick, double sampleRate) const;
  // The transport at a time: quarter notes since the start, and the tempo in BPM.
  double ppqAtSeconds(double seconds) const;
  double tempoAtSeconds(double seconds) const;
  // Seconds at a position in quarter notes (the inverse of ppqAtSeconds).
  double secondsAtPpq(double ppq) const;
};

// Reads format 0 and 1 files (format 2 is refused), any division, running
// status, sysex and meta events. False with a one-line reason on any fault;
// `song` is then unspecified. Nothing is allocated beyond what the bytes hold.
bool parseMidiFile(const std::uint8_t* bytes, std::size_t size, MidiSong& song, std::string& error);

// One event for the writer: its absolute tick and its bytes (a channel
// message, or 0xFF type data... for a meta event).
struct MidiWriteEvent {
  std::uint32_t tick;
  std::vector<std::uint8_t> bytes;
};

// A complete file image. Events of each track are written in tick order
// with an end-of-track added; channel messages use running status when asked.
std::vector<std::uint8_t> encodeMidiFile(int format, std::uint16_t ppq,
                                         const std::vector<std::vector<MidiWriteEvent>>& tracks,
                                         bool runningStatus = true);

// Event helpers for the writer.
MidiWriteEvent midiNoteOn(std::uint32_t tick, int channel, int pitch, int velocity);
MidiWriteEvent midiNoteOff(std::uint32_t tick, int channel, int pitch);
MidiWriteEvent midiTempo(std::uint32_t tick, double bpm);

}  // namespace quor::host
