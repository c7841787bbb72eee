// Engine benchmark at 48 kHz. Every figure is the minimum and the median of
// several runs.
//
// Voice cases: 64 voices started one after another at staggered sample
// offsets (so no two play in lockstep), then half a second of warm-up, past
// the longest delay time, so that every delay line is read, before the timed
// half second; every voice must still be playing at its end. Reported as ns
// per voice-sample, gross and net of the same run without voices.
//
// Song case: the default kit and the demo groove, dense MIDI on every pad
// with voice steals and GATE releases, automation every block and the whole
// master chain; ns per output sample and the real-time factor at 32 and 256
// samples per block.
//
// Steal tail: a steal-heavy case timed as it is and with the processor
// flushing subnormal numbers to zero, which tells what the steal tail's
// subnormal values cost.
//
//   engine_bench                       timed runs, prints every figure, with
//                                      8 voices, 1 voice and the floor loop
//   engine_bench [--path sse2|avx2] ... renders through that voice path
//                                      instead of the one the processor gets
//   engine_bench --fixed CASE SAMPLES  warms CASE up, then renders SAMPLES
//                                      samples through measuredRender (for
//                                      callgrind, see callgrind.sh) and prints
//                                      the fewest voices active in them; CASE is
//                                      default, all, idle-default, idle-all,
//                                      song32 or song256; default32 and
//                                      default512 render the default case in
//                                      blocks of 32 and of 512 after the same
//                                      warm-up in blocks of 32, and count the
//                                      voices only at the end (no voice ends
//                                      within the run), so that only the
//                                      engine's work is counted; song512 renders
//                                      the song in blocks of 512. Together they
//                                      tell the cost per block and segment
//                                      apart from the cost per sample
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "direct/stereo_block.h"
#include "engine/block.h"
#include "engine/default_kit.h"
#include "engine/engine.h"
#include "engine/sample_slots.h"
#include "engine/voice_paths.h"
#include "params/params.h"
#include "samples/sample.h"
#include "kit/demo_pattern.h"

namespace {

using namespace quor;
using namespace quor::bench;

constexpr double kRate = 48000.0;
constexpr std::int32_t kVoiceBlock = 32;
constexpr std::uint32_t kSampleFrames = 2 * 48000;  // longer than warm-up and timed run together
constexpr std::int64_t kStaggerSamples = 4800;      // the 64 starts spread over the first 100 ms
constexpr std::int64_t kWarmSamples = 24000;        // longer than any delay time used here
constexpr std::int64_t kTimedSamples = 24000;

struct Setting {
  int k;
  float plain;
};

// Every optional stage of the pad chain and the master bus, with the master
// compressor driven above its threshold by 64 loud voices.
constexpr Setting kAllPad[] = {{kPadDistortion, 0.5f}, {kPadBitCrush, 10.0f}, {kPadRateReduce, 2.0f},
                               {kPadRingMix, 0.5f},    {kPadRingFreq, 300.0f}, {kPadAutopan, 3.0f},
                               {kPadGatorDepth, 0.7f}, {kPadGatorRate, 4.0f}, {kPadDelayMix, 0.5f},
                               {kPadEchoCross, 0.4f},  {kPadFeedback, 0.6f},  {kPadDelayTime, 180.0f},
                               {kPadStereoWidth, 1.4f}, {kPadReverbSend, 0.3f}};
constexpr Setting kAllMaster[] = {{kMasterSaturation, 0.4f}, {kMasterBitCrush, 12.0f}, {kMasterCompressor, 0.8f},
                                  {kMasterDelayMix, 0.4f},   {kMasterFeedback, 0.5f},  {kMasterReverb, 0.5f},
                                  {kMasterGatorDepth, 0.5f}};

void setPad(Engine& e, int pad, int k, float plain) {
  const ParamId id = padParamId(pad, k);
  storeParam(e, id, toNormalized(id, plain));
}
void setMaster(Engine& e, int m, float plain) {
  const ParamId id = kFirstMasterParam + static_cast<ParamId>(m);
  storeParam(e, id, toNormalized(id, plain));
}

int activeVoices(const Engine& e) {
  int n = 0;
  for (const Voice& v : e.voices) n += v.active ? 1 : 0;
  return n;
}

// One host block with its inputs, made before the timing starts so that
// only renderBlock is timed.
struct BlockInputs {
  std::int32_t samples = 0;
  direct::EventList events;
  direct::ParameterChanges changes;
};

// The engine with the host's side of a run: output buffers, a playing transport.
struct Session {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  std::unique_ptr<direct::StereoBlock> block;
  // Set: the blocks render into the main output and every pad's own bus.
  std::unique_ptr<direct::OutputBuses> buses;
  Transport& context() { return block->transport(); }
  std::int32_t blockSize;
  int fewestVoices = kNumVoices;

