// The demo groove as a host would bring it into an instance: the
// instance's state is read into a scratch engine, the groove is written
// into its pattern, and the state goes back with setState.
// [ui-thread] of the host program.
#pragma once
#include <cstddef>

#include "direct/memory_byte_stream.h"
#include "engine/engine.h"
#include "host/memory_stream.h"
#include "kit/state_stream.h"
#include "kit/demo_pattern.h"
#include "vst3/interfaces.h"

namespace quor {

// True when the instance took the new state; `stateBytes` gets its size.
inline bool restoreWithDemoGroove(vst3::IComponent& component, std::size_t* stateBytes = nullptr) {
  host::MemoryStream current;
  if (component.getState(&current) != vst3::kResultOk) return false;
  EnginePtr engine = newEngine();
  direct::MemoryByteStream state(current.bytes());
  const bool read = readState(*engine, &state);
  if (read) writeDemoGroove(*engine);
  direct::MemoryByteStream edited;
  const bool written = read && writeState(*engine, &edited);
  host::MemoryStream groove(edited.bytes());
  if (stateBytes) *stateBytes = groove.bytes().size();
  return written && component.setState(&groove) == vst3::kResultOk;
}

}  // namespace quor
