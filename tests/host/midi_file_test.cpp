// The MIDI file reader: time line, tempo map, running status and the
// refusal of damaged files; the writer's files read back.
#include "host/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quor::host::MidiSong;
using Bytes = std::vector<std::uint8_t>;

// Format and track count fill only the low byte of their big-endian 16-bit fields, so values up to
// 255 fit. A division of 480 is written as 0x01, 0xE0.
Bytes header(int format, int tracks, std::uint16_t division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks),
          static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
}

// Takes the file by value, so one header can be the base of many variants. The default of declared
// means the body's real size; another value makes the chunk claim a length it does not have, such
// as 100 for a body of 4 bytes.
Bytes withTrack(Bytes file, const Bytes& body, std::uint32_t declared = 0xFFFFFFFF) {
  const std::uint32_t size = declared == 0xFFFFFFFF ? static_cast<std::uint32_t>(body.size()) : declared;
  file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                           static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// An empty vector arrives as size 0 with a data pointer that may be null, and the reader has to
// refuse that too.
bool parse(const Bytes& file, MidiSong& song, std::string& error) {
  return quor::host::parseMidiFile(file.data(), file.size(), song, error);
}

TEST(MidiFile, TempoMapPlacesNotesOnExactFrames) {
  // 96 ticks per quarter: 120 BPM, then 90 BPM from tick 192 (one second in).
  const std::vector<quor::host::MidiWriteEvent> track = {
      quor::host::midiTempo(0, 120.0),       quor::host::midiNoteOn(0, 0, 36, 100),
      quor::host::midiNoteOn(48, 3, 38, 64),  quor::host::midiTempo(192, 90.0),
      quor::host::midiNoteOn(192, 9, 40, 1),  quor::host::midiNoteOn(288, 9, 40, 127),
      quor::host::midiNoteOff(300, 9, 40)};
  const Bytes file = quor::host::encodeMidiFile(0, 96, {track});
  MidiSong song;
  std::string error;
  ASSERT_TRUE(parse(file, song, error)) << error;
  ASSERT_EQ(song.notes.size(), 5u);
  // 90 BPM is 666667 microseconds per quarter once rounded.
  const std::int64_t expected[] = {0, 12000, 48000, 48000 + (96 * 666667LL * 48000 + 48'000'000) / 96'000'000, -1};
  // At 120 BPM a tick lasts 1/192 second, so tick 48 is frame 12000 and tick 192 is frame 48000.
  // Tick 288 is one quarter later at 666667 microseconds, 32000.016 frames, which rounds to 32000
  // and gives 80000. The loop leaves out the note-off, whose -1 only fills the table.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(song.sampleAt(song.notes[static_cast<std::size_t>(i)].tick, 48000.0), expected[i]) << i;
  EXPECT_FALSE(song.notes[4].on);
  EXPECT_EQ(song.notes[1].channel, 3);
  EXPECT_DOUBLE_EQ(song.tempoAtSeconds(0.5), 120.0);
  // The tempo comes back from whole microseconds: 60000000 / 666667 is just under 90, hence the
  // tolerance.
  EXPECT_NEAR(song.tempoAtSeconds(1.5), 90.0, 1e-3);
  // The first second holds two quarters at 120 BPM. Quarter 3 then ends one slower quarter later,
  // so both directions of the conversion have to cross the tempo change.
  EXPECT_DOUBLE_EQ(song.ppqAtSeconds(1.0), 2.0);
  EXPECT_NEAR(song.secondsAtPpq(3.0), 1.0 + 0.666667, 1e-9);
}

TEST(MidiFile, RunningStatusVelocityZeroAndFormatOne) {
  // Track 1 holds the tempo, track 2 the notes written with running status;
  // a note-on of velocity 0 is a note-off, and at one tick the off comes first.
  Bytes file = header(1, 2, 480);
  // The three tempo bytes 0x07A120 are 500000 microseconds per quarter.
  file = withTrack(file, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});  // 120 BPM
  // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks. The pairs 36, 0 and 38, 90 carry no status
  // byte and reuse 0x90.
  file = withTrack(file, {0x00, 0x90, 36, 100, 0x83, 0x60, 36, 0, 0x00, 38, 90, 0x00, 0xFF, 0x2F, 0x00});
  MidiSong song;
  std::string error;
  ASSERT_TRUE(parse(file, song, error)) << error;
  EXPECT_EQ(song.format, 1);
  EXPECT_EQ(song.tracks, 2);
  ASSERT_EQ(song.notes.size(), 3u);
  EXPECT_TRUE(song.notes[0].on);
  EXPECT_FALSE(song.notes[1].on);  // 36 off at tick 480 before 38 on at tick 480
  EXPECT_EQ(song.notes[1].pitch, 36);
  EXPECT_EQ(song.notes[2].pitch, 38);
  // The tempo from the first track governs notes of the second: 480 ticks are one quarter, half a
  // second, so 22050 frames at 44100.
  EXPECT_EQ(song.sampleAt(480, 44100.0), 22050);
}

