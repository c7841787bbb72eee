// A busy song for renderBlock: every pad sounds (stealing its voices), the
// sequencer steps with ratchets, chance and locks, MIDI notes arrive at many
// offsets, the host automates, auditions and loops, and every effect stage
// of the pads and of the master bus is on. Rendered in host blocks of any
// size, by an exact host or by a stand-in for a host that reports its
// transport differently.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine_harness.h"

namespace quor::test::busy_song {

constexpr double kRate = 44100.0;
constexpr double kTempo = 137.0;
constexpr double kStartPpq = -0.2;  // a short pre-roll before the song's first step
constexpr std::int32_t kTotal = 52000;

struct Setting {
  int k;
  float plain;
};

// Each pad engages its own mix of stages; pads 11 and 14 engage all of them.
const std::vector<std::vector<Setting>> kPadSettings = {
    {},
    {{kPadDistortion, 0.6f}, {kPadLowpass, 3000.0f}},
    {{kPadBitCrush, 6.0f}, {kPadRateReduce, 3.0f}},
    {{kPadRingMix, 0.7f}, {kPadRingFreq, 510.0f}},
    {{kPadGatorDepth, 0.9f}, {kPadGatorRate, 5.0f}},
    {{kPadAutopan, 4.0f}, {kPadPan, 0.3f}},
    {{kPadStereoWidth, 1.8f}, {kPadDelayMix, 0.5f}, {kPadFeedback, 0.6f}, {kPadDelayTime, 30.0f}},
    {{kPadEchoCross, 0.7f}, {kPadDelayTime, 12.0f}},
    {{kPadReverse, 1.0f}, {kPadSpeed, 1.3f}, {kPadReverbSend, 0.6f}},
    {{kPadStutter, 4.0f}, {kPadPitch, 5.0f}},
    {{kPadNoteMode, 1.0f}, {kPadRelease, 20.0f}, {kPadAttack, 5.0f}},
    {{kPadDistortion, 0.4f}, {kPadBitCrush, 9.0f}, {kPadRateReduce, 2.0f}, {kPadRingMix, 0.5f},
     {kPadGatorDepth, 0.7f}, {kPadGatorRate, 4.0f}, {kPadAutopan, 3.0f}, {kPadStereoWidth, 1.4f},
     {kPadDelayMix, 0.5f}, {kPadFeedback, 0.7f}, {kPadEchoCross, 0.4f}, {kPadDelayTime, 25.0f},
     {kPadReverbSend, 0.4f}, {kPadLowpass, 6000.0f}, {kPadPitch, -3.0f}},
    {{kPadPitch, -7.0f}, {kPadSpeed, 0.6f}, {kPadStutter, 3.0f}, {kPadReverse, 1.0f}},
    {{kPadNoteMode, 1.0f}, {kPadDelayMix, 0.4f}, {kPadFeedback, 0.5f}, {kPadDelayTime, 8.0f}},
    {{kPadDistortion, 0.9f}, {kPadBitCrush, 4.0f}, {kPadRateReduce, 5.0f}, {kPadRingMix, 0.3f},
     {kPadRingFreq, 90.0f}, {kPadGatorDepth, 1.0f}, {kPadGatorRate, 7.0f}, {kPadAutopan, 9.0f},
     {kPadStereoWidth, 0.3f}, {kPadDelayMix, 0.7f}, {kPadFeedback, 0.8f}, {kPadEchoCross, 0.9f},
     {kPadDelayTime, 17.0f}, {kPadReverbSend, 0.8f}, {kPadStutter, 5.0f}},
    {{kPadVolume, 1.5f}, {kPadPan, -1.0f}, {kPadAttack, 0.0f}},
};

const std::vector<Setting> kMasterSettings = {
    {kMasterSaturation, 0.3f}, {kMasterBitCrush, 12.0f}, {kMasterGatorDepth, 0.5f}, {kMasterCompressor, 0.8f},
    {kMasterDelayMix, 0.4f},   {kMasterFeedback, 0.5f},  {kMasterDelayTime, 60.0f}, {kMasterReverb, 0.5f},
    {kMasterWidth, 1.3f},      {kMasterOutput, 0.9f},    {kMasterLowpass, 9000.0f}, {kMasterHighpass, 60.0f},
};

// Song samples at which the host does something at a block start. Every run
// starts a block there, whatever its block size, as a host does when it
// splits a block at a parameter change.
enum class HostAction { Automate, AutomateBack, SequencerOff, SequencerOn, Audition, LoopBack };
struct HostMoment {
  std::int64_t sample;
  HostAction action;
};
const HostMoment kHostMoments[] = {
    {9000, HostAction::Automate},     {17000, HostAction::Audition}, {23000, HostAction::SequencerOff},
    {27500, HostAction::SequencerOn}, {36000, HostAction::LoopBack}, {44000, HostAction::AutomateBack},
};

struct Note {
  std::int64_t sample;
  bool on;
  int pitch;
  float velocity;
  std::int32_t noteId;
  int channel;
  std::int32_t bus;
};

// A fixed pseudo-random stream of notes: bursts that steal voices, GATE
// note-offs, velocity-0 note-ons, pitches just outside the pads, another bus.
inline std::vector<Note> makeNotes() {
  std::vector<Note> notes;
  std::uint32_t state = 20240607u;
  auto next = [&state](std::uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  std::int64_t at = 0;
  for (std::int32_t id = 0; at < kTotal; ++id) {
    at += next(400);
    const int pitch = 34 + static_cast<int>(next(20));
    const int channel = static_cast<int>(next(2));
    const auto bus = static_cast<std::int32_t>(next(16) == 0 ? 1 : 0);
    const std::uint32_t kind = next(10);
    if (kind < 6) {
      const float velocity = kind == 0 ? 0.0f : 0.2f + 0.08f * static_cast<float>(next(10));
      notes.push_back({at, true, pitch, velocity, id, channel, bus});
    } else if (kind < 8) {
      notes.push_back({at, false, pitch, 0.0f, next(2) ? id - 3 : -1, channel, bus});
    } else {
      const int burst = 2 + static_cast<int>(next(5));
      for (int n = 0; n < burst; ++n) notes.push_back({at, true, pitch, 0.9f, id, channel, 0});
    }
  }
  return notes;
}

inline void setUpSong(EngineHarness& h) {
  Engine& e = h.engine();
  for (int p = 0; p < kNumPads; ++p) {
    const auto frames = static_cast<std::uint32_t>(p == 15 ? 3 : 700 + 650 * p);
    const double rate = p % 3 == 1 ? 48000.0 : 44100.0;
    ASSERT_NE(h.publish(p, noiseFrames(frames, 0.6f, static_cast<std::uint32_t>(p + 11)), rate), nullptr);
    for (const Setting& s : kPadSettings[static_cast<std::size_t>(p)]) h.setPad(p, s.k, s.plain);
    h.setPad(p, kPadSequenceEnabled, 1.0f);
    h.setPad(p, kPadPatternLength, static_cast<float>(5 + 3 * p));
    h.setPad(p, kPadRatchets, static_cast<float>(1 + p % 4));
    h.setPad(p, kPadProbability, p % 2 ? 0.6f : 1.0f);
    for (int step = p % 3; step < kStepsPerPad; step += 2 + p % 3) {
      StepCell& cell = e.pattern.cells[p][step];
      cell.on.store(1);
      if (step % 4 == 1) cell.ratchets.store(4);
      if (step % 5 == 2) cell.chance.store(0.5f);
      if (step % 3 == 0) {
        cell.lockMask.store((1u << kPadPitch) | (1u << kPadLowpass) | (1u << kPadDelayTime) | (1u << kPadReverse));
        cell.lockValues[kPadPitch].store(static_cast<float>(step % 48) / 48.0f);
        cell.lockValues[kPadLowpass].store(0.3f + 0.01f * static_cast<float>(step));
        cell.lockValues[kPadDelayTime].store(0.05f);
        cell.lockValues[kPadReverse].store(step % 2 ? 1.0f : 0.0f);
      }
    }
  }
  for (const Setting& s : kMasterSettings) h.setMaster(s.k, s.plain);
  storeParam(e, kParamInternalSequencer, 1.0f);
}

// A note on another event bus is one the engine does not play; it still
// holds its place in the block's order.
inline void addNote(direct::EventList& events, const Note& note, std::int32_t offset) {
  if (note.bus != 0) {
    events.other(offset);
  } else if (note.on) {
    events.noteOn(offset, note.pitch, note.velocity, note.noteId, note.channel);
  } else {
    events.noteOff(offset, note.pitch, note.noteId, note.channel);
  }
}

// The host's side of a moment; the position of the song jumps on a loop.
inline void act(Engine& e, HostAction action, direct::ParameterChanges& changes, double& songStartPpq) {
  switch (action) {
    case HostAction::Automate:
      changes.add(padParamId(4, kPadVolume), 0.3, 0);
      changes.add(padParamId(4, kPadVolume), 0.55, 17);
      changes.add(padParamId(11, kPadLowpass), 0.5);
      changes.add(padParamId(6, kPadDelayTime), 0.35);
      changes.add(padParamId(9, kPadPitch), 0.6);
      changes.add(kFirstMasterParam + kMasterDelayTime, 0.08);
      changes.add(kFirstMasterParam + kMasterLowpass, 0.7);
      changes.add(kFirstMasterParam + kMasterCompressor, 1.0);
      break;
    case HostAction::AutomateBack:
      changes.add(padParamId(4, kPadVolume), 0.8);
      changes.add(padParamId(11, kPadLowpass), 0.9);
      changes.add(padParamId(6, kPadDelayTime), 0.1);
      changes.add(kFirstMasterParam + kMasterDelayTime, 0.2);
      changes.add(kFirstMasterParam + kMasterHighpass, 0.4);
      changes.add(kFirstMasterParam + kMasterSaturation, 0.0);
      break;
    case HostAction::SequencerOff:
      changes.add(kParamInternalSequencer, 0.0);
      break;
    case HostAction::SequencerOn:
      changes.add(kParamInternalSequencer, 1.0);
      break;
    case HostAction::Audition:
      e.auditionRequests[2].fetch_add(3);
      e.auditionRequests[13].fetch_add(1);
      break;
    case HostAction::LoopBack:
      songStartPpq -= 4.0;
      break;
  }
}

struct SongOutput {
  std::vector<float> left;
  std::vector<float> right;
  std::uint64_t voiceStarts = 0;
  int activeAtEnd = 0;
  // After every block, one bit per voice: sounding, and releasing.
  std::vector<std::uint64_t> activeVoices;
  std::vector<std::uint64_t> releasingVoices;
};

// What the host knows about one block: the exact song position of its first
// sample, the song's quarter notes per sample, the host's sample position and
// whether the host jumped there (the song's start and its loop).
struct HostBlock {
  double ppq;
  double q;
  std::int64_t hostSample;
  bool jumped;
};
// The transport the host reports for a block; empty: an exact host.
using HostTransport = std::function<Transport(const HostBlock&)>;

// Renders one block of the song into `block`; empty: renderBlock itself. (A
// plug-in shell's test renders the same blocks through its own translation.)
using BlockRenderer = std::function<void(Engine&, direct::StereoBlock&)>;

inline SongOutput renderSong(std::int32_t blockSize, bool doublePrecision, const HostTransport& host = {},
                             const BlockRenderer& render = {}) {
  EngineHarness h(kRate);
  SongOutput out;
  EXPECT_TRUE(h.prepared());
  if (!h.prepared()) return out;
  setUpSong(h);
  Engine& e = h.engine();
  const std::vector<Note> notes = makeNotes();
  const double q = kTempo / (kRate * 60.0);
  double songStartPpq = kStartPpq;
  std::size_t nextNote = 0;
  std::size_t nextMoment = 0;
  for (std::int64_t done = 0; done < kTotal;) {
    std::int64_t end = done + blockSize < kTotal ? done + blockSize : kTotal;
    direct::ParameterChanges changes;
    const double startBefore = songStartPpq;
    for (; nextMoment < std::size(kHostMoments) && kHostMoments[nextMoment].sample <= done; ++nextMoment) {
      act(e, kHostMoments[nextMoment].action, changes, songStartPpq);
    }
    if (nextMoment < std::size(kHostMoments) && kHostMoments[nextMoment].sample < end) {
      end = kHostMoments[nextMoment].sample;
    }
    const auto n = static_cast<std::int32_t>(end - done);
    direct::EventList events;
    for (; nextNote < notes.size() && notes[nextNote].sample < end; ++nextNote) {
      addNote(events, notes[nextNote], static_cast<std::int32_t>(notes[nextNote].sample - done));
    }
    direct::StereoBlock block(n, doublePrecision);
    const HostBlock at{songStartPpq + static_cast<double>(done) * q, q,
                       std::llround(songStartPpq / q) + done, done == 0 || songStartPpq != startBefore};
    block.setTransport(host ? host(at) : playingContext(kTempo, at.ppq));
    block.setEvents(&events);
    block.setChanges(&changes);
    if (render) {
      render(e, block);
    } else {
      renderBlock(e, block.block());
    }
    for (std::int32_t i = 0; i < n; ++i) {
      out.left.push_back(block.left(i));
      out.right.push_back(block.right(i));
    }
    std::uint64_t active = 0;
    std::uint64_t releasing = 0;
    for (int v = 0; v < kNumVoices; ++v) {
      active |= static_cast<std::uint64_t>(e.voices[v].active) << v;
      releasing |= static_cast<std::uint64_t>(e.voices[v].active && e.voices[v].releasing) << v;
    }
    out.activeVoices.push_back(active);
    out.releasingVoices.push_back(releasing);
    done = end;
  }
  out.voiceStarts = e.voiceSerial;
  for (const Voice& v : e.voices) out.activeAtEnd += v.active ? 1 : 0;
  return out;
}

inline std::uint64_t checksum(const SongOutput& out) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the bits of every output value
  auto add = [&hash](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 4; ++b) {
      hash ^= (bits >> (8 * b)) & 0xFFu;
      hash *= 1099511628211ull;
    }
  };
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    add(out.left[i]);
    add(out.right[i]);
  }
  return hash;
}
}  // namespace quor::test::busy_song
