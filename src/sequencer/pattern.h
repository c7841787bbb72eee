// The step pattern: 64 steps per pad, each with its own locks of the 24
// lockable pad settings, chance and ratchets. Every word is shared with the
// audio thread and is read and written as one whole word (relaxed).
#pragma once
#include <atomic>
#include <cstdint>

#include "params/params.h"

namespace quor {

inline constexpr int kStepsPerPad = 64;

struct StepCell {
  std::atomic<std::int32_t> on;         // nonzero: the step plays
  std::atomic<std::uint32_t> lockMask;  // bit k: pad setting k is locked (bits 0..23)
  std::atomic<float> lockValues[kNumLockableParams];
  std::atomic<float> chance;            // 0..1; negative: the pad's "Probability" applies
  std::atomic<std::int32_t> ratchets;   // 1..4; 0 or less: the pad's "Ratchets" applies
};
static_assert(sizeof(StepCell) == 28 * 4);

struct Pattern {
  StepCell cells[kNumPads][kStepsPerPad];
};

inline constexpr auto kRelaxed = std::memory_order_relaxed;

// [ui-thread] The initial step: off, no locks, lock values at the settings'
// normalized defaults, chance -1, ratchets 0.
void resetStepCell(StepCell& cell);

// Effective chance and ratchets of a cell, given the pad's plain settings.
float effectiveChance(const StepCell& cell, const float* padPlainValues);
int effectiveRatchets(const StepCell& cell, const float* padPlainValues);

}  // namespace quor
