/*
 * Acts as a VST3 host's component handler and turns edit, restart and dirty calls into text lines,
 * kept in arrival order for the owner to compare. Opening an editor and group edits are accepted
 * without leaving a line. References are only tallied; reaching zero does not delete the object,
 * so its owner controls its lifetime.
 */
#include "host/component_handler.h"

#include <cstdio>

#include "vst3/ids.h"

namespace quor::host {

using namespace vst3;

tresult RecordingHandler::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // FUnknown is reachable through both bases, so it is always answered with the IComponentHandler
  // one, giving callers a single identity pointer.
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIComponentHandlerIid)) {
    *obj = static_cast<IComponentHandler*>(this);
  } else if (offerHandler2_ && sameUid(iid, kIComponentHandler2Iid)) {
    *obj = static_cast<IComponentHandler2*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

tresult RecordingHandler::beginEdit(ParamID id) {
  calls.push_back("begin " + std::to_string(id));
  return kResultOk;
}

tresult RecordingHandler::performEdit(ParamID id, ParamValue valueNormalized) {
  char text[64];
  // %.9g drops trailing zeros, so 0.5 on parameter 3 reads "perform 3 0.5".
  std::snprintf(text, sizeof text, "perform %u %.9g", static_cast<unsigned>(id), valueNormalized);
  calls.emplace_back(text);
  return kResultOk;
}

tresult RecordingHandler::endEdit(ParamID id) {
  calls.push_back("end " + std::to_string(id));
  return kResultOk;
}

tresult RecordingHandler::restartComponent(int32 flags) {
  calls.push_back("restart " + std::to_string(flags));
  return kResultOk;
}

tresult RecordingHandler::setDirty(TBool state) {
  calls.push_back("dirty " + std::to_string(static_cast<int>(state)));
  return kResultOk;
}

tresult RecordingHandler::requestOpenEditor(FIDString) { return kResultOk; }
tresult RecordingHandler::startGroupEdit() { return kResultOk; }
tresult RecordingHandler::finishGroupEdit() { return kResultOk; }

}  // namespace quor::host
