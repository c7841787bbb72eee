/*
 * Puts a step into its initial state and resolves the chance and ratchets it plays with: the
 * cell's own value where it holds one, otherwise the pad's plain setting.
 */
#include "sequencer/pattern.h"

namespace quor {

void resetStepCell(StepCell& cell) {
  cell.on.store(0, kRelaxed);
  cell.lockMask.store(0, kRelaxed);
  for (int k = 0; k < kNumLockableParams; ++k) {
    cell.lockValues[k].store(defaultNormalizedValue(static_cast<ParamId>(k)), kRelaxed);
  }
  cell.chance.store(-1.0f, kRelaxed);
  cell.ratchets.store(0, kRelaxed);
}

float effectiveChance(const StepCell& cell, const float* padPlainValues) {
  const float chance = cell.chance.load(kRelaxed);
  return chance >= 0.0f ? chance : padPlainValues[kPadProbability];
}

int effectiveRatchets(const StepCell& cell, const float* padPlainValues) {
  const std::int32_t own = cell.ratchets.load(kRelaxed);
  const int ratchets = own >= 1 ? own : static_cast<int>(padPlainValues[kPadRatchets]);
  // sequencerTick divides kTicksPerStep by this result, so it must never be 0.
  return ratchets < 1 ? 1 : (ratchets > 4 ? 4 : ratchets);
}

}  // namespace quor
