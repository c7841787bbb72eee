// The master bus: per-block coefficients and the per-sample chain.
#pragma once
#include "engine/engine.h"

namespace quor {

struct MasterCoefficients {
  float lowpass;       // a
  float highpass;      // b
  float attack;        // cA
  float release;       // cR
  float gatorStep;     // 1 ms full swing
  float delayTarget;   // samples
  float crushLevels;   // Q
};

// [audio-thread] Computes the block's coefficients from masterValues.
void computeMasterCoefficients(const Engine& engine, MasterCoefficients& coefficients);
// [audio-thread] Turns the voice sums into one output frame.
void renderMasterFrame(Engine& engine, const MasterCoefficients& coefficients, float left, float right,
                       float send, double x, float& outLeft, float& outRight);

}  // namespace quor
