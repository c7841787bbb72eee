// Stand-in until the synthesized kit lands.
#include "engine/default_kit.h"

namespace quor {

std::uint32_t defaultSoundFrames(int) { return 0; }
const char* defaultSoundName(int) { return ""; }
Sample* buildDefaultSound(int) { return nullptr; }
void loadDefaultKit(Engine&) {}

}  // namespace quor
