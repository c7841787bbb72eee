// A segment: consecutive samples of a block in which no tick and no event
// falls, so that every voice and then the master bus can render all of them
// in one go (render.cpp). Internal to the engine; [audio-thread].
#pragma once
#include <cstdint>

namespace quor {

// The musical positions of a segment's samples, on the engine's timeline
// (stepping.cpp): the timeline starts at an anchor, and the sample n samples
// after the anchor lies at
//
//   anchorPpq + (n x tempo) / perMinute  quarter notes,
//
// n a whole number, the product and the quotient each rounded once in
// double precision. A position is so a function of the anchor and of the
// sample's count from it alone: however the blocks and segments around it
// were cut, every user of a sample's position gets the same bits for it,
// and a position that falls exactly on a grid line (a tick, a gate edge
// at a whole number of samples) comes out exactly on it when the anchor
// lies on that grid too (the song's start, a bar line). Sample s of the segment is sample first + s after the
// anchor. A single position x is {x, 0, 1, 0}: x + 0 is x.
struct SegmentPosition {
  double anchorPpq;
  double tempo;        // BPM
  double perMinute;    // samples per minute: 60 x the engine's rate
  std::int64_t first;  // samples from the anchor to the segment's first sample

  // Always inlined: the voice path's files are compiled once per instruction
  // set, and none of them may leave a copy of it for the linker to pick.
  [[gnu::always_inline]] double at(std::int32_t s) const {
    return anchorPpq + static_cast<double>(first + s) * tempo / perMinute;
  }
};

// The tempo-synced modulators (the gators) decide on which side of an edge
// of their cycle a sample lies from its phase counted in half cycles. A phase
// up to this far below a whole number counts as on that edge, so that a
// sample whose position lies on an edge in exact arithmetic is on it
// whichever rounding its position went through. It is far below a sample at
// every tempo, rate and gator division: a half cycle lasts 15 samples at the
// least (a 1/128 gate at 500 BPM and 8 kHz), 2.3 million at the most (a
// whole note at 10 BPM and 192 kHz), where it is still under 1/400 sample.
inline constexpr double kEdgeTolerance = 1e-9;

}  // namespace quor
