/*
 * Changes steps in place with single-word atomic stores and no lock, while the audio thread may be
 * reading the same cell. Values out of range are clamped, whereas a setting or pad index out of
 * range makes the call do nothing. The whole-step operations reuse the small setters, so a pasted
 * or restored step obeys the same limits as one edited by hand.
 */
#include "sequencer/pattern_edit.h"

namespace quor {

namespace {

constexpr auto kRelease = std::memory_order_release;

float clamped(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }

// Dropping the bits above 23 matters for masks that come from a clipboard or target step.
void storeMask(StepCell& cell, std::uint32_t mask) { cell.lockMask.store(mask & kLockMaskBits, kRelease); }

}  // namespace

void setStepOn(StepCell& cell, bool on) { cell.on.store(on ? 1 : 0, kRelaxed); }

bool toggleStep(StepCell& cell) {
  // A separate load and store is enough, because no other thread writes the cell.
  const bool on = cell.on.load(kRelaxed) == 0;
  setStepOn(cell, on);
  return on;
}

void setStepLock(StepCell& cell, int k, float normalized) {
  // Guards both the array access and the shift, which is undefined for a negative k.
  if (k < 0 || k >= kNumLockableParams) return;
  cell.lockValues[k].store(clamped(normalized, 0.0f, 1.0f), kRelaxed);
  storeMask(cell, cell.lockMask.load(kRelaxed) | (1u << k));
}

void lockAllSettings(StepCell& cell, const float values[kNumLockableParams]) {
  for (int k = 0; k < kNumLockableParams; ++k) cell.lockValues[k].store(clamped(values[k], 0.0f, 1.0f), kRelaxed);
  storeMask(cell, kLockMaskBits);
}

void clearStepLock(StepCell& cell, int k) {
  if (k < 0 || k >= kNumLockableParams) return;
  storeMask(cell, cell.lockMask.load(kRelaxed) & ~(1u << k));
}

void clearStepLocks(StepCell& cell) { storeMask(cell, 0); }

void setStepChance(StepCell& cell, float chance) { cell.chance.store(clamped(chance, -1.0f, 1.0f), kRelaxed); }

void setStepRatchets(StepCell& cell, std::int32_t ratchets) {
  cell.ratchets.store(ratchets <= 0 ? 0 : (ratchets >= 4 ? 4 : ratchets), kRelaxed);
}

void copyStepCell(const StepCell& cell, StepClipboard& clipboard) {
  clipboard.on = cell.on.load(kRelaxed);
  clipboard.lockMask = cell.lockMask.load(kRelaxed);
  clipboard.ratchets = cell.ratchets.load(kRelaxed);
  clipboard.chance = cell.chance.load(kRelaxed);
  for (int k = 0; k < kNumLockableParams; ++k) clipboard.lockValues[k] = cell.lockValues[k].load(kRelaxed);
}

void pasteStepCell(StepCell& cell, const StepClipboard& clipboard) {
  // With no bit set, none of the values replaced below counts as a lock until the new mask is
  // stored.
  storeMask(cell, 0);
  for (int k = 0; k < kNumLockableParams; ++k) cell.lockValues[k].store(clamped(clipboard.lockValues[k], 0.0f, 1.0f), kRelaxed);
  setStepChance(cell, clipboard.chance);
  setStepRatchets(cell, clipboard.ratchets);
  storeMask(cell, clipboard.lockMask);
  setStepOn(cell, clipboard.on != 0);
}

void writeStepCell(StepCell& cell, const StepClipboard& target) {
  // Keeps just the locks both steps share. From mask 0b0110 to 0b0011, the cell holds 0b0010 while
  // the values change, so the shared lock never drops out.
  storeMask(cell, cell.lockMask.load(kRelaxed) & target.lockMask);
  for (int k = 0; k < kNumLockableParams; ++k) cell.lockValues[k].store(clamped(target.lockValues[k], 0.0f, 1.0f), kRelaxed);
  setStepChance(cell, target.chance);
  setStepRatchets(cell, target.ratchets);
  storeMask(cell, target.lockMask);
  setStepOn(cell, target.on != 0);
}

void clearPatternRow(Pattern& pattern, int pad) {
  if (pad < 0 || pad >= kNumPads) return;
  for (StepCell& cell : pattern.cells[pad]) resetStepCell(cell);
}

}  // namespace quor
