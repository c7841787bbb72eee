// The master bus: per-block coefficients and the per-sample chain.
#pragma once
#include "engine/engine.h"
#include "engine/segment.h"

namespace quor {

// [audio-thread] Computes the block's coefficients from masterValues.
void computeMasterCoefficients(const Engine& engine, MasterCoefficients& coefficients);
// [audio-thread] The same, skipped when masterValues and the rate are the
// ones the coefficients were last computed from.
void updateMasterCoefficients(const Engine& engine, MasterCoefficients& coefficients);
// [audio-thread] Turns the voice sums of a segment into output frames, in
// place: frames holds count interleaved left/right sums, send the reverb
// send of each sample.
void renderMasterSegment(Engine& engine, const MasterCoefficients& coefficients, const SegmentPosition& position,
                         std::int32_t count, float* frames, const float* send);
// [audio-thread] One sample of the same chain, at position x.
void renderMasterFrame(Engine& engine, const MasterCoefficients& coefficients, float left, float right,
                       float send, double x, float& outLeft, float& outRight);

// [any-thread] The last stage of the bus: non-finite values become 0 and
// magnitudes above 0.85 bend smoothly toward 0.98.
float safetyLimit(float x);

}  // namespace quor
