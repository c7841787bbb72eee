// The engine record shared by the audio thread, the edit controller and the
// editor, and the operations that set it up and render blocks.
//
// Threads: words that both threads use (parameter values, step cells,
// display values) are atomics accessed with relaxed whole-word loads and
// stores; reference counts, slot exchanges, audioInUse, blocksStarted,
// auditionRequests, panicRequest and the stored-word bits (storedParams)
// are sequentially consistent read-modify-writes; blocksFinished is stored
// with release and loaded with acquire. Everything else belongs to one
// thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "params/params.h"
#include "samples/sample.h"
#include "sequencer/pattern.h"

namespace quor {

inline constexpr int kVoicesPerPad = 4;
inline constexpr int kNumVoices = kNumPads * kVoicesPerPad;
inline constexpr int kMaxAuditionsPerBlock = 8;
inline constexpr int kMaxEventsPerBlock = 65536;
inline constexpr int kMaxBlockSamples = 1048576;
inline constexpr int kNumCombs = 8;
// Longest stretch of samples that the voices render one after another
// before the master bus runs over it (render.cpp).
inline constexpr int kSegmentSamples = 256;
// Voices whose lowpass filters run side by side (voice_render.cpp).
inline constexpr int kLowpassGroup = 4;
inline constexpr double kMinEngineRate = 8000.0;
inline constexpr double kMaxEngineRate = 192000.0;
// Parameter words per chunk of the stored-word bits (Engine::storedParams).
inline constexpr int kNumParamChunks = (kNumParams + 31) / 32;
static_assert(kNumParamChunks <= 32);

struct DelayLine {
  float* buffer;          // interleaved left/right frames, owned
  std::int32_t capacity;  // frames
  std::int32_t writeIndex;
  std::int32_t filled;    // frames written since the line was last emptied, <= capacity
  float smoothedDelay;    // current delay in samples, gliding toward its target
};

struct CombFilter {
  float* buffer;  // mono, owned
  std::int32_t length;
  std::int32_t index;
  float state;
};

// Per-block values of a voice's effect chain, derived from its settings and
// velocity together with filterCoef and the other coefficients
// (pad_chain.cpp). Pairs hold one value per channel, so that both channels
// of a frame are processed together; `stages` tells in one word which
// optional stages run.
struct ChainCoefficients {
  float filterCoef[2];
  float dryCoef[2];        // 1 - filterCoef
  float width[2];          // "Stereo width"
  float gain[2];           // "Volume" x panLeft, "Volume" x panRight
  float velocity[2];
  float feedbackKeep[2];   // 1 - "Echo cross" x 0.5
  float feedbackCross[2];  // "Echo cross" x 0.5
  float feedback[2];
  float delayMix[2];
  float echoCross[2];
  float reverbSend;
  float driveGain;     // the voice's driveGain
  float driveMakeup;   // 1 / driveGain + 1
  float crushLevels;   // the voice's crushLevels
  float ringMix;       // "Ring mix"
  float ringDry;       // 1 - "Ring mix"
  float gatorClosed;   // gain of the closed gate: 1 - "Gator depth"
  float pan;           // "Pan"
  float volume;        // "Volume"
  float delayMixAndCross;  // "Delay mix" + "Echo cross"
  float delayTarget;   // "Delay time" in samples
  float gatorStep;     // gain change per sample: a full swing in 1 ms
  std::int32_t holdSamples;  // "Rate reduce"
  std::uint32_t stages;      // bit per optional stage that runs (kStage... in pad_chain.h)
  double ringStep;     // radians per sample
  double autopanStep;  // radians per sample
  double gatorCycles;  // gate cycles per quarter note: 2^"Gator rate" / 4
  std::int32_t tailLimit;  // tail samples after which the voice ends (90 s)
  double resolvedRate;        // engine rate the values were derived for; 0 = never
  double resolvedSampleRate;  // rate of the voice's sample then; 0 = no sample
  std::uint32_t resolvedRevision;  // Engine::padRevision of the pad then
};

// The master bus's per-block coefficients (master_bus.cpp), with the inputs
// they were derived from, so that an unchanged block reuses them.
struct MasterCoefficients {
  float lowpass;         // a
  float highpass;        // b
  float attack;          // cA
  float release;         // cR
  float gatorStep;       // 1 ms full swing
  float delayTarget;     // samples
  float crushLevels;     // Q
  float saturationGain;  // g = 16 * "Saturation" + 1
  float saturationMakeup;  // 1 / g + 1
  double fromRate;       // 0 = never derived
  float fromValues[kNumMasterParams];
};

struct Voice {
  Sample* sample;  // holds one counted reference while set
  bool active;
  bool ended;
  bool releasing;
  bool fromSequencer;
  // Cut by a hit of another pad of its choke group: only the fade of its
  // last output still sounds (voice.cpp).
  bool choked;
  std::int32_t pad;
  std::int32_t noteId;
  std::int32_t channel;
  std::int32_t playedSamples;
  std::int32_t maxPlaySamples;
  std::int32_t tailSamples;
  std::int32_t silentSamples;
  std::int32_t holdCountdown;
  std::uint32_t lockMask;
  float lockValues[kNumLockableParams];
  float settings[kNumLockableParams];  // plain pad settings 0..23
  double position;
  double increment;
  double autopanPhase;
  double ringPhase;
  float envelope;
  float velocity;
  float gatorGain;
  float filterState[2];
  float heldSample[2];
  float lastOutput[2];
  float stealTail[2];
  float filterCoef;
  float attackStep;
  float releaseStep;
  float driveGain;
  float crushLevels;
  float panLeft;
  float panRight;
  ChainCoefficients chain;
  DelayLine delay;
  std::uint64_t serial;
};

// Each field names its owner. [shared] words are read and written by both
// threads under the rules at the top; [ui] fields belong to the
// user-interface thread; [audio] fields belong to the audio thread while the
// engine is prepared and are touched by the user-interface thread only where
// no block can render (prepareEngine, resetEngine, destroyEngine, initEngine).
struct Engine {
  std::atomic<float> params[kNumParams];  // [shared] normalized values; both sides write
  Pattern pattern;                        // [shared] written by the UI (pattern_edit.h), read by stepping
  std::atomic<Sample*> sampleSlots[kNumPads];  // [shared] exchanged by the UI, read by the audio thread
  Sample* retiredSamples;                 // [ui] replaced samples waiting until no reader can hold them
  // [shared] nonzero while a reader besides the audio thread (the editor's
  // paint, the state writer) reads the slots' samples.
  std::atomic<std::int32_t> audioInUse;
  // [shared] The audio thread's blocks, counted when they begin (before any
  // slot is read) and when they end (after the last sample is touched): a
  // sample retired while blocksStarted was n can be held by no block once
  // blocksFinished has reached n. So retired samples come back while blocks
  // render without a pause between them (sample_slots.cpp).
  std::atomic<std::uint64_t> blocksStarted;
  std::atomic<std::uint64_t> blocksFinished;
  std::atomic<std::int32_t> auditionRequests[kNumPads];  // [shared] UI adds, the audio thread takes
  std::atomic<std::int32_t> panicRequest;  // [shared] UI sets, the audio thread takes and resets
  std::atomic<std::int32_t> currentStep[kNumPads];  // [shared] display, audio writes: -1 = none
  std::atomic<std::int32_t> padFlash[kNumPads];     // [shared] display countdown, audio writes
  std::atomic<float> peakLeft;            // [shared] display, audio writes
  std::atomic<float> peakRight;           // [shared] display, audio writes
  std::atomic<float> displayTempo;        // [shared] display, audio writes
  // [shared] Bit p set: the host has activated pad p's own output bus. The
  // instance publishes it with release when processing is activated
  // (setActiveOutputBuses); the audio thread loads it with acquire once per
  // block. A pad plays on its own bus only while its bit is set, its
  // "Output" is "Own" and the block gives the bus's channels.
  std::atomic<std::uint32_t> activeOutputBuses;
  // [shared] Parameter words stored since the audio thread last resolved
  // them (resolveBlockSettings): bit i of storedParams[c] stands for word
  // 32c + i, bit c of storedParamChunks for a bit possibly set in
  // storedParams[c]. storeParam sets the word's bit and then its chunk's bit,
  // each with a read-modify-write after its store of the word; the audio
  // thread takes the chunks' bits and then each chunk's words' bits with
  // exchanges before it loads the words, so a word stored after that leaves
  // its bits for the next block.
  std::atomic<std::uint32_t> storedParams[kNumParamChunks];
  std::atomic<std::uint32_t> storedParamChunks;
  // Everything from here on is [audio] unless it says otherwise.
  Voice voices[kNumVoices];  // pad p owns voices 4p..4p+3
  float padValues[kNumPads][kParamsPerPad];  // plain, refreshed at a block's start
  float masterValues[kNumMasterParams];       // plain, refreshed at a block's start
  // Each pad's "Choke group" (0: Off) and "Round robin" (true: random), and
  // the "Swing" (0.5..0.75), refreshed at a block's start.
  std::int32_t padChokeGroup[kNumPads];
  bool padRoundRobinRandom[kNumPads];
  double swing;
  // Round robin: per pad and velocity group (named by the group's first
  // layer), the group member that played last (-1: none yet), and each
  // pad's own random generator (xorshift32, never 0). Both start afresh
  // with every reset, so a render repeats for the same state and events.
  std::int8_t roundRobinLast[kNumPads][kMaxLayers];
  std::uint32_t roundRobinRandom[kNumPads];
  // The normalized words that padValues and masterValues were last resolved
  // from: a word that did not change keeps its plain value, which saves the
  // powers of the logarithmic settings. NaN until the first block, so that
  // every value is resolved once.
  float resolvedFrom[kFirstMasterParam + kNumMasterParams];
  // Counts the blocks in which a lockable setting of the pad changed; a
  // voice whose pad did not change since it was resolved keeps its values.
  // Wrapping is harmless: no voice lives for 2^32 blocks.
  std::uint32_t padRevision[kNumPads];
  MasterCoefficients masterCoefficients;
  // The voices' sums over one segment (render.cpp): interleaved left/right
  // frames, which the master bus then turns into output frames in place,
  // and the reverb send.
  alignas(16) float mixFrames[2 * kSegmentSamples];
  alignas(16) float mixSend[kSegmentSamples];
  // One voice's frames on their way through its chain, and those of the
  // voices rendered beside it (voice_render.cpp).
  alignas(16) float voiceFrames[kLowpassGroup][2 * kSegmentSamples];
  // The sums of the pads that play on their own outputs over one segment
  // (interleaved left/right frames, render.cpp); only a routed pad's row is
  // written.
  alignas(16) float padFrames[kNumPads][2 * kSegmentSamples];
  double sampleRate;   // set by prepareEngine ([ui], never while a block renders)
  double tempo;        // BPM, always within [10, 500]
  double blockEndPpq;  // quarter notes at the end of the last block
  std::int64_t lastTick;
  bool seqRunning;
  bool stepsShown;  // some currentStep holds a step (not -1): a stopped block clears them
  // The engine's own timeline (stepping.cpp), which every sample's musical
  // position comes from: anchored at clockPpq, where the tempo was
  // clockTempo, it has run clockSamples samples since; the block continuing
  // it starts at clockPpq + (clockSamples x clockTempo) / clockPerMinute
  // quarter notes (SegmentPosition, segment.h). blockEndPpq is that number.
  double clockPpq;
  std::int64_t clockSamples;
  std::int64_t hostSampleEnd;  // the host's sample position plus the length of the last block
  bool clockRunning;           // the last block followed a playing transport with a valid position
  bool hostSamplesContinued;   // at the last block start the host's sample position ran on exactly
  double hostDeviation;        // the host's position minus blockEndPpq at the last block start; 0 after an anchor
  double clockTempo;           // BPM at the anchor; 0 before the first block
  double clockPerMinute;       // samples per minute at the anchor: 60 x sampleRate
  bool prepared;       // set by prepareEngine, cleared by destroyEngine ([ui])
  std::uint64_t voiceSerial;
  DelayLine masterDelay;             // buffer allocated by prepareEngine ([ui])
  CombFilter reverbCombs[kNumCombs];  // buffers allocated by prepareEngine ([ui])
  float masterLowpassState[2];
  float masterHighpassState[2];
  float masterHighpassInput[2];
  float compEnvelope;
  float masterGatorGain;
};

// [ui-thread] Fills a zero-filled record with its start values: parameter
// defaults, the initial pattern, 48000 Hz, 120 BPM, unprepared.
void initEngine(Engine& engine);
// [ui-thread, never while a block renders] Allocates the rate-dependent
// buffers. False for rates outside
// 8000..192000 Hz or not finite (engine unchanged) and when memory runs out
// (engine left unprepared).
bool prepareEngine(Engine& engine, double sampleRate);
// [ui-thread, never while a block renders; audio-thread only from renderBlock
// at a block's start] Silences every voice and clears every effect tail;
// parameters, pattern and samples stay.
void resetEngine(Engine& engine);
// [ui-thread, never while a block renders] Releases everything the engine
// owns, samples included.
void destroyEngine(Engine& engine);

// A heap engine owned by one holder (tools, tests, scratch engines of the
// state tools): destroyEngine, then the record itself.
struct EngineDeleter {
  void operator()(Engine* engine) const {
    destroyEngine(*engine);
    delete engine;
  }
};
using EnginePtr = std::unique_ptr<Engine, EngineDeleter>;
// [ui-thread] A zero-filled heap engine with its start values (initEngine).
inline EnginePtr newEngine() {
  EnginePtr engine(new Engine());
  initEngine(*engine);
  return engine;
}

// [audio-thread] Resolves the parameter words stored since the last block
// (all of them in the first block) into plain settings for the block.
// (The block itself, its parameter changes and renderBlock: engine/block.h.)
void resolveBlockSettings(Engine& engine);

// [ui-thread, as processing is activated] Publishes which pads' own output
// buses the host has activated (bit p: pad p); the blocks from then on read it.
inline void setActiveOutputBuses(Engine& engine, std::uint32_t padMask) {
  engine.activeOutputBuses.store(padMask, std::memory_order_release);
}

// [any thread] Helpers for parameter words: a relaxed whole-word access;
// a store also marks the word as stored (Engine::storedParams).
inline float loadParam(const Engine& engine, ParamId id) { return engine.params[id].load(kRelaxed); }
inline void storeParam(Engine& engine, ParamId id, float value) {
  engine.params[id].store(value, kRelaxed);
  engine.storedParams[id / 32].fetch_or(1u << (id % 32));
  engine.storedParamChunks.fetch_or(1u << (id / 32));
}

}  // namespace quor
