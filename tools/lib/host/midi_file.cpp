/*
 * Reads Standard MIDI Files into a MidiSong, converts between ticks, seconds, quarter notes and
 * sample frames, and writes small files back out. parseMidiFile checks the header, walks the
 * chunks and lets parseTrack append the notes and tempo events of each track. Once all tracks are
 * in, it sorts the notes, and finishTempoMap turns the tempo events into segments with their
 * accumulated time. The conversions search those segments, so they need a song that was parsed
 * successfully. encodeMidiFile goes the other way, from lists of events to bytes.
 */
#include "host/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quor::host {

namespace {

constexpr std::uint32_t kDefaultMicrosPerQuarter = 500000;  // 120 BPM
// Ticks beyond this are refused, so that ticks x microseconds per quarter
// (below 2^24) stays within 64 bits.
constexpr std::uint64_t kMaxTick = std::uint64_t{1} << 39;

// Both end and pos are offsets into data, and pos must not pass end or the subtraction in has
// would wrap. byte does no check of its own, so callers ask has first.
struct Reader {
  const std::uint8_t* data;
  std::size_t end;
  std::size_t pos;

  bool has(std::size_t n) const { return n <= end - pos; }
  std::uint8_t byte() { return data[pos++]; }
  // A variable-length quantity of at most four bytes (28 bits).
  bool vlq(std::uint32_t& value) {
    // Each byte adds seven bits, high group first: 0x81 0x48 gives 1 * 128 + 72 = 200.
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (!has(1)) return false;
      const std::uint8_t b = byte();
      value = (value << 7) | (b & 0x7Fu);
      if ((b & 0x80u) == 0) return true;
    }
    // The fourth byte still announced another one.
    return false;
  }
};

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Both values travel as long long, so a pattern may only use conversions of that size, such as
// %lld or %llX. Text beyond 159 characters is cut off.
std::string format(const char* pattern, long long a, long long b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The reader is a copy, so the caller's position does not move, while order keeps counting from
// one track to the next. On failure the song keeps whatever was read up to then.
bool parseTrack(Reader r, int track, MidiSong& song, std::uint32_t& order, std::string& error) {
  std::uint64_t tick = 0;
  // Zero means no status has been seen yet; a real one has its high bit set.
  std::uint8_t running = 0;
  while (r.pos < r.end) {
    std::uint32_t delta = 0;
    if (!r.vlq(delta)) {
      error = format("track %lld: bad or truncated delta time at byte %lld", track, static_cast<long long>(r.pos));
      return false;
    }
    tick += delta;
    if (tick > kMaxTick) {
      error = format("track %lld: the song is too long (tick %lld)", track, static_cast<long long>(tick));
      return false;
    }
    if (!r.has(1)) {
      error = format("track %lld: the track ends inside an event", track);
      return false;
    }
    std::uint8_t status = r.data[r.pos];
    if (status & 0x80u) {
      ++r.pos;
      // Only channel messages are remembered, so a data byte after a meta event continues the last
      // channel message.
      if (status < 0xF0) running = status;
    } else if (running == 0) {
      error = format("track %lld: data byte 0x%02llX without a status byte", track, status);
      return false;
    } else {
      // The byte just looked at is data and is not consumed, so it is read again below as the
      // first data byte. After 90 3C 40, a delta and then 3C 00 make a second 0x90 event.
      status = running;
    }
    // Taken before the event is examined, so events that are not stored count as well, the end of
    // track among them. The longest track decides.
    song.lastTick = std::max(song.lastTick, tick);

    if (status < 0xF0) {
      const std::uint8_t kind = status & 0xF0;
      // Program change and channel pressure carry one data byte, the other channel messages two.
      const std::size_t count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      if (!r.has(count)) {
        error = format("track %lld: the track ends inside an event", track);
        return false;
      }
      std::uint8_t d[2] = {0, 0};
      for (std::size_t i = 0; i < count; ++i) {
        d[i] = r.byte();
        if (d[i] & 0x80u) {
          error = format("track %lld: status byte 0x%02llX where a data byte belongs", track, d[i]);
          return false;
        }
      }
      // Other channel messages are read only to stay in step with the stream.
      if (kind == 0x90 || kind == 0x80) {
        // A note-on with velocity 0 is a note-off. Note-offs are stored with velocity 0, whatever
        // release velocity the file gives.
        const bool on = kind == 0x90 && d[1] > 0;
        song.notes.push_back({tick, static_cast<std::uint8_t>(status & 0x0F), d[0],
                              static_cast<std::uint8_t>(on ? d[1] : 0), on, order++});
      }
      continue;
    }
    if (status == 0xFF) {
      if (!r.has(1)) {
        error = format("track %lld: the track ends inside a meta event", track);
        return false;
      }
      const std::uint8_t type = r.byte();
      std::uint32_t length = 0;
      // The second check keeps the jump over the body inside the track.
      if (!r.vlq(length) || !r.has(length)) {
        error = format("track %lld: meta event 0x%02llX runs past the end of its track", track, type);
        return false;
      }
      const std::uint8_t* body = r.data + r.pos;
      r.pos += length;
      if (type == 0x2F) return true;  // end of track: anything after it is ignored
      if (type == 0x51) {
        if (length < 3) {
          error = format("track %lld: tempo event with %lld bytes", track, length);
          return false;
        }
        // Three bytes, high one first: 07 A1 20 is 500000 microseconds, or 120 BPM. Further bytes
        // in the event are ignored.
        const std::uint32_t micros = (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
        if (micros == 0) {
          error = format("track %lld: tempo of 0 microseconds per quarter note", track);
          return false;
        }
        // With an SMPTE division a tick has a fixed length, so a tempo is checked but has no
        // effect.
        if (song.ppq != 0) song.tempos.push_back({tick, micros, 0});
      }
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      std::uint32_t length = 0;
      if (!r.vlq(length) || !r.has(length)) {
        error = format("track %lld: system exclusive event runs past the end of its track", track);
        return false;
      }
      r.pos += length;
      continue;
    }
    error = format("track %lld: unexpected status byte 0x%02llX", track, status);
    return false;
  }
  return true;  // a missing end-of-track event is forgiven
}

// Tempo events may come from several tracks, so they are put in tick order first. The sort is
// stable, which keeps events at one tick in the order they were read.
void finishTempoMap(MidiSong& song) {
  std::stable_sort(song.tempos.begin(), song.tempos.end(),
                   [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
  // At one tick the last tempo event wins.
  std::vector<MidiTempo> map;
  // Guarantees a segment for every tick, which the lookups rely on. A tempo event at tick 0
  // overwrites its value.
  map.push_back({0, kDefaultMicrosPerQuarter, 0});
  for (const MidiTempo& t : song.tempos) {
    if (t.tick == map.back().tick) {
      map.back().microsPerQuarter = t.microsPerQuarter;
    } else {
      map.push_back(t);
    }
  }
  for (std::size_t i = 1; i < map.size(); ++i) {
    // The time up to each segment is kept as ticks times microseconds per quarter and not yet
    // divided by ppq, so it stays an exact integer. At 480 ppq, a change at tick 960 after the
    // default tempo holds 960 * 500000 = 480000000, which is 1 second once divided by 480 * 10^6.
    map[i].scaledMicros = map[i - 1].scaledMicros + (map[i].tick - map[i - 1].tick) * map[i - 1].microsPerQuarter;
  }
  song.tempos = std::move(map);
}

// The tempo segment in force at a tick.
const MidiTempo& segmentAtTick(const MidiSong& song, std::uint64_t tick) {
  // Finds the first segment that starts after the tick; the one before it is in force. There is
  // one before it because the first segment starts at tick 0.
  auto it = std::upper_bound(song.tempos.begin(), song.tempos.end(), tick,
                             [](std::uint64_t t, const MidiTempo& m) { return t < m.tick; });
  return *(it - 1);
}

double segmentSeconds(const MidiSong& song, const MidiTempo& m) {
  return static_cast<double>(m.scaledMicros) / (1e6 * song.ppq);
}

// The segment in force at a time in seconds.
const MidiTempo& segmentAtSeconds(const MidiSong& song, double seconds) {
  // Searches from the end and stops at the first segment without a test, so a negative time falls
  // into that one.
  std::size_t i = song.tempos.size() - 1;
  while (i > 0 && segmentSeconds(song, song.tempos[i]) > seconds) --i;
  return song.tempos[i];
}

void putVlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    // Groups are collected from the low end and written from the high end, with the high bit set
    // on all but the last: 200 becomes 0x81 0x48. Five groups hold a full 32-bit value.
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && n < 5);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

bool parseMidiFile(const std::uint8_t* bytes, std::size_t size, MidiSong& song, std::string& error) {
  song = MidiSong{};
  if (size > kMaxMidiFileBytes) {
    error = format("the file is larger than %lld MB", static_cast<long long>(kMaxMidiFileBytes >> 20));
    return false;
  }
  // The shortest header is 14 bytes: 8 for name and length, 6 for the fields. Checking this first
  // also keeps size - 8 below from wrapping.
  if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0) {
    error = "not a Standard MIDI File (no MThd header)";
    return false;
  }
  const std::uint32_t headerLength = be32(bytes + 4);
  // A header longer than 6 bytes is accepted, and its extra bytes are skipped when the first chunk
  // is located.
  if (headerLength < 6 || headerLength > size - 8) {
    error = "the MThd header is truncated";
    return false;
  }
  song.format = be16(bytes + 8);
  const int declaredTracks = be16(bytes + 10);
  const std::uint16_t division = be16(bytes + 12);
  if (song.format == 2) {
    error = "format 2 files (independent sequences) are not supported";
    return false;
  }
  if (song.format > 2) {
    error = format("unknown file format %lld", song.format);
    return false;
  }
  if (division & 0x8000u) {
    // The high byte holds the frame rate as a negative number: 0xE728 has 0xE7, or -25, so 25
    // frames per second, and 0x28, or 40 ticks per frame. That makes 1000 ticks per second.
    const int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
    const std::uint64_t ticksPerFrame = division & 0xFFu;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) {
      error = format("bad SMPTE time division (%lld frames per second, %lld ticks per frame)", fps,
                     static_cast<long long>(ticksPerFrame));
      return false;
    }
    // A rate of 29 stands for 30000/1001 frames per second, kept as a fraction so that no rounding
    // builds up.
    song.smpteNum = fps == 29 ? 30000 * ticksPerFrame : static_cast<std::uint64_t>(fps) * ticksPerFrame;
    song.smpteDen = fps == 29 ? 1001 : 1;
  } else {
    song.ppq = division;
    if (song.ppq == 0) {
      error = "a time division of 0 ticks per quarter note";
      return false;
    }
  }
  std::size_t pos = 8 + std::size_t{headerLength};
  std::uint32_t order = 0;
  // The length checks keep pos from passing size, so the subtraction cannot wrap. Fewer than 8
  // bytes left over at the end are ignored.
  while (size - pos >= 8) {
    const std::uint32_t length = be32(bytes + pos + 4);
    if (length > size - pos - 8) {
      error = format("chunk %lld runs past the end of the file", song.tracks + 1);
      return false;
    }
    // Chunks of other kinds are stepped over.
    if (std::memcmp(bytes + pos, "MTrk", 4) == 0) {
      ++song.tracks;
      if (!parseTrack(Reader{bytes, pos + 8 + length, pos + 8}, song.tracks, song, order, error)) return false;
    }
    pos += 8 + std::size_t{length};
  }
  if (song.tracks == 0) {
    error = "the file has no track (MTrk) chunk";
    return false;
  }
  (void)declaredTracks;  // the chunks present are what counts
  // std::sort may reorder equal elements, but order differs for each note across all tracks, so
  // the result is fixed.
  std::sort(song.notes.begin(), song.notes.end(), [](const MidiNote& a, const MidiNote& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.on != b.on) return !a.on;  // a note ends before one starts at the same tick
    return a.order < b.order;
  });
  finishTempoMap(song);
  return true;
}