TEST(MidiFile, SmpteTiming) {
  // 25 frames per second, 40 ticks per frame: 1000 ticks a second.
  Bytes file = withTrack(header(0, 1, static_cast<std::uint16_t>((static_cast<std::uint8_t>(-25) << 8) | 40)),
                         {0x00, 0x90, 40, 100, 0x87, 0x68, 0x80, 40, 0});
  MidiSong song;
  std::string error;
  ASSERT_TRUE(parse(file, song, error)) << error;
  ASSERT_EQ(song.notes.size(), 2u);
  // The delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks, exactly one second without any tempo
  // involved. The track has no end-of-track event and is accepted all the same.
  EXPECT_EQ(song.sampleAt(song.notes[1].tick, 48000.0), 48000);
}

TEST(MidiFile, DamagedFilesAreRefusedWithAReason) {
  // A header alone: it declares one track but none follows, so it serves both as the base for
  // damaged tracks and as the "no track" case itself.
  const Bytes good = header(0, 1, 96);
  // The reason is a fragment that the error must contain, not the whole message.
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "no MThd"},
      {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, "no MThd"},
      {"header cut", Bytes(good.begin(), good.begin() + 13), "no MThd"},
      {"header length past end", {'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 0, 96}, "truncated"},
      {"format 2", withTrack(header(2, 1, 96), {0x00, 0xFF, 0x2F, 0x00}), "format 2"},
      {"division 0", withTrack(header(0, 1, 0), {0x00, 0xFF, 0x2F, 0x00}), "division of 0"},
      {"bad SMPTE rate", withTrack(header(0, 1, 0xE428), {}), "SMPTE"},
      {"no track", good, "no track"},
      {"track past end", withTrack(good, {0x00, 0x90, 36, 100}, 100), "past the end"},
      {"delta of five bytes", withTrack(good, {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 36, 100}), "delta time"},
      {"delta cut", withTrack(good, {0x81}), "delta time"},
      {"data without status", withTrack(good, {0x00, 36, 100}), "without a status"},
      {"status inside a message", withTrack(good, {0x00, 0x90, 36, 0x90}), "where a data byte"},
      {"message cut", withTrack(good, {0x00, 0x90, 36}), "ends inside"},
      {"meta past track", withTrack(good, {0x00, 0xFF, 0x01, 0x20, 'a'}), "past the end of its track"},
      {"meta length of five bytes", withTrack(good, {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), "past the end"},
      {"sysex past track", withTrack(good, {0x00, 0xF0, 0x05, 0x01}), "system exclusive"},
      {"tempo of 0", withTrack(good, {0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), "tempo of 0"},
      {"tempo too short", withTrack(good, {0x00, 0xFF, 0x51, 0x02, 1, 2}), "tempo event"},
      {"system common byte", withTrack(good, {0x00, 0xF2, 0x00, 0x00}), "unexpected status"},
  };
  // Song and error are new for each case, so a message left by an earlier one cannot satisfy the
  // search.
  for (const Case& c : cases) {
    MidiSong song;
    std::string error;
    EXPECT_FALSE(parse(c.file, song, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(MidiFile, WhatFollowsEndOfTrackAndUnknownChunksIsIgnored) {
  Bytes file = header(0, 1, 96);
  // The unknown chunk declares its 2 bytes correctly, so the reader can step over it by its length
  // to reach the track.
  file.insert(file.end(), {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0xAB, 0xCD});
  // The 0xF2 bytes after the end-of-track event would be refused as an unexpected status if they
  // were read, as the table of damaged files shows. Success therefore proves that reading stops at
  // the event.
  file = withTrack(file, {0x00, 0x90, 36, 100, 0x00, 0xFF, 0x2F, 0x00, 0xF2, 0xF2});
  file.insert(file.end(), {1, 2, 3});  // fewer than a chunk header
  MidiSong song;
  std::string error;
  ASSERT_TRUE(parse(file, song, error)) << error;
  EXPECT_EQ(song.notes.size(), 1u);
}

}  // namespace
