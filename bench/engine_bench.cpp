// Engine benchmark at 48 kHz: the cost of a voice-sample with 64 voices at
// default settings and with every optional stage engaged, the fixed cost
// of a 32-sample block without voices, and the time of loadDefaultKit.
//
//   engine_bench                       timed run, prints every figure
//   engine_bench --fixed CASE SAMPLES  renders SAMPLES samples of CASE and
//                                      exits (for callgrind, see callgrind.sh);
//                                      CASE is default, all, idle-default or idle-all
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/default_kit.h"
#include "engine/engine.h"
#include "host/process_objects.h"
#include "params/params.h"
#include "samples/sample.h"

namespace {

using namespace quor;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 32;
constexpr std::uint32_t kSampleFrames = 4 * 48000;  // longer than any measured run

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

struct Bench {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  host::StereoBlock block{kBlock};
  vst3::ProcessContext context{};

  explicit Bench(bool everything) {
    initEngine(*engine);
    if (!prepareEngine(*engine, kRate)) std::abort();
    for (int p = 0; p < kNumPads; ++p) {
      Sample* sample = createSample(kSampleFrames, kRate);
      if (!sample) std::abort();
      std::uint32_t state = 12345u + static_cast<std::uint32_t>(p);
      for (std::uint32_t i = 0; i < 2 * kSampleFrames; ++i) {
        state = state * 1664525u + 1013904223u;
        sample->frames[i] = static_cast<float>(static_cast<std::int32_t>(state)) * (0.5f / 2147483648.0f);
      }
      publishSample(*engine, p, sample);
      if (everything) {
        for (const Setting& s : kAllPad) setPad(p, s.k, s.plain);
      }
    }
    if (everything) {
      for (const Setting& s : kAllMaster) setMaster(s.k, s.plain);
    }
    context.state = vst3::kTempoValid | vst3::kProjectTimeMusicValid | vst3::kPlaying;
    context.tempo = 120.0;
    block.data().processContext = &context;
  }
  ~Bench() { destroyEngine(*engine); }

  void setPad(int pad, int k, float plain) {
    const ParamId id = padParamId(pad, k);
    storeParam(*engine, id, toNormalized(id, plain));
  }
  void setMaster(int m, float plain) {
    const ParamId id = kFirstMasterParam + static_cast<ParamId>(m);
    storeParam(*engine, id, toNormalized(id, plain));
  }

  // Four auditions per pad: all 64 voices start (or restart) in the next block.
  void triggerAllVoices() {
    for (auto& requests : engine->auditionRequests) requests.fetch_add(kVoicesPerPad);
  }

  void render(std::int64_t samples) {
    for (std::int64_t done = 0; done < samples; done += kBlock) {
      renderBlock(*engine, block.data());
      context.projectTimeMusic += kBlock * 120.0 / (kRate * 60.0);
    }
  }

  int activeVoices() const {
    int n = 0;
    for (const Voice& v : engine->voices) n += v.active ? 1 : 0;
    return n;
  }
};

// Best of several runs of `samples` samples, in nanoseconds; voices restart before each run.
double bestRunNs(Bench& bench, bool voices, std::int64_t samples, int runs) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    resetEngine(*bench.engine);
    if (voices) bench.triggerAllVoices();
    bench.render(kBlock);  // the triggers land in this block
    const auto start = Clock::now();
    bench.render(samples);
    const auto stop = Clock::now();
    if (voices && bench.activeVoices() != kNumVoices) {
      std::fprintf(stderr, "only %d voices were playing\n", bench.activeVoices());
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count());
  }
  return best;
}

void reportVoiceCase(const char* name, bool everything) {
  const std::int64_t samples = 24000;  // half a second of audio per run, past the delays' first echoes
  Bench bench(everything);
  // The best of many short runs keeps other work on the machine out of the figures.
  const double withVoices = bestRunNs(bench, true, samples, 11);
  const double idle = bestRunNs(bench, false, samples, 11);
  const double voiceSamples = static_cast<double>(samples) * kNumVoices;
  const double audioNs = samples / kRate * 1e9;
  std::printf("%-34s %7.2f ns per voice-sample (%.2f net of the idle bus), real-time factor %.1f\n", name,
              withVoices / voiceSamples, (withVoices - idle) / voiceSamples, audioNs / withVoices);
}

void reportIdleBlock() {
  Bench bench(false);
  const std::int64_t blocks = 5000;
  const double ns = bestRunNs(bench, false, blocks * kBlock, 21);
  const double perBlock = ns / blocks;
  std::printf("%-34s %7.0f ns per block, real-time factor %.0f\n", "idle 32-sample block, defaults", perBlock,
              kBlock / kRate * 1e9 / perBlock);
}

void reportDefaultKit() {
  double best = 1e300;
  for (int r = 0; r < 3; ++r) {
    auto engine = std::make_unique<Engine>();
    initEngine(*engine);
    const auto start = Clock::now();
    loadDefaultKit(*engine);
    const auto stop = Clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    destroyEngine(*engine);
  }
  std::printf("%-34s %7.2f ms\n", "loadDefaultKit", best);
}

int runFixed(const std::string& name, std::int64_t samples) {
  const bool everything = name == "all" || name == "idle-all";
  const bool voices = name == "all" || name == "default";
  if (!everything && name != "default" && name != "idle-default") {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  Bench bench(everything);
  if (voices) bench.triggerAllVoices();
  bench.render(samples);
  std::printf("%s: %lld samples, %d voices active\n", name.c_str(), static_cast<long long>(samples),
              bench.activeVoices());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--fixed") == 0) return runFixed(argv[2], std::atoll(argv[3]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--fixed default|all|idle-default|idle-all SAMPLES]\n", argv[0]);
    return 2;
  }
  std::printf("Quor Sampler 16 engine at 48 kHz, 32-sample blocks\n");
  reportVoiceCase("64 voices, default settings", false);
  reportVoiceCase("64 voices, every stage engaged", true);
  reportIdleBlock();
  reportDefaultKit();
  return 0;
}
