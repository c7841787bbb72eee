// Stand-in until the state stream lands.
#include "samples/state_stream.h"

namespace quor {

bool writeState(Engine&, vst3::IBStream*) { return false; }
bool readState(Engine&, vst3::IBStream*) { return false; }

}  // namespace quor
