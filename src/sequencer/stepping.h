// Transport-synced stepping: a part at the start of each block, a tick
// check at every sample while running, and a part at the end of the block.
#pragma once
#include <cstdint>

#include "engine/engine.h"

namespace vst3 {
struct ProcessContext;
}

namespace quor {

inline constexpr int kTicksPerQuarter = 48;
inline constexpr int kTicksPerStep = 12;

struct BlockTransport {
  double q;      // quarter notes per sample
  double x0;     // musical position of the block's first sample
  bool running;  // the sequencer plays in this block
};

// [audio-thread] Reads tempo, play state and position; handles start, stop
// and jumps (releasing sequencer voices).
void sequencerBlockStart(Engine& engine, const vst3::ProcessContext* context, BlockTransport& transport);
// [audio-thread] Evaluates the tick of position x when it is a new one.
void sequencerTick(Engine& engine, double x);
// [audio-thread] Block bookkeeping: seqRunning and blockEndPpq.
void sequencerBlockEnd(Engine& engine, const BlockTransport& transport, std::int32_t numSamples);

}  // namespace quor
