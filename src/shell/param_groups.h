// The groups a host shows the parameters in (VST 3 units): the root, one
// group per pad ("Pad 01" ... "Pad 16"), "Master" and "Sequencer". Every
// parameter belongs to exactly one group: a pad's 28 settings and its
// "Output" to the pad's,
// the master settings to "Master", "Internal sequencer" to "Sequencer", and
// "Kit edit revision", which belongs to the whole kit, to the root.
#pragma once
#include "params/params.h"

namespace quor {

inline constexpr int kRootParamGroup = 0;
inline constexpr int kFirstPadParamGroup = 1;
inline constexpr int kMasterParamGroup = kFirstPadParamGroup + kNumPads;  // 17
inline constexpr int kSequencerParamGroup = kMasterParamGroup + 1;        // 18
inline constexpr int kNumParamGroups = kSequencerParamGroup + 1;

// [any thread] The group of a valid parameter id.
int paramGroupOf(ParamId id);

// [any thread] A group's name ("Quor Sampler 16" for the root) into `text`
// (at least 16 bytes) and its parent's id (-1 for the root).
void describeParamGroup(int group, char* text, int textBytes, int& parent);

}  // namespace quor
