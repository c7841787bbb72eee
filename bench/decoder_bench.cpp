// decoder_bench: decode speed of 60-second files in MB/s of file data, each
// beside a plain copy of the same bytes as the ceiling. A decode includes
// making the sample (its frame buffer is fresh memory every time).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/audio_files.h"
#include "samples/decoder.h"

namespace {

using namespace quor::audiofiles;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 60 * kRate;
constexpr int kRuns = 15;

// A deterministic, full-scale signal, so no value takes an unusual path.
std::int64_t signal(std::uint32_t k, int channel, int bits) {
  const std::uint32_t x = (k * 2654435761u) ^ (static_cast<std::uint32_t>(channel) * 0x9E3779B9u);
  return static_cast<std::int32_t>(x) >> (32 - bits);
}

Bytes wavInt(int bits) {
  Bytes data;
  data.reserve(static_cast<std::size_t>(kFrames) * 2 * static_cast<std::size_t>(bits / 8));
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    for (int c = 0; c < 2; ++c) appendInt(data, signal(k, c, bits), bits / 8, false);
  }
  return riffWave({waveFmt(kWavePcm, 2, kRate, static_cast<std::uint16_t>(bits)), waveData(std::move(data))});
}

Bytes aifcFloat() {
  Bytes data;
  data.reserve(static_cast<std::size_t>(kFrames) * 8);
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    for (int c = 0; c < 2; ++c) appendFloat32(data, static_cast<float>(signal(k, c, 24)) * 0x1p-23f, true);
  }
  return aiffForm(true, {aiffComm(2, kFrames, 32, kRate, "fl32"), aiffSsnd(data)});
}

template <class Work>
double bestSeconds(Work work) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    work();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

void measure(const char* name, const Bytes& file) {
  char message[quor::kDecoderMessageBytes];
  quor::Sample* check = quor::decodeAudioFile(file.data(), file.size(), message);
  if (!check || check->frameCount != kFrames) {
    std::printf("%-34s failed: %s\n", name, message);
    quor::freeSample(check);
    return;
  }
  quor::freeSample(check);

  const double decode = bestSeconds([&] {
    quor::Sample* sample = quor::decodeAudioFile(file.data(), file.size(), message);
    quor::freeSample(sample);
  });
  std::vector<std::uint8_t> target(file.size(), 1);
  const double copyWarm = bestSeconds([&] {
    std::memcpy(target.data(), file.data(), file.size());
    asm volatile("" : : "r"(target.data()) : "memory");
  });
  const double copyFresh = bestSeconds([&] {
    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[file.size()]);
    std::memcpy(fresh.get(), file.data(), file.size());
    asm volatile("" : : "r"(fresh.get()) : "memory");
  });
  // The part of a decode that is createSample's zeroed allocation.
  const double allocate = bestSeconds([&] { quor::freeSample(quor::createSample(kFrames, kRate)); });
  const double mb = static_cast<double>(file.size()) / 1e6;
  std::printf("%-20s %5.1f MB  decode %6.0f MB/s (%4.2f ms, of which createSample %4.2f ms)   memcpy %6.0f MB/s warm, "
              "%6.0f MB/s fresh   decode/memcpy %.0f%% / %.0f%%\n",
              name, mb, mb / decode, 1e3 * decode, 1e3 * allocate, mb / copyWarm, mb / copyFresh,
              100.0 * copyWarm / decode, 100.0 * copyFresh / decode);
}

}  // namespace

int main() {
  std::printf("60-second stereo files at 48 kHz, best of %d runs; the percentages are decode speed over memcpy speed\n",
              kRuns);
  measure("WAV 16-bit stereo", wavInt(16));
  measure("WAV 24-bit stereo", wavInt(24));
  measure("AIFC fl32 stereo", aifcFloat());
  return 0;
}
