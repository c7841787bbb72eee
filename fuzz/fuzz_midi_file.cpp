// The MIDI file reader on arbitrary bytes: it must refuse or read them
// without reading outside the input, and every note it returns must lie on
// the song's time line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quor::host::MidiSong song;
  std::string error;
  if (!quor::host::parseMidiFile(data, size, song, error)) return 0;
  for (const quor::host::MidiNote& note : song.notes) {
    if (note.tick > song.lastTick) __builtin_trap();
    if (song.sampleAt(note.tick, 48000.0) < 0) __builtin_trap();
  }
  song.ppqAtSeconds(song.secondsAt(song.lastTick));
  return 0;
}
