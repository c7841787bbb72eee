// Helpers of the FLAC tests: test signals, decoding from an exactly sized
// copy, and the comparison of a decoded sample with the integers it came
// from under the scaling rule (value / 2^(bits - 1), in double precision,
// rounded once to float).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "samples/decoder.h"
#include "samples/md5.h"
#include "samples/sample.h"
#include "support/flac_file.h"

namespace quor::flactest {

using Bytes = std::vector<std::uint8_t>;
using Channels = std::vector<std::vector<std::int64_t>>;

struct SampleDeleter {
  void operator()(Sample* sample) const { freeSample(sample); }
};
using SamplePtr = std::unique_ptr<Sample, SampleDeleter>;

struct Decoded {
  SamplePtr sample;
  std::string message;
};

// Decodes from a heap copy of exactly the file's size, so AddressSanitizer
// sees any read past the end.
inline Decoded decodeBytes(const Bytes& file) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[file.size() ? file.size() : 1]);
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  char message[kDecoderMessageBytes];
  std::memset(message, 'x', sizeof message);
  SamplePtr sample(decodeAudioFile(copy.get(), file.size(), message));
  const void* end = std::memchr(message, 0, sizeof message);
  const std::size_t used = end ? static_cast<std::size_t>(static_cast<const char*>(end) - message) : sizeof message;
  return {std::move(sample), std::string(message, used)};
}

inline float scaled(std::int64_t v, unsigned bits) {
  return static_cast<float>(static_cast<double>(v) / std::ldexp(1.0, static_cast<int>(bits) - 1));
}

// "" when the sample holds exactly the channels' values (mono in both
// sides), else where the first difference is.
inline std::string differences(const Sample& sample, const Channels& channels, unsigned bits) {
  const std::size_t frames = channels.at(0).size();
  if (sample.frameCount != frames)
    return "frame count " + std::to_string(sample.frameCount) + " instead of " + std::to_string(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      const std::int64_t v = channels[channels.size() == 2 ? static_cast<std::size_t>(side) : 0][i];
      const float want = scaled(v, bits);
      if (std::memcmp(&want, &sample.frames[2 * i + static_cast<std::size_t>(side)], 4) != 0) {
        return "frame " + std::to_string(i) + (side ? " right: " : " left: ") +
               std::to_string(sample.frames[2 * i + static_cast<std::size_t>(side)]) + " instead of " +
               std::to_string(want) + " (integer " + std::to_string(v) + ")";
      }
    }
  }
  return "";
}

inline std::array<std::uint8_t, 16> signatureOf(const Channels& channels, unsigned bits) {
  const Bytes bytes = flacfile::signatureBytes(channels, bits);
  Md5 md5;
  md5Begin(md5);
  md5Add(md5, bytes.data(), bytes.size());
  std::array<std::uint8_t, 16> digest;
  md5End(md5, digest.data());
  return digest;
}

// A drum-like test signal of `frames` frames in segments that each take a
// different path through an encoder: full-scale noise, a decaying sine,
// silence, the extreme values and steps between them, quiet noise, a
// constant, left equal to right, and low bits that are always zero.
inline Channels testSignal(std::uint32_t frames, unsigned channels, unsigned bits, std::uint32_t seed) {
  const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
  const std::int64_t bottom = -(std::int64_t{1} << (bits - 1));
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  auto clampTo = [&](double v) {
    const auto i = static_cast<std::int64_t>(std::llround(v));
    return i > top ? top : i < bottom ? bottom : i;
  };
  Channels out(channels, std::vector<std::int64_t>(frames));
  for (std::uint32_t i = 0; i < frames; ++i) {
    const unsigned segment = static_cast<unsigned>(8ull * i / frames);
    for (unsigned c = 0; c < channels; ++c) {
      std::int64_t v = 0;
      const double t = static_cast<double>(i) / 44100.0;
      switch (segment) {
        case 0:  // full-scale noise
          v = bottom + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(top - bottom + 1));
          break;
        case 1:  // a decaying sine, a little different per channel
          v = clampTo(static_cast<double>(top) * std::exp(-8.0 * t) *
                      std::sin(2 * std::numbers::pi * (180.0 + 3.0 * c) * t));
          break;
        case 2:  // silence
          v = 0;
          break;
        case 3:  // the extremes, and steps between them
          v = (i / (1 + c)) % 3 == 0 ? top : (i / 5) % 2 ? bottom : top / 3;
          break;
        case 4:  // quiet noise
          v = static_cast<std::int64_t>(next() % 17) - 8;
          break;
        case 5:  // a constant
          v = bottom / 2 + 1;
          break;
        case 6:  // left and right alike: a sine with noise
          v = clampTo(static_cast<double>(top) * 0.7 * std::sin(2 * std::numbers::pi * 440.0 * t));
          if (c == 0) v += static_cast<std::int64_t>(next() % 64) - 32;
          if (c > 0) v = out[0][i];
          break;
        default:  // the low bits always zero
          v = clampTo(static_cast<double>(top) * 0.5 * std::sin(2 * std::numbers::pi * 97.0 * t)) & ~std::int64_t{7};
          break;
      }
      out[c][i] = v > top ? top : v < bottom ? bottom : v;
    }
  }
  return out;
}

}  // namespace quor::flactest