  explicit Session(std::int32_t size) : blockSize(size) {
    initEngine(*engine);
    if (!prepareEngine(*engine, kRate)) std::abort();
    block = std::make_unique<direct::StereoBlock>(size);
    block->setTransport(direct::playingTransport(120.0, 0.0));
  }
  ~Session() { destroyEngine(*engine); }

  void restart() {
    resetEngine(*engine);
    context().musicalPosition = 0.0;
  }

  void renderOne(BlockInputs& in) {
    block->setEvents(&in.events);
    block->setChanges(&in.changes);
    Block data = block->block();
    data.numSamples = in.samples;
    if (buses) {
      data.outputs = buses->buses();
      data.numOutputs = buses->count();
    }
    renderBlock(*engine, data);
    context().musicalPosition += in.samples * context().tempo / (kRate * 60.0);
  }
};

// Renders the blocks; the timed part of every case goes through here (and
// only that part, so that callgrind can count it alone).
__attribute__((noinline)) void measuredRender(Session& s, std::vector<BlockInputs>& blocks, std::size_t from,
                                              std::size_t to, bool countVoices) {
  for (std::size_t b = from; b < to; ++b) {
    s.renderOne(blocks[b]);
    if (countVoices) {
      const int n = activeVoices(*s.engine);
      if (n < s.fewestVoices) s.fewestVoices = n;
    }
  }
}

void renderUntimed(Session& s, std::vector<BlockInputs>& blocks, std::size_t from, std::size_t to) {
  for (std::size_t b = from; b < to; ++b) s.renderOne(blocks[b]);
}

// ---------------------------------------------------------------------------
// Voice cases

void fillVoiceSamples(Engine& e, bool everything) {
  for (int p = 0; p < kNumPads; ++p) {
    Sample* sample = createSample(kSampleFrames, kRate);
    if (!sample) std::abort();
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(p);
    for (std::uint32_t i = 0; i < 2 * kSampleFrames; ++i) {
      state = state * 1664525u + 1013904223u;
      sample->frames[i] = static_cast<float>(static_cast<std::int32_t>(state)) * (0.5f / 2147483648.0f);
    }
    publishSample(e, p, sample);
    if (everything) {
      for (const Setting& s : kAllPad) setPad(e, p, s.k, s.plain);
    }
  }
  if (everything) {
    for (const Setting& s : kAllMaster) setMaster(e, s.k, s.plain);
  }
}

// The voice cases' blocks: 64 MIDI note-ons (or the first count of them),
// voice j at sample j x 75 of pad j mod 16 (each pad's four voices 1200
// samples apart), warm-up and timed run in 32-sample blocks.
std::vector<BlockInputs> voiceBlocks(bool voices, int count = kNumVoices) {
  const std::int64_t total = kWarmSamples + kTimedSamples;
  std::vector<BlockInputs> blocks(static_cast<std::size_t>(total / kVoiceBlock));
  for (BlockInputs& b : blocks) b.samples = kVoiceBlock;
  if (voices) {
    for (int j = 0; j < count; ++j) {
      const std::int64_t at = j * kStaggerSamples / kNumVoices;
      blocks[static_cast<std::size_t>(at / kVoiceBlock)].events.noteOn(static_cast<std::int32_t>(at % kVoiceBlock),
                                                                        36 + j % kNumPads, 0.8f, j, 0);
    }
  }
  return blocks;
}

struct VoiceRun {
  std::vector<double> seconds;
  int fewestVoices = kNumVoices;
};

VoiceRun timeVoiceCase(bool everything, bool voices, int runs, int count = kNumVoices) {
  Session s(kVoiceBlock);
  fillVoiceSamples(*s.engine, everything);
  std::vector<BlockInputs> blocks = voiceBlocks(voices, count);
  const auto warmBlocks = static_cast<std::size_t>(kWarmSamples / kVoiceBlock);
  VoiceRun run;
  for (int r = 0; r < runs; ++r) {
    s.restart();
    renderUntimed(s, blocks, 0, warmBlocks);
    const auto start = Clock::now();
    measuredRender(s, blocks, warmBlocks, blocks.size(), false);
    run.seconds.push_back(secondsSince(start));
    if (voices) run.fewestVoices = std::min(run.fewestVoices, activeVoices(*s.engine));
  }
  return run;
}

// A voice case's figures per voice-sample in ns: as timed, and net of the
// same run without voices.
struct VoiceFigures {
  Spread gross;
  Spread net;
};

VoiceFigures reportVoiceCase(const char* what, bool everything, int count = kNumVoices) {
  char name[64];
  std::snprintf(name, sizeof name, "%s, %s", what, voicePathName(activeVoicePath()));
  constexpr int kRuns = 15;
  const VoiceRun withVoices = timeVoiceCase(everything, true, kRuns, count);
  const VoiceRun idle = timeVoiceCase(everything, false, kRuns);
  if (withVoices.fewestVoices < count) {
    std::fprintf(stderr, "%s: only %d voices were playing at the end of a run\n", name, withVoices.fewestVoices);
    std::exit(1);
  }
  const double perVoiceSample = 1e9 / (static_cast<double>(kTimedSamples) * count);
  const Spread gross = scaled(spreadOf(withVoices.seconds), perVoiceSample);
  const Spread bus = scaled(spreadOf(idle.seconds), perVoiceSample);
  const Spread net{gross.min - bus.min, gross.median - bus.median};
  const double audio = static_cast<double>(kTimedSamples) / kRate;
  const Spread rtf = inverse(spreadOf(withVoices.seconds), audio);
  std::printf("%-32s %6.2f / %6.2f ns per voice-sample (net of the idle bus %6.2f / %6.2f), real-time factor %.0f / %.0f\n",
              name, gross.min, gross.median, net.min, net.median, rtf.min, rtf.median);
  return VoiceFigures{gross, net};
}

// ---------------------------------------------------------------------------
// Floor

// The least a voice at defaults must do, with the same memory footprint: read
// a stereo sample, scale it, add it to the sums and write it into a delay
// line of 1.51 s, for 64 voices in 32-sample blocks. The reference the voice
// figures are read against, measured in the same run.
__attribute__((noinline)) void floorBlock(const float* const* samples, float* const* lines, std::int64_t at,
                                          std::int64_t lineFrames, float* sums) {
  for (int v = 0; v < kNumVoices; ++v) {
    const float* in = samples[v % kNumPads] + 2 * at;
    float* line = lines[v] + 2 * (at % lineFrames);
    for (int s = 0; s < 2 * kVoiceBlock; ++s) {
      const float x = in[s] * 0.8f;
      sums[s] += x;
      line[s] = x;
    }
  }
}

Spread reportFloor() {
  constexpr std::int64_t kLineFrames = 72480;  // 1.51 s, a multiple of the block
  std::vector<std::vector<float>> samples(kNumPads, std::vector<float>(2 * kSampleFrames, 0.25f));
  std::vector<std::vector<float>> lines(kNumVoices, std::vector<float>(2 * kLineFrames, 0.0f));
  std::vector<const float*> in;
  std::vector<float*> out;
  for (auto& v : samples) in.push_back(v.data());
  for (auto& v : lines) out.push_back(v.data());
  std::vector<float> sums(2 * kVoiceBlock, 0.0f);
  std::vector<double> seconds;
  for (int r = 0; r < 15; ++r) {
    for (std::int64_t at = 0; at < kWarmSamples; at += kVoiceBlock) floorBlock(in.data(), out.data(), at, kLineFrames, sums.data());
    const auto start = Clock::now();
    for (std::int64_t at = kWarmSamples; at < kWarmSamples + kTimedSamples; at += kVoiceBlock) {
      floorBlock(in.data(), out.data(), at, kLineFrames, sums.data());
    }
    seconds.push_back(secondsSince(start));
  }
  const Spread floor = scaled(spreadOf(seconds), 1e9 / (static_cast<double>(kTimedSamples) * kNumVoices));
  std::printf("floor loop, 64 voices                %6.2f / %6.2f ns per voice-sample (read, scale, sum, write a 1.51 s line; sum %g)\n",
              floor.min, floor.median, static_cast<double>(sums[0]));
  return floor;
}

// ---------------------------------------------------------------------------
// Song case

constexpr double kSongTempo = 124.0;
constexpr std::int64_t kSongSamples = 4 * 48000;

// Pads of the default kit with stages engaged; the rest play at their defaults.
struct PadSetup {
  int pad;
  std::vector<Setting> settings;
};
const PadSetup kSongPads[] = {
    {1, {{kPadDistortion, 0.5f}, {kPadLowpass, 4000.0f}}},
    {2, {{kPadDelayMix, 0.35f}, {kPadFeedback, 0.5f}, {kPadDelayTime, 160.0f}, {kPadReverbSend, 0.3f}}},
    {5, {{kPadNoteMode, 1.0f}, {kPadRelease, 60.0f}, {kPadAutopan, 2.0f}}},
    {6, {{kPadBitCrush, 8.0f}, {kPadRateReduce, 2.0f}, {kPadStereoWidth, 1.5f}}},
    {9, {{kPadRingMix, 0.6f}, {kPadRingFreq, 440.0f}, {kPadEchoCross, 0.5f}, {kPadDelayTime, 90.0f}}},
    {12, {{kPadNoteMode, 1.0f}, {kPadGatorDepth, 0.8f}, {kPadGatorRate, 4.0f}, {kPadPitch, -5.0f}}},
    {13, {{kPadStutter, 3.0f}, {kPadReverse, 1.0f}, {kPadReverbSend, 0.5f}}},
};

void setUpSong(Engine& e) {
  loadDefaultKit(e);
  writeDemoGroove(e);
  for (const PadSetup& p : kSongPads) {
    for (const Setting& s : p.settings) setPad(e, p.pad, s.k, s.plain);
  }
  for (const Setting& s : kAllMaster) setMaster(e, s.k, s.plain);
}

// Notes every few milliseconds on every pad, bursts of five that steal, and
// note-offs that release the GATE pads; automation of a filter sweep, a
// volume and the master lowpass in every block.
std::vector<BlockInputs> songBlocks(std::int32_t blockSize) {
  std::vector<BlockInputs> blocks(static_cast<std::size_t>(kSongSamples / blockSize));
  std::uint32_t state = 777u;
  auto next = [&state](std::uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  std::int64_t at = 0;
  for (std::int32_t id = 0;; ++id) {
    at += 40 + next(200);
    if (at >= kSongSamples) break;
    BlockInputs& b = blocks[static_cast<std::size_t>(at / blockSize)];
    const auto offset = static_cast<std::int32_t>(at % blockSize);
    const int pitch = 36 + static_cast<int>(next(16));
    const std::uint32_t kind = next(10);
    if (kind < 6) {
      b.events.noteOn(offset, pitch, 0.3f + 0.07f * static_cast<float>(next(10)), id, 0);
    } else if (kind < 8) {
      b.events.noteOff(offset, 36 + (next(2) ? 5 : 12), -1, 0);
    } else {
      for (int n = 0; n < 5; ++n) b.events.noteOn(offset, pitch, 0.9f, id, 0);
    }
  }
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    BlockInputs& b = blocks[k];
    b.samples = blockSize;
    const double phase = static_cast<double>(k * static_cast<std::size_t>(blockSize)) / kSongSamples;
    b.changes.add(padParamId(1, kPadLowpass), 0.3 + 0.6 * phase);
    b.changes.add(padParamId(4, kPadVolume), 0.5 + 0.3 * phase);
    b.changes.add(kFirstMasterParam + kMasterLowpass, 0.95 - 0.2 * phase);
  }
  return blocks;
}

struct SongSession {
  Session s;
  std::vector<BlockInputs> blocks;
  explicit SongSession(std::int32_t blockSize) : s(blockSize), blocks(songBlocks(blockSize)) {
    setUpSong(*s.engine);
    s.context().tempo = kSongTempo;
  }
  void restart() {
    s.restart();
    // The kit stays in its slots; the automation of the last run is undone.
    for (const PadSetup& p : kSongPads) {
      for (const Setting& setting : p.settings) setPad(*s.engine, p.pad, setting.k, setting.plain);
    }
  }
};

// routed: every pad "Own" on its active bus, as quor-render --stems renders.
void reportSong(std::int32_t blockSize, bool routed) {
  constexpr int kRuns = 9;
  SongSession song(blockSize);
  if (routed) {
    song.s.buses = std::make_unique<direct::OutputBuses>(blockSize, kNumOutputBuses);
    for (int p = 0; p < kNumPads; ++p) storeParam(*song.s.engine, padOutputParamId(p), 1.0f);
    setActiveOutputBuses(*song.s.engine, 0xFFFFu);
  }
  std::vector<double> seconds;
  std::uint64_t starts = 0;
  for (int r = 0; r < kRuns; ++r) {
    song.restart();
    const std::uint64_t serial = song.s.engine->voiceSerial;
    const auto start = Clock::now();
    measuredRender(song.s, song.blocks, 0, song.blocks.size(), false);
    seconds.push_back(secondsSince(start));
    starts = song.s.engine->voiceSerial - serial;
  }
  const Spread perSample = scaled(spreadOf(seconds), 1e9 / static_cast<double>(kSongSamples));
  const Spread rtf = inverse(spreadOf(seconds), static_cast<double>(kSongSamples) / kRate);
  std::printf("song, %3d-sample blocks%s %6.1f / %6.1f ns per output sample, real-time factor %.0f / %.0f "
              "(%llu voice starts in %.0f s)\n",
              blockSize, routed ? ", own buses" : "           ", perSample.min, perSample.median, rtf.min, rtf.median,
              static_cast<unsigned long long>(starts), static_cast<double>(kSongSamples) / kRate);
}

// ---------------------------------------------------------------------------
// Steal tail

// Every pad hit every 750 samples with samples far longer than four hits,
// so that every hit steals and each steal tail runs for 3000 samples,
// through its subnormal range and down to 0, before its voice is stolen again.
std::vector<BlockInputs> stealBlocks() {
  constexpr std::int64_t kPeriod = 750;
  const std::int64_t total = kWarmSamples + kTimedSamples;
  std::vector<BlockInputs> blocks(static_cast<std::size_t>(total / kVoiceBlock));
  for (BlockInputs& b : blocks) b.samples = kVoiceBlock;
  for (std::int64_t at = 0; at < total; at += kPeriod) {
    for (int p = 0; p < kNumPads; ++p) {
      const std::int64_t t = at + p * kPeriod / kNumPads;
      if (t >= total) continue;
      blocks[static_cast<std::size_t>(t / kVoiceBlock)].events.noteOn(static_cast<std::int32_t>(t % kVoiceBlock),
                                                                       36 + p, 0.9f, -1, 0);
    }
  }
  return blocks;
}

void reportStealTail() {
  constexpr int kRuns = 61;  // the difference is small beside the machine's noise
  Session s(kVoiceBlock);
  fillVoiceSamples(*s.engine, false);
  std::vector<BlockInputs> blocks = stealBlocks();
  const auto warmBlocks = static_cast<std::size_t>(kWarmSamples / kVoiceBlock);
  std::vector<double> normal, flushed;
  const unsigned csr = _mm_getcsr();
  for (int r = 0; r < kRuns; ++r) {
    for (int flush = 0; flush < 2; ++flush) {
      s.restart();
      _mm_setcsr(flush ? (csr | 0x8040u) : csr);  // flush to zero and denormals are zero
      renderUntimed(s, blocks, 0, warmBlocks);
      const auto start = Clock::now();
      measuredRender(s, blocks, warmBlocks, blocks.size(), false);
      (flush ? flushed : normal).push_back(secondsSince(start));
      _mm_setcsr(csr);
    }
  }
  const double perVoiceSample = 1e9 / (static_cast<double>(kTimedSamples) * kNumVoices);
  const Spread a = scaled(spreadOf(normal), perVoiceSample);
  const Spread b = scaled(spreadOf(flushed), perVoiceSample);
  // Each run's pair was timed back to back, so the median of their ratios
  // is the steadiest figure while the machine's speed drifts.
  std::vector<double> ratios;
  for (std::size_t r = 0; r < normal.size(); ++r) ratios.push_back(normal[r] / flushed[r]);
  const double pairCost = 100.0 * (spreadOf(ratios).median - 1.0);
  std::printf("steal-heavy, 64 voices              %6.2f / %6.2f ns per voice-sample, %6.2f / %6.2f with subnormals "
              "flushed by the processor: subnormals cost %+.1f %% / %+.1f %% (median of paired runs %+.1f %%)\n",
              a.min, a.median, b.min, b.median, 100.0 * (a.min / b.min - 1.0), 100.0 * (a.median / b.median - 1.0),
              pairCost);
}

// ---------------------------------------------------------------------------

// The speed goals against this run's figures, with the floor loop of the
// same run beside them (instruction counts and the fixed cost per voice and
// segment come from callgrind.sh).
void reportGoals(const VoiceFigures& defaults, const VoiceFigures& all, const VoiceFigures& one,
                 const VoiceFigures* sse2Defaults, const VoiceFigures* sse2All, Spread floor, const char* path) {
  std::printf("goals, this run, voice path %s (min / median):\n", path);
  std::printf("  64 voices at defaults        %6.2f / %6.2f ns per voice-sample (goal 3.0; floor loop %.2f / %.2f)\n",
              defaults.gross.min, defaults.gross.median, floor.min, floor.median);
  std::printf("  1 voice against 64           %6.2f / %6.2f times the 64 voices' figure, both net of the idle bus (goal 2)\n",
              one.net.min / defaults.net.min, one.net.median / defaults.net.median);
  std::printf("  every stage                  %6.2f / %6.2f ns per voice-sample (goal 12)\n", all.gross.min,
              all.gross.median);
  if (sse2Defaults && sse2All && std::strcmp(path, "SSE2") != 0) {
    std::printf("  %s against SSE2             %6.2f / %6.2f of SSE2's time at defaults, %.2f / %.2f with every stage\n",
                path, defaults.gross.min / sse2Defaults->gross.min, defaults.gross.median / sse2Defaults->gross.median,
                all.gross.min / sse2All->gross.min, all.gross.median / sse2All->gross.median);
  }
}

int runFixed(const std::string& name, std::int64_t samples) {
  if (name == "song32" || name == "song256" || name == "song512") {
    SongSession song(name == "song32" ? 32 : (name == "song256" ? 256 : 512));
    const auto count = std::min(song.blocks.size(), static_cast<std::size_t>(samples / song.s.blockSize));
    measuredRender(song.s, song.blocks, 0, count, false);
    std::printf("%s: %lld samples, %llu voice starts\n", name.c_str(),
                static_cast<long long>(count * static_cast<std::size_t>(song.s.blockSize)),
                static_cast<unsigned long long>(song.s.engine->voiceSerial));
    return 0;
  }
  const bool large = name == "default512";
  const bool countAtEnd = large || name == "default32";
  const bool everything = name == "all" || name == "idle-all";
  const bool voices = name == "all" || name == "default" || countAtEnd;
  if (!everything && !voices && name != "idle-default") {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  if (samples > kTimedSamples) samples = kTimedSamples;
  const std::int32_t blockSize = large ? 512 : kVoiceBlock;
  if (samples % blockSize != 0) {
    std::fprintf(stderr, "case %s renders whole blocks of %d samples\n", name.c_str(), blockSize);
    return 2;
  }
  Session s(blockSize);
  fillVoiceSamples(*s.engine, everything);
  std::vector<BlockInputs> blocks = voiceBlocks(voices);
  const auto warmBlocks = static_cast<std::size_t>(kWarmSamples / kVoiceBlock);
  renderUntimed(s, blocks, 0, warmBlocks);
  if (large) {
    // The run after the warm-up holds no event, so its blocks differ from
    // the small ones in their size alone.
    std::vector<BlockInputs> run(static_cast<std::size_t>(samples / blockSize));
    for (BlockInputs& b : run) b.samples = blockSize;
    measuredRender(s, run, 0, run.size(), false);
  } else {
    measuredRender(s, blocks, warmBlocks, warmBlocks + static_cast<std::size_t>(samples / kVoiceBlock), !countAtEnd);
  }
  if (countAtEnd) s.fewestVoices = activeVoices(*s.engine);
  std::printf("%s: %lld samples, fewest active voices %d\n", name.c_str(), static_cast<long long>(samples),
              voices ? s.fewestVoices : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--path") == 0) {
    const VoicePath path = std::strcmp(argv[2], "avx2") == 0 ? VoicePath::Avx2 : VoicePath::Sse2;
    if (!selectVoicePath(path)) {
      std::fprintf(stderr, "this processor cannot run the %s path\n", argv[2]);
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc == 4 && std::strcmp(argv[1], "--fixed") == 0) return runFixed(argv[2], std::atoll(argv[3]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--path sse2|avx2] [--fixed default|all|idle-default|idle-all|song32|song256|default32|default512|song512 SAMPLES]\n", argv[0]);
    return 2;
  }
  std::printf("Quor Sampler 16 engine at 48 kHz; every figure min / median over runs; voice path %s\n",
              voicePathName(activeVoicePath()));
  const VoicePath chosen = activeVoicePath();
  struct PathFigures {
    bool ran = false;
    VoiceFigures defaults, all, one;
  } paths[kNumVoicePaths];
  for (int p = 0; p < kNumVoicePaths; ++p) {
    if (!selectVoicePath(static_cast<VoicePath>(p))) continue;
    PathFigures& f = paths[p];
    f.ran = true;
    f.defaults = reportVoiceCase("64 voices, defaults", false);
    f.all = reportVoiceCase("64 voices, all stages", true);
    reportVoiceCase("8 voices, defaults", false, 8);
    f.one = reportVoiceCase("1 voice, defaults", false, 1);
  }
  const Spread floor = reportFloor();
  selectVoicePath(chosen);
  reportSong(32, false);
  reportSong(256, false);
  reportSong(256, true);
  reportStealTail();
  reportGoals(paths[static_cast<int>(chosen)].defaults, paths[static_cast<int>(chosen)].all,
              paths[static_cast<int>(chosen)].one, paths[0].ran ? &paths[0].defaults : nullptr,
              paths[0].ran ? &paths[0].all : nullptr, floor, voicePathName(chosen));
  return 0;
}
