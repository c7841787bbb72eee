// quor-kit-dump: writes the sixteen default sounds as raw mono floats, and
// compares two such dumps, so builds with different math libraries can be
// checked against each other.
//
//   quor-kit-dump write FILE     all frames of sound 0, then 1, ... as little-endian floats
//   quor-kit-dump compare A B    per sound: frames that differ, largest difference in float steps
//
// compare exits 0 only when every frame agrees within one float step, or
// within 2^-60 in absolute size: near the zero crossings of a sine the last
// bits of the argument reduction differ between math libraries, which many
// float steps of a value around 1e-20 express but no ear can hear.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/default_kit.h"
#include "host/tool_main.h"

namespace {

constexpr int kSounds = quor::kNumPads;

std::uint32_t floatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bitsFloat(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Distance in representable floats; +0 and -0 are the same point.
std::int64_t floatSteps(std::uint32_t a, std::uint32_t b) {
  auto ordered = [](std::uint32_t bits) -> std::int64_t {
    const auto magnitude = static_cast<std::int64_t>(bits & 0x7FFFFFFFu);
    return (bits & 0x80000000u) ? -magnitude : magnitude;
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

std::size_t totalFrames() {
  std::size_t total = 0;
  for (int i = 0; i < kSounds; ++i) total += quor::defaultSoundFrames(i);
  return total;
}

int writeDump(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "cannot create %s\n", path);
    return 2;
  }
  bool ok = true;
  for (int i = 0; i < kSounds && ok; ++i) {
    quor::Sample* sample = quor::buildDefaultSound(i);
    if (!sample) {
      std::fprintf(stderr, "out of memory building sound %d\n", i);
      ok = false;
      break;
    }
    std::vector<unsigned char> bytes(4 * static_cast<std::size_t>(sample->frameCount));
    for (std::uint32_t l = 0; l < sample->frameCount; ++l) {
      const std::uint32_t bits = floatBits(sample->frames[2 * l]);
      for (int b = 0; b < 4; ++b) bytes[4 * l + static_cast<std::size_t>(b)] = static_cast<unsigned char>(bits >> (8 * b));
    }
    quor::freeSample(sample);
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "writing %s failed\n", path);
  return ok ? 0 : 2;
}

bool readDump(const char* path, std::vector<std::uint32_t>& words) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return false;
  }
  const std::size_t expected = totalFrames();
  std::vector<unsigned char> bytes(4 * expected + 1);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  if (got != 4 * expected) {
    std::fprintf(stderr, "%s holds %zu bytes, expected %zu\n", path, got, 4 * expected);
    return false;
  }
  words.resize(expected);
  for (std::size_t k = 0; k < expected; ++k) {
    words[k] = static_cast<std::uint32_t>(bytes[4 * k]) | static_cast<std::uint32_t>(bytes[4 * k + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[4 * k + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * k + 3]) << 24;
  }
  return true;
}

int compareDumps(const char* pathA, const char* pathB) {
  std::vector<std::uint32_t> a, b;
  if (!readDump(pathA, a) || !readDump(pathB, b)) return 2;
  constexpr double kInaudible = 8.673617379884035e-19;  // 2^-60
  std::size_t failing = 0;
  std::size_t start = 0;
  for (int i = 0; i < kSounds; ++i) {
    const std::size_t frames = quor::defaultSoundFrames(i);
    std::size_t differing = 0;
    std::int64_t largest = 0;
    double largestAbsolute = 0.0;  // float steps mislead near zero, so show the size too
    for (std::size_t k = start; k < start + frames; ++k) {
      const std::int64_t steps = floatSteps(a[k], b[k]);
      if (steps == 0) continue;
      ++differing;
      if (steps > largest) largest = steps;
      const double absolute = std::fabs(static_cast<double>(bitsFloat(a[k])) - static_cast<double>(bitsFloat(b[k])));
      if (absolute > largestAbsolute) largestAbsolute = absolute;
      if (steps > 1 && absolute > kInaudible) ++failing;
    }
    std::printf("%2d %-16s %6zu frames differ, largest %lld float steps (%.3g absolute)\n", i,
                quor::defaultSoundName(i), differing, static_cast<long long>(largest), largestAbsolute);
    start += frames;
  }
  std::printf("%s\n", failing == 0 ? "OK: every frame within one float step or 2^-60"
                                    : "FAIL: frames differ by more than one float step and 2^-60");
  return failing == 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr, "usage: quor-kit-dump write FILE | quor-kit-dump compare A B\n");
  return 2;
}

}  // namespace

static int toolMain(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return writeDump(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compareDumps(argv[2], argv[3]);
  return usage();
}

QUOR_TOOL_MAIN("quor-kit-dump", toolMain)
