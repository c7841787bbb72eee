// Stand-ins for hosts that report their transport less exactly than an
// exact host: the musical position rounded to the host's own grid of ticks,
// with a deterministic jitter on top, with or without the host's sample
// position. A host jumps to positions of its own timeline, so the first
// block after a start, locate or loop reports its target as it stands (unless
// the stand-in rounds targets too); the positions it computes while playing
// on from there are the rounded ones.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/block.h"

namespace quor::test {

struct HostReport {
  const char* name;
  int gridPerQuarter;    // the host's ticks per quarter note; 0 = exact positions
  double jitterSamples;  // each report moves by up to this many samples' worth either way
  bool sendsSamples;     // projectTimeSamples runs with the host's timeline (else it stays 0)
  int rounding = 0;      // to the grid: 0 nearest, -1 down, +1 up
  bool roundsTargets = false;  // rounds the target of a jump too (a locate off its grid)
};

inline constexpr HostReport kExactHost{"exact", 0, 0.0, false};
inline constexpr HostReport kStandInHosts[] = {
    {"1/1920 grid", 1920, 0.0, false},
    {"1/1920 grid, sample position", 1920, 0.0, true},
    {"1/1920 grid and jitter", 1920, 6.0, false},
    {"1/1920 grid and jitter, sample position", 1920, 6.0, true},
};

// A fixed number in [-1, 1) for the host's block number `block`.
inline double jitterDraw(std::uint64_t block) {
  std::uint64_t h = (block + 1) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  return static_cast<double>(h >> 11) * 0x1p-52 - 1.0;
}

// The position the host reports for its block number `block`, whose first
// sample lies at exactPpq; q is quarter notes per sample.
inline double reportedPosition(const HostReport& host, double exactPpq, double q, std::uint64_t block, bool jumped) {
  if (jumped && !host.roundsTargets) return exactPpq;
  double x = exactPpq;
  if (host.gridPerQuarter > 0) {
    const double ticks = x * host.gridPerQuarter;
    const double rounded = host.rounding < 0   ? std::floor(ticks)
                           : host.rounding > 0 ? std::ceil(ticks)
                                               : std::round(ticks);
    x = rounded / host.gridPerQuarter;
  }
  return x + jitterDraw(block) * host.jitterSamples * q;
}

// A playing transport at a valid tempo and position, as the host reports it.
// A host always gives a sample position; one that does not keep it with its
// timeline leaves it at 0.
inline Transport reportedContext(const HostReport& host, double tempo, double sampleRate, double exactPpq,
                                 std::int64_t hostSample, std::uint64_t block, bool jumped) {
  const double q = tempo / (sampleRate * 60.0);
  Transport transport{};
  transport.hasPlayState = true;
  transport.playing = true;
  transport.hasTempo = true;
  transport.tempo = tempo;
  transport.hasMusicalPosition = true;
  transport.musicalPosition = reportedPosition(host, exactPpq, q, block, jumped);
  transport.hasSamplePosition = true;
  transport.samplePosition = host.sendsSamples ? hostSample : 0;
  return transport;
}

}  // namespace quor::test
