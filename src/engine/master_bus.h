// The master bus: per-block coefficients and the per-sample chain.
#pragma once
#include "engine/engine.h"

namespace quor {

// Derived once per block from masterValues (double precision, stored as single).
struct MasterCoefficients {
  float lowpass;         // a
  float highpass;        // b
  float attack;          // cA
  float release;         // cR
  float gatorStep;       // 1 ms full swing
  float delayTarget;     // samples
  float crushLevels;     // Q
  float saturationGain;  // g = 16 * "Saturation" + 1
};

// [audio-thread] Computes the block's coefficients from masterValues.
void computeMasterCoefficients(const Engine& engine, MasterCoefficients& coefficients);
// [audio-thread] Turns the voice sums into one output frame.
void renderMasterFrame(Engine& engine, const MasterCoefficients& coefficients, float left, float right,
                       float send, double x, float& outLeft, float& outRight);

// [any-thread] The last stage of the bus: non-finite values become 0 and
// magnitudes above 0.85 bend smoothly toward 0.98.
float safetyLimit(float x);

}  // namespace quor
