// decoder_bench: decode speed of 60-second files in MB/s of file data, beside
// memcpy of the same bytes in the same run (as a reference: a decode writes
// more bytes than it reads for every integer width below 32 bits). A decode
// includes the allocation the decoder really makes (createSampleForOverwrite:
// fresh memory, first touched by the conversion), so memcpy is shown both
// into fresh memory of the same kind and into a buffer already in use.
// Decodes and copies take turns, so that a busy machine slows all alike;
// every figure is min / median over the runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_stats.h"
#include "samples/decoder.h"
#include "samples/sample.h"
#include "support/audio_files.h"

namespace {

using namespace quor::audiofiles;
using namespace quor::bench;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 60 * kRate;
constexpr int kRuns = 15;

// A deterministic, full-scale signal, so no value takes an unusual path.
std::int64_t signal(std::uint32_t k, int channel, int bits) {
  const std::uint32_t x = (k * 2654435761u) ^ (static_cast<std::uint32_t>(channel) * 0x9E3779B9u);
  return static_cast<std::int32_t>(x) >> (32 - bits);
}

Bytes samplesOf(int channels, int bits, bool isFloat, bool bigEndian) {
  Bytes data;
  data.reserve(static_cast<std::size_t>(kFrames) * static_cast<std::size_t>(channels * bits / 8));
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    for (int c = 0; c < channels; ++c) {
      if (isFloat) {
        appendFloat32(data, static_cast<float>(signal(k, c, 24)) * 0x1p-23f, bigEndian);
      } else {
        appendInt(data, signal(k, c, bits), bits / 8, bigEndian);
      }
    }
  }
  return data;
}

Bytes wav(int channels, int bits, bool isFloat) {
  const auto ch = static_cast<std::uint16_t>(channels);
  return riffWave({waveFmt(isFloat ? kWaveFloat : kWavePcm, ch, kRate, static_cast<std::uint16_t>(bits)),
                   waveData(samplesOf(channels, bits, isFloat, false))});
}

Bytes aiff(int channels, int bits, const char* compression) {
  const bool isFloat = compression && std::strcmp(compression, "fl32") == 0;
  const bool little = compression && std::strcmp(compression, "sowt") == 0;
  return aiffForm(compression != nullptr, {aiffComm(static_cast<std::uint16_t>(channels), kFrames,
                                                    static_cast<std::uint16_t>(bits), kRate, compression),
                                           aiffSsnd(samplesOf(channels, bits, isFloat, !little))});
}

volatile unsigned sink = 0;

void measure(const char* name, const Bytes& file) {
  char message[quor::kDecoderMessageBytes];
  quor::Sample* check = quor::decodeAudioFile(file.data(), file.size(), message);
  if (!check || check->frameCount != kFrames) {
    std::printf("%-22s failed: %s\n", name, message);
    quor::freeSample(check);
    return;
  }
  quor::freeSample(check);
  std::vector<std::uint8_t> warm(file.size(), 1);
  std::vector<double> decode, fresh, used, allocate;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    quor::Sample* sample = quor::decodeAudioFile(file.data(), file.size(), message);
    decode.push_back(secondsSince(start));
    quor::freeSample(sample);

    start = Clock::now();
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(file.size()));
    if (!buffer) std::abort();
    std::memcpy(buffer, file.data(), file.size());
    sink = sink + buffer[file.size() / 2];
    fresh.push_back(secondsSince(start));
    std::free(buffer);

    start = Clock::now();
    std::memcpy(warm.data(), file.data(), file.size());
    sink = sink + warm[file.size() / 2];
    used.push_back(secondsSince(start));

    start = Clock::now();
    quor::freeSample(quor::createSampleForOverwrite(kFrames, kRate));
    allocate.push_back(secondsSince(start));
  }
  const double mb = static_cast<double>(file.size()) / 1e6;
  const Spread d = inverse(spreadOf(decode), mb);
  const Spread f = inverse(spreadOf(fresh), mb);
  const Spread u = inverse(spreadOf(used), mb);
  const Spread a = scaled(spreadOf(allocate), 1e3);
  std::printf("%-22s %5.1f MB  decode %5.0f / %5.0f MB/s   memcpy fresh %5.0f / %5.0f, in use %5.0f / %5.0f MB/s   "
              "decode / memcpy: %.2f / %.2f x fresh, %.2f / %.2f x in use   (allocation %.3f ms)\n",
              name, mb, d.min, d.median, f.min, f.median, u.min, u.median, d.min / f.min, d.median / f.median,
              d.min / u.min, d.median / u.median, a.median);
}

}  // namespace

int main() {
  std::printf("60-second files at 48 kHz, min / median over %d runs (MB/s of file data; min time = highest rate)\n",
              kRuns);
  measure("WAV 16-bit stereo", wav(2, 16, false));
  measure("WAV 24-bit stereo", wav(2, 24, false));
  measure("WAV 32-bit float", wav(2, 32, true));
  measure("WAV 32-bit int", wav(2, 32, false));
  measure("WAV 16-bit mono", wav(1, 16, false));
  measure("AIFF 16-bit stereo", aiff(2, 16, nullptr));
  measure("AIFF 24-bit stereo", aiff(2, 24, nullptr));
  measure("AIFF 24-bit mono", aiff(1, 24, nullptr));
  measure("AIFC fl32 stereo", aiff(2, 32, "fl32"));
  measure("AIFC sowt 24-bit", aiff(2, 24, "sowt"));
  return 0;
}
