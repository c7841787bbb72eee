// The parameter groups, and the IUnitInfo that presents them to a host.
#include "shell/param_groups.h"

#include <cstdio>
#include <cstring>

#include "shell/plugin_instance.h"
#include "shell/text.h"

namespace quor {

using namespace vst3;

// The result is also the unit id that getParameterInfo reports, so it must match the ids
// getUnitInfo hands out. The tests depend on their order: pad parameters are taken out first,
// because the next test claims whatever id is left below kParamInternalSequencer for Master. A new
// id placed in that range joins Master without a change here.
int paramGroupOf(ParamId id) {
  if (padOfParam(id) >= 0) return kFirstPadParamGroup + padOfParam(id);
  if (id < kParamInternalSequencer) return kMasterParamGroup;
  // Swing shapes the internal sequencer's grid.
  if (id == kParamInternalSequencer || id == kParamSwing) return kSequencerParamGroup;
  return kRootParamGroup;
}

// The group is not checked: a number above kMasterParamGroup is named "Sequencer". The tree is one
// level deep, with every other group directly under the root.
void describeParamGroup(int group, char* text, int textBytes, int& parent) {
  const auto size = static_cast<std::size_t>(textBytes);
  parent = group == kRootParamGroup ? kNoParentUnitId : kRootParamGroup;
  if (group == kRootParamGroup) {
    // The longest of the names: 15 characters and the terminating zero fill the 16 bytes a caller
    // must provide at least.
    std::snprintf(text, size, "Quor Sampler 16");
  } else if (group < kMasterParamGroup) {
    // Pads are shown counting from 1: group 1 gives "Pad 01" and group 16 gives "Pad 16".
    std::snprintf(text, size, "Pad %02d", group - kFirstPadParamGroup + 1);
  } else if (group == kMasterParamGroup) {
    std::snprintf(text, size, "Master");
  } else {
    std::snprintf(text, size, "Sequencer");
  }
}

int32 PluginInstance::getUnitCount() { return kNumParamGroups; }

tresult PluginInstance::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= kNumParamGroups) return kInvalidArgument;
  std::memset(&info, 0, sizeof info);
  char name[32];
  int parent = 0;
  describeParamGroup(unitIndex, name, sizeof name, parent);
  // Index and id are the same number, which lets selectUnit and paramGroupOf use group numbers
  // without a lookup.
  info.id = unitIndex;
  info.parentUnitId = parent;
  widenToField(info.name, 128, name);
  info.programListId = kNoProgramListId;
  return kResultOk;
}

// No program lists: the kit is the state, and kit files carry it.
int32 PluginInstance::getProgramListCount() { return 0; }
tresult PluginInstance::getProgramListInfo(int32, ProgramListInfo&) { return kInvalidArgument; }
tresult PluginInstance::getProgramName(ProgramListID, int32, TChar*) { return kInvalidArgument; }
tresult PluginInstance::getProgramInfo(ProgramListID, int32, CString, TChar*) { return kInvalidArgument; }
tresult PluginInstance::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult PluginInstance::getProgramPitchName(ProgramListID, int32, int16, TChar*) { return kResultFalse; }

UnitID PluginInstance::getSelectedUnit() { return selectedParamGroup; }

tresult PluginInstance::selectUnit(UnitID unitId) {
  // The range check keeps selectedParamGroup a valid group, so getSelectedUnit can return it
  // unchecked.
  if (unitId < 0 || unitId >= kNumParamGroups) return kInvalidArgument;
  selectedParamGroup = unitId;
  return kResultOk;
}

// The output and the pads' event input belong to the instrument as a whole.
tresult PluginInstance::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
  unitId = kRootUnitId;
  return kResultOk;
}

tresult PluginInstance::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace quor
