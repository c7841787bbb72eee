// Editor commands that rewrite many settings or steps at once: CHAOS, the
// demo pattern, and step copy and paste. All [ui-thread]; steps change only
// through the pattern-edit operations.
#pragma once
#include <cstdint>

#include "editor/editor_view.h"

namespace quor {

// [any-thread] Marsaglia's xorshift32 (13, 17, 5): one step of the state.
constexpr std::uint32_t xorshift32(std::uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// [any-thread] The seed CHAOS starts from for a pad, a step and the kit edit revision.
std::uint32_t chaosSeed(int pad, int step, float revision);

// Randomizes the effect settings of the selected pad (or of all 16 with
// `allPads`), or, in STEP LOCKS mode without `allPads`, the selected step's
// locks; then marks the project edited and reports on the status line.
void randomizeChaos(EditorView& view, bool allPads);

// Asks first; on Yes replaces every pattern with the demo groove and arms
// the internal sequencer. Samples and base settings stay.
void loadDemoPattern(EditorView& view);

// The cell's words into a clipboard, unchanged (PASTE writes them back as
// one edit).
void copyStep(const Engine& engine, int pad, int step, StepClipboard& clipboard);

}  // namespace quor
