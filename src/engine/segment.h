// A segment: consecutive samples of a block in which no tick and no event
// falls, so that every voice and then the master bus can render all of them
// in one go (render.cpp). Internal to the engine; [audio-thread].
#pragma once
#include <cstdint>

namespace quor {

// The musical positions of a segment's samples: sample s of the segment is
// sample first + s of the block, at x0 + (first + s) x q quarter notes, to
// the bit what samplePosition (stepping.h) gives for it.
struct SegmentPosition {
  double x0;
  double q;
  std::int32_t first;

  // Always inlined: the voice path's files are compiled once per instruction
  // set, and none of them may leave a copy of it for the linker to pick.
  [[gnu::always_inline]] double at(std::int32_t s) const { return x0 + (first + s) * q; }
};

}  // namespace quor