double MidiSong::secondsAt(std::uint64_t tick) const {
  if (ppq == 0) return static_cast<double>(tick) * static_cast<double>(smpteDen) / static_cast<double>(smpteNum);
  const MidiTempo& m = segmentAtTick(*this, tick);
  // At 480 ppq and the default tempo, tick 720 gives 720 * 500000 / (480 * 10^6) = 0.75 seconds.
  const std::uint64_t scaled = m.scaledMicros + (tick - m.tick) * m.microsPerQuarter;
  return static_cast<double>(scaled) / (1e6 * ppq);
}

std::int64_t MidiSong::sampleAt(std::uint64_t tick, double sampleRate) const {
  const auto rate = static_cast<unsigned __int128>(std::llround(sampleRate));
  // The exact path needs a whole number of frames per second; a fractional rate is computed in
  // floating point instead.
  if (static_cast<double>(static_cast<long long>(rate)) != sampleRate) {
    return static_cast<std::int64_t>(std::floor(secondsAt(tick) * sampleRate + 0.5));
  }
  // Exact: frame = round(time x rate), time = scaled / (ppq x 10^6) or tick x den / num.
  unsigned __int128 numerator;
  // The scaled time can already fill 63 bits, so its product with the rate needs the wider type.
  unsigned __int128 denominator;
  if (ppq == 0) {
    numerator = static_cast<unsigned __int128>(tick) * smpteDen * rate;
    denominator = smpteNum;
  } else {
    const MidiTempo& m = segmentAtTick(*this, tick);
    const std::uint64_t scaled = m.scaledMicros + (tick - m.tick) * m.microsPerQuarter;
    numerator = static_cast<unsigned __int128>(scaled) * rate;
    denominator = static_cast<unsigned __int128>(ppq) * 1000000u;
  }
  // Adding half the denominator rounds to the nearest frame, with halves going up. At 480 ppq, 120
  // BPM and 44100 Hz, tick 1 lies at 45.9375 and gives frame 46.
  return static_cast<std::int64_t>((2 * numerator + denominator) / (2 * denominator));
}

