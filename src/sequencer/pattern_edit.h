// The one way the user-interface thread changes steps: the editor, its
// pattern tools, the demo groove, the state reader and the tools all edit
// cells through these operations.
//
// Ordering: a step's lockMask publishes its lockValues. Every operation here
// writes lock values first and then stores the mask with release; the audio
// thread's lock copy loads the mask with acquire (copyStepLocks). A step
// that fires during an edit therefore never combines a new mask with old
// lock values; it may still see a new value under an old mask that already
// had the bit, which is a valid cell either way. Where a value of a set bit
// is replaced (paste, state restore), the mask is cleared first.
//
// All operations are [ui-thread]; the audio thread never writes a cell.
#pragma once
#include <cstdint>

#include "sequencer/pattern.h"

namespace quor {

// Only the 24 lockable settings have mask bits.
inline constexpr std::uint32_t kLockMaskBits = (1u << kNumLockableParams) - 1u;
static_assert(kNumLockableParams == 24 && kLockMaskBits == 0x00FFFFFFu);

// A copied step: the cell's words with chance and ratchets in front of the
// lock values (the layout of the editor's step clipboard).
struct StepClipboard {
  std::int32_t on;
  std::uint32_t lockMask;
  std::int32_t ratchets;  // 0: follow the pad
  float chance;           // -1: follow the pad
  float lockValues[kNumLockableParams];
};
static_assert(sizeof(StepClipboard) == kStepCellWords * 4);

// [ui-thread] Switches the step on or off; its locks stay.
void setStepOn(StepCell& cell, bool on);
// [ui-thread] Inverts the on flag; returns the new state.
bool toggleStep(StepCell& cell);

// [ui-thread] Locks setting k (0..23) at a normalized value (clamped to
// [0, 1]); the value is stored before the mask bit.
void setStepLock(StepCell& cell, int k, float normalized);
// [ui-thread] Locks all 24 settings at once at the given normalized values
// (clamped to [0, 1]): every value first, then the full mask.
void lockAllSettings(StepCell& cell, const float values[kNumLockableParams]);
// [ui-thread] Unlocks setting k; its value stays in the cell, ignored.
void clearStepLock(StepCell& cell, int k);
// [ui-thread] Unlocks every setting of the step.
void clearStepLocks(StepCell& cell);

// [ui-thread] The step's own chance: 0..1, or negative to follow the pad
// (stored as given, clamped to [-1, 1]).
void setStepChance(StepCell& cell, float chance);
// [ui-thread] The step's own ratchets: 1..4, or 0 to follow the pad
// (clamped to [0, 4]).
void setStepRatchets(StepCell& cell, std::int32_t ratchets);

// [ui-thread] Copies the cell's words unchanged.
void copyStepCell(const StepCell& cell, StepClipboard& clipboard);
// [ui-thread] Writes a whole step: mask cleared, lock values clamped to
// [0, 1], chance to [-1, 1], ratchets to [0, 4], then the mask's low 24
// bits, then the on flag. Used by paste and by the state reader.
void pasteStepCell(StepCell& cell, const StepClipboard& clipboard);

// [ui-thread] Turns the cell into the given step with the fewest changes a
// step that fires meanwhile could see: the mask first loses the bits the
// new step drops, then every lock value (clamped to [0, 1]), chance and
// ratchets (clamped as above), then the new mask's low 24 bits, then the on
// flag. Bits kept by both see their new value under the old mask, as with
// setStepLock. The edit history writes steps this way.
void writeStepCell(StepCell& cell, const StepClipboard& target);

// [ui-thread] Resets all 64 steps of a pad to the initial step.
void clearPatternRow(Pattern& pattern, int pad);

}  // namespace quor
