// Writes and reads a full 16-pad kit (16 x 2 s stereo at 48 kHz) through a
// memory stream and reports MB/s, min / median over the rounds, beside a
// plain memcpy of the same bytes as a reference (not a ceiling: a transfer
// may beat it, e.g. where memcpy pays for fresh pages that the stream
// already holds).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "bench_stats.h"
#include "direct/memory_byte_stream.h"
#include "engine/sample_slots.h"
#include "kit/state_stream.h"

namespace {

using quor::bench::Clock;
using quor::bench::Spread;
constexpr int kRepetitions = 60;
constexpr std::uint32_t kFramesPerPad = 96000;
constexpr std::size_t kPadsOffsetBytes = 116548;
volatile unsigned sink = 0;

// The times of each body over kRepetitions rounds, the bodies taking turns
// so that a busy machine slows all of them alike.
template <int N, typename Body>
void timeBodies(Spread (&spread)[N], Body (&bodies)[N]) {
  std::vector<double> seconds[N];
  for (int r = 0; r < kRepetitions; ++r) {
    for (int k = 0; k < N; ++k) {
      const auto start = Clock::now();
      bodies[k]();
      seconds[k].push_back(quor::bench::secondsSince(start));
    }
  }
  for (int k = 0; k < N; ++k) spread[k] = quor::bench::spreadOf(seconds[k]);
}

quor::Engine* makeEngine() {
  auto* engine = new (std::nothrow) quor::Engine();
  if (engine) quor::initEngine(*engine);
  return engine;
}

void fillKit(quor::Engine& engine) {
  for (int pad = 0; pad < quor::kNumPads; ++pad) {
    quor::Sample* sample = quor::createSample(kFramesPerPad, 48000.0);
    std::snprintf(sample->name, sizeof sample->name, "pad%02d.wav", pad + 1);
    for (std::uint32_t i = 0; i < 2 * kFramesPerPad; ++i) {
      sample->frames[i] = std::sin(0.001f * static_cast<float>(i) * static_cast<float>(pad + 1));
    }
    quor::publishSample(engine, pad, sample);
  }
}

void report(const char* what, std::size_t bytes, Spread seconds, Spread reference) {
  const Spread mbps = quor::bench::inverse(seconds, static_cast<double>(bytes) / 1e6);
  std::printf("%-28s %8.1f / %8.1f MB/s  %7.3f / %7.3f ms", what, mbps.min, mbps.median, seconds.min * 1e3,
              seconds.median * 1e3);
  if (reference.min > 0.0) {
    std::printf("  (%.2f / %.2f x memcpy)", reference.min / seconds.min, reference.median / seconds.median);
  }
  std::printf("\n");
}

}  // namespace

int main() {
  quor::Engine* source = makeEngine();
  quor::Engine* target = makeEngine();
  if (!source || !target) return 1;
  fillKit(*source);

  quor::direct::MemoryByteStream stream;
  if (!quor::writeState(*source, &stream)) return 1;
  const std::size_t bytes = stream.bytes().size();
  std::vector<std::uint8_t> copy(bytes);
  std::printf("kit stream: %zu bytes (16 pads x %u frames)\n", bytes, kFramesPerPad);

  bool ok = true;
  std::function<void()> bodies[] = {
      [&] { std::memcpy(copy.data(), stream.bytes().data(), bytes); },
      [&] {
        // What any reader pays at least: fresh buffers of the kit's size, filled.
        void* fresh[quor::kNumPads];
        std::size_t at = kPadsOffsetBytes;
        for (void*& buffer : fresh) {
          const std::size_t size = 8u * kFramesPerPad;
          buffer = std::malloc(size);
          if (!buffer) std::abort();
          std::memcpy(buffer, stream.bytes().data() + at + 140, size);
          at += 140 + size;
        }
        for (void* buffer : fresh) {
          sink = sink + *static_cast<volatile unsigned char*>(buffer);
          std::free(buffer);
        }
      },
      [&] {
        stream.rewind();
        ok = quor::writeState(*source, &stream) && ok;
      },
      [&] {
        stream.rewind();
        ok = quor::readState(*target, &stream) && ok;
      },
  };
  Spread times[4];
  timeBodies(times, bodies);
  if (!ok || copy != stream.bytes()) {
    std::fprintf(stderr, "state_bench: a transfer failed\n");
    return 1;
  }

  std::printf("min / median over %d rounds\n", kRepetitions);
  report("memcpy (reference)", bytes, times[0], Spread{});
  report("memcpy into fresh buffers", bytes, times[1], times[0]);
  report("writeState", bytes, times[2], times[0]);
  report("readState", bytes, times[3], times[0]);

  quor::destroyEngine(*source);
  quor::destroyEngine(*target);
  delete source;
  delete target;
  return 0;
}