double MidiSong::ppqAtSeconds(double seconds) const {
  // An SMPTE file has no musical tempo, so this and the two methods below treat it as 120 BPM, two
  // quarters per second.
  if (ppq == 0) return seconds * 2.0;
  const MidiTempo& m = segmentAtSeconds(*this, seconds);
  // Quarters up to the segment's start plus those elapsed inside it. If 60 BPM takes over at tick
  // 960 of 480 ppq, after 1 second, then 3 seconds give 2 + 2 = 4 quarters.
  return static_cast<double>(m.tick) / ppq + (seconds - segmentSeconds(*this, m)) * 1e6 / m.microsPerQuarter;
}

double MidiSong::tempoAtSeconds(double seconds) const {
  if (ppq == 0) return 120.0;
  return 60e6 / segmentAtSeconds(*this, seconds).microsPerQuarter;
}

double MidiSong::secondsAtPpq(double quarters) const {
  if (ppq == 0) return quarters / 2.0;
  // Kept fractional, so a position between two ticks is not rounded. This undoes ppqAtSeconds: in
  // the example there, 4 quarters lead back to 3 seconds.
  const double tick = quarters * ppq;
  std::size_t i = tempos.size() - 1;
  while (i > 0 && static_cast<double>(tempos[i].tick) > tick) --i;
  const MidiTempo& m = tempos[i];
  return segmentSeconds(*this, m) + (tick - static_cast<double>(m.tick)) * m.microsPerQuarter / (1e6 * ppq);
}

