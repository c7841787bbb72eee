// Stand-in until the sample reader and the pad effect chain land.
#include "engine/voice.h"

namespace quor {

void renderVoice(Engine&, Voice&, float&, float&, float&, double) {}

}  // namespace quor
