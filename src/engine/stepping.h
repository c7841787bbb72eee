// Transport-synced stepping: a part at the start of each block, a tick
// check at every sample while running, and a part at the end of the block.
#pragma once
#include <cstdint>

#include "engine/block.h"
#include "engine/engine.h"
#include "engine/segment.h"

namespace quor {

inline constexpr int kTicksPerQuarter = 48;
inline constexpr int kTicksPerStep = 12;

struct BlockTransport {
  double q;      // quarter notes per sample
  double x0;     // musical position of the block's first sample
  bool running;  // the sequencer plays in this block
  bool following = false;  // the host's transport plays with a valid position
  bool samplesContinued = false;  // the host's sample position ran on from the last block's end
  std::int64_t hostSamples = 0;  // the host's sample position of the block's first sample
  // The engine's timeline from the block's first sample on: x0 is
  // timeline.at(0), and every sample's position comes from it.
  SegmentPosition timeline = {0.0, 0.0, 1.0, 0};
};

// The musical position of sample i of the block, in quarter notes. Every
// user of a sample's position takes it from the block's timeline, so all
// agree to the bit.
inline double samplePosition(const BlockTransport& transport, std::int32_t i) { return transport.timeline.at(i); }

// [audio-thread] Reads tempo, play state and position; handles start, stop
// and jumps (releasing sequencer voices). While the transport plays on, the
// block continues the engine's own timeline as long as the host's report
// agrees with it within the continuity tolerance (stepping.cpp), so that
// hosts reporting coarse, jittery or differently rounded positions get the
// same sample-exact steps and the same positions as an exact host.
void sequencerBlockStart(Engine& engine, const Transport& host, BlockTransport& transport);
// [audio-thread] Evaluates the tick of position x when it lies beyond the last
// one evaluated: a tick reached again after a small re-anchor backwards does
// not fire twice.
void sequencerTick(Engine& engine, double x);
// [audio-thread] How many samples from sample `from` of the block on (1 to
// `limit`) pass without a new tick, given that the tick check of `from` has
// run: the check would find nothing at from + 1 .. from + n - 1, so a new
// tick can come at from + n at the earliest.
std::int32_t samplesBeforeNextTick(const Engine& engine, const BlockTransport& transport, std::int32_t from,
                                   std::int32_t limit);
// [audio-thread] Block bookkeeping: seqRunning, blockEndPpq and the clock.
void sequencerBlockEnd(Engine& engine, const BlockTransport& transport, std::int32_t numSamples);

}  // namespace quor