std::vector<std::uint8_t> encodeMidiFile(int format, std::uint16_t ppq,
                                         const std::vector<std::vector<MidiWriteEvent>>& tracks, bool runningStatus) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  out.push_back(static_cast<std::uint8_t>(format >> 8));
  out.push_back(static_cast<std::uint8_t>(format));
  out.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(tracks.size()));
  out.push_back(static_cast<std::uint8_t>(ppq >> 8));
  out.push_back(static_cast<std::uint8_t>(ppq));
  // Each track is copied because it gets sorted. Events at one tick keep the caller's order.
  for (std::vector<MidiWriteEvent> events : tracks) {
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiWriteEvent& a, const MidiWriteEvent& b) { return a.tick < b.tick; });
    std::vector<std::uint8_t> body;
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    for (const MidiWriteEvent& e : events) {
      // Skipped before its delta is written, so the next event still counts from the last one
      // written.
      if (e.bytes.empty()) continue;
      putVlq(body, e.tick - tick);
      tick = e.tick;
      const std::uint8_t status = e.bytes[0];
      std::size_t from = 0;
      if (status == 0xFF) {
        // Meta: FF type, then the length as a VLQ, then the data.
        body.push_back(0xFF);
        body.push_back(e.bytes.size() > 1 ? e.bytes[1] : 0);
        // The event's bytes hold FF and the type but no length, which is worked out here: the five
        // bytes from midiTempo give 3.
        const auto length = static_cast<std::uint32_t>(e.bytes.size() > 2 ? e.bytes.size() - 2 : 0);
        putVlq(body, length);
        body.insert(body.end(), e.bytes.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(e.bytes.size())),
                    e.bytes.end());
        continue;
      }
      // A repeated status byte is left out, and parseTrack fills it in again from its running
      // status.
      if (runningStatus && status == running) from = 1;
      running = status;
      body.insert(body.end(), e.bytes.begin() + static_cast<std::ptrdiff_t>(from), e.bytes.end());
    }
    // The end-of-track event is added here, so callers need not supply one. The body is complete
    // before the chunk head is written, since its length comes first.
    putVlq(body, 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

MidiWriteEvent midiNoteOn(std::uint32_t tick, int channel, int pitch, int velocity) {
  // Values out of range wrap instead of failing: channel 16 becomes 0 and velocity 128 becomes 0,
  // which reads back as a note-off.
  return {tick, {static_cast<std::uint8_t>(0x90 | (channel & 15)), static_cast<std::uint8_t>(pitch & 127),
                 static_cast<std::uint8_t>(velocity & 127)}};
}

MidiWriteEvent midiNoteOff(std::uint32_t tick, int channel, int pitch) {
  return {tick, {static_cast<std::uint8_t>(0x80 | (channel & 15)), static_cast<std::uint8_t>(pitch & 127), 0}};
}

MidiWriteEvent midiTempo(std::uint32_t tick, double bpm) {
  // 120 BPM gives 500000, stored as 07 A1 20. The value has three bytes, so bpm must be above
  // about 3.58.
  const auto micros = static_cast<std::uint32_t>(std::llround(60e6 / bpm));
  return {tick, {0xFF, 0x51, static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
                 static_cast<std::uint8_t>(micros)}};
}

}  // namespace quor::host
