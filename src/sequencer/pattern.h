// The step pattern: 64 steps per pad, each with its own locks of the 24
// lockable pad settings, chance and ratchets. It lives in the Engine; the
// user-interface thread writes it (only through pattern_edit.h) and the audio
// thread reads it while stepping. Every word is read and written as one whole
// word: relaxed, except that lockMask publishes lockValues (stored with
// release after the values, loaded with acquire before them).
#pragma once
#include <atomic>
#include <cstdint>

#include "params/params.h"

namespace quor {

inline constexpr int kStepsPerPad = 64;

struct StepCell {
  std::atomic<std::int32_t> on;         // nonzero: the step plays
  std::atomic<std::uint32_t> lockMask;  // bit k: pad setting k is locked (bits 0..23); release/acquire
  std::atomic<float> lockValues[kNumLockableParams];
  std::atomic<float> chance;            // 0..1; negative: the pad's "Probability" applies
  std::atomic<std::int32_t> ratchets;   // 1..4; 0 or less: the pad's "Ratchets" applies
};
// Four words (on, mask, chance, ratchets) and the lock values; a stored step
// record has the same number of words.
inline constexpr int kStepCellWords = 4 + kNumLockableParams;
static_assert(sizeof(StepCell) == kStepCellWords * 4 && kStepCellWords == 28);

struct Pattern {
  StepCell cells[kNumPads][kStepsPerPad];
};

inline constexpr auto kRelaxed = std::memory_order_relaxed;

// [ui-thread] The initial step: off, no locks, lock values at the settings'
// normalized defaults, chance -1, ratchets 0.
void resetStepCell(StepCell& cell);

// [audio-thread, ui-thread] Effective chance and ratchets of a cell, given the
// pad's plain settings (relaxed reads only).
float effectiveChance(const StepCell& cell, const float* padPlainValues);
int effectiveRatchets(const StepCell& cell, const float* padPlainValues);

}  // namespace quor
