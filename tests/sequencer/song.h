// Test support for the sequencer: an engine with a silent sample on every
// pad, driven block by block like a host with a running transport, and a log
// of every voice the blocks started.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "direct/stereo_block.h"
#include "engine/engine.h"
#include "sequencer/host_standin.h"

namespace quor::test {

inline constexpr int kProbePad = 15;

using quor::EnginePtr;

// A prepared engine with a one-second silent sample on every pad, so that
// triggers are not ignored.
EnginePtr makeEngine(double sampleRate = 48000.0);

// One voice started during a block, as the voice looked at the block's end.
struct Trigger {
  std::int64_t sample;  // song sample: exact for 1-sample blocks and with probes, else the block's first
  // Song sample, exact without probes too: the block's end less the samples
  // the voice rendered by then (the one-second samples outlast any block here).
  std::int64_t startedAt;
  int pad;
  int voice;  // index into Engine::voices
  std::uint64_t serial;
  bool fromSequencer;
  std::uint32_t lockMask;
  double increment;
  float settings[kNumLockableParams];
};

// The chance draw u of sixteenth s for pad p, written out from its definition.
float referenceChanceDraw(std::int64_t sixteenth, int pad);

class Song {
 public:
  explicit Song(double sampleRate = 48000.0);

  Engine& engine() { return *engine_; }

  // The host's transport for the following blocks.
  double tempo = 120.0;
  bool playing = true;
  bool tempoValid = true;
  bool positionValid = true;
  bool withContext = true;
  // A MIDI note on pad 16 at every sample: the count of probe voices before
  // a trigger tells its sample in any block size. Pad 16 plays no steps then.
  bool probe = false;
  // How the host reports its transport (exact by default).
  HostReport host = kExactHost;
  // When set, the host's exact position at a song sample, instead of the
  // position that runs on from the last locate at the reported tempo.
  std::function<double(std::int64_t)> timeline;

  double samplesPerStep() const { return sampleRate_ * 60.0 / tempo / 4.0; }
  double quarterPerSample() const { return tempo / (sampleRate_ * 60.0); }
  // The next block starts at this position; later ones run on from it. A
  // change of tempo between blocks goes on from where the last block ended.
  void locate(double quarterNotes);
  // The host's musical position moves without a jump of its sample position.
  void nudge(double quarterNotes) { start_ += quarterNotes; }
  // The host's sample position jumps without a move of its musical position.
  void skipSamples(std::int64_t samples) { hostSample_ += samples; }
  // The host's exact position of the next block: start + samples since the
  // locate (or the last tempo change) × q.
  double position() const;
  std::int64_t now() const { return now_; }

  void render(std::int32_t numSamples, direct::ParameterChanges* changes = nullptr, direct::EventList* events = nullptr);
  void play(std::int64_t totalSamples, std::int32_t blockSize);

  const std::vector<Trigger>& triggers() const { return triggers_; }
  std::vector<Trigger> triggersOf(int pad) const;
  std::vector<std::int64_t> triggerSamples(int pad) const;
  std::vector<std::int64_t> startSamples(int pad) const;  // the startedAt of the pad's triggers
  void clearTriggers() { triggers_.clear(); }

  // UI-side edits, heard from the next block.
  void setParam(ParamId id, float normalized) { storeParam(*engine_, id, normalized); }
  void setPad(int pad, int setting, float plain);
  void enablePad(int pad, int length = 64);
  StepCell& cell(int pad, int step) { return engine_->pattern.cells[pad][step]; }
  void setSteps(int pad, std::initializer_list<int> steps);

 private:
  void logTriggers(std::uint64_t serialBefore, std::int32_t numSamples);

  EnginePtr engine_;
  double sampleRate_;
  double start_ = 0.0;
  std::int64_t sinceLocate_ = 0;
  double startTempo_ = 120.0;  // the tempo the position runs on with since start_
  bool jumped_ = true;         // the next block starts where the host jumped to
  std::int64_t hostSample_ = 0;
  std::uint64_t blocks_ = 0;
  std::int64_t now_ = 0;
  std::vector<Trigger> triggers_;
};

}  // namespace quor::test
