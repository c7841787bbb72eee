// Stand-in until the master bus lands.
#include "engine/master_bus.h"

namespace quor {

void computeMasterCoefficients(const Engine&, MasterCoefficients& coefficients) { coefficients = {}; }

void renderMasterFrame(Engine&, const MasterCoefficients&, float, float, float, double, float& outLeft,
                       float& outRight) {
  outLeft = 0.0f;
  outRight = 0.0f;
}

}  // namespace quor
