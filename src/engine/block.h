// One block of audio as the engine sees it, whoever drives it: a plug-in
// shell translating its host's process call, a tool rendering a song, a
// test. Nothing here belongs to a plug-in format.
//
// How a caller renders a block (on its audio thread, engine prepared):
//
//   BlockEvent notes[] = {{0, BlockEventKind::kNoteOn, 36, 0.8f, -1, 0}};
//   EventArray events(notes);
//   ParamChange changes[] = {{padParamId(0, kPadVolume), 0, 0.5}};
//   float* channels[2] = {left, right};
//   OutputBus main{2, channels, nullptr, 0};
//   Block block{};
//   block.numSamples = 512;
//   block.paramChanges = changes;
//   block.numParamChanges = 1;
//   block.events = &events;
//   block.numEvents = 1;
//   block.transport = {true, true, true, 120.0, true, 0.0, true, 0};  // playing at 120 BPM from the start
//   block.outputs = &main;
//   block.numOutputs = 1;
//   renderBlock(engine, block);  // fills left and right, sets main.silenceFlags
//
// The order of work inside renderBlock: the parameter changes are stored
// first (even when the block cannot be written); then, on a writable block,
// a pending panic, the block's settings, the transport, the auditions, and
// the samples in segments, with the events due at each sample handled
// before it renders.
//
// Threads: renderBlock and applyParameterChanges are [audio-thread]; they
// read the block and write only the output buses' channels and silence
// flags. The block and everything it points at belong to the caller's
// audio thread for the duration of the call.
#pragma once
#include <cstdint>

namespace quor {

struct Engine;

// Output buses the engine writes: bus 0, the main output (the master bus),
// then bus 1 + p, pad p's own output. A pad plays on its own bus when its
// "Output" is "Own", the bus is active (setActiveOutputBuses, engine.h) and
// the block gives the bus's first two channels; its voices' frames (after
// their whole chain) then go there instead of into the master bus, while
// its reverb send still feeds the master reverb. Otherwise the pad plays on
// the main output, and its bus, when the block gives it, is silent.
inline constexpr int kNumOutputBuses = 1 + 16;
constexpr int padOutputBus(int pad) { return 1 + pad; }

enum class BlockEventKind : std::int32_t {
  kNone,     // takes its place in the order and does nothing (what the engine does not play)
  kNoteOn,   // pads are keys 36..51; velocity 0 releases like a note-off
  kNoteOff,  // releases the pad's GATE voices of the note (noteId -1: of the channel)
};

struct BlockEvent {
  std::int32_t sampleOffset;  // from the block's first sample; at or before 0: the first sample
  BlockEventKind kind;
  std::int32_t pitch;         // MIDI key
  float velocity;             // 0..1 (note-on only)
  std::int32_t noteId;        // -1 = none
  std::int32_t channel;
};

// A block's events in the order the engine takes them. Each event is handled
// at the first sample not before its offset; an event that lies beyond the
// block holds back every event after it.
class EventSource {
 public:
  // [audio-thread] The event at `index`; indexes are asked once each, in
  // increasing order from 0. False ends the block's events there.
  virtual bool event(std::int32_t index, BlockEvent& out) = 0;

 protected:
  ~EventSource() = default;
};

// Events held in an array by the caller, at least as many as the block's
// numEvents.
class EventArray final : public EventSource {
 public:
  // [any thread]
  explicit EventArray(const BlockEvent* events) : events_(events) {}
  // [audio-thread]
  bool event(std::int32_t index, BlockEvent& out) override {
    out = events_[index];
    return true;
  }

 private:
  const BlockEvent* events_;
};

// A parameter's new value for the block. Changes are applied in order at the
// block's start; one with an unknown id or a value that is not a finite
// number as a float is skipped, any other is clamped to [0, 1].
struct ParamChange {
  std::uint32_t id;
  std::int32_t sampleOffset;  // where the value was meant to take effect; the engine applies it at the start
  double value;               // normalized
};

// The host's transport at the block's first sample; each value counts only
// when its flag says that the host gave it.
struct Transport {
  bool hasPlayState;
  bool playing;
  bool hasTempo;
  double tempo;  // BPM
  bool hasMusicalPosition;
  double musicalPosition;  // quarter notes since the song's start
  bool hasSamplePosition;
  std::int64_t samplePosition;  // samples since the song's start
};

enum class SampleSize : std::int32_t { kFloat32, kFloat64 };

// One stereo (or wider) output. The engine writes the first two channels of
// the block's sample size and leaves the others alone.
struct OutputBus {
  std::int32_t numChannels;
  float* const* channels32;   // read when the block's sample size is kFloat32
  double* const* channels64;  // read when it is kFloat64
  std::uint64_t silenceFlags;  // bit c set: channel c is all zeros; written by renderBlock when it writes the bus
  // A bus with fewer than two channels, or a null pointer among its first
  // two, is not written (hosts give null pointers for inactive buses).
};

struct Block {
  std::int32_t numSamples;  // 0 .. kMaxBlockSamples
  SampleSize sampleSize;
  const ParamChange* paramChanges;
  std::int32_t numParamChanges;
  EventSource* events;    // null: none
  std::int32_t numEvents;  // at most kMaxEventsPerBlock are taken
  Transport transport;     // all flags false: the host tells nothing
  OutputBus* outputs;      // bus 0 is the main output
  std::int32_t numOutputs;  // buses beyond kNumOutputBuses are left alone
};

// [audio-thread] Stores the block's parameter changes (the first step of renderBlock).
void applyParameterChanges(Engine& engine, const ParamChange* changes, std::int32_t count);
// [audio-thread] Renders one block into bus 0 and the pads' buses; never
// allocates, frees, locks or waits. A block without samples, without bus 0
// or without its first two channels stores the parameter changes and writes
// nothing; an unprepared engine writes silence. Every bus that can be
// written is written whole (silence where nothing plays), with its silence
// flags; the others are left alone.
void renderBlock(Engine& engine, const Block& block);

}  // namespace quor
