// The edit controller side of the instance and the session's notifier over
// the host's handlers. The controller has no parameter store of its own: it
// reads the engine's parameter array and writes it through the session.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/sample_slots.h"
#include "kit/state_stream.h"
#include "shell/param_groups.h"
#include "shell/plug_view.h"
#include "shell/plugin_instance.h"
#include "shell/text.h"
#include "editor/platform.h"

namespace quor {

using namespace vst3;

namespace {

bool validId(ParamID id) { return id < static_cast<ParamID>(kNumParams); }

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

tresult PluginInstance::setComponentState(IBStream*) { return kResultOk; }

namespace {

// The controller's record: a tag and a version, nothing more yet. A later
// version may append fields; a reader takes what it knows.
constexpr char kControllerStateTag[4] = {'Q', 'C', 'T', 'L'};
constexpr std::uint32_t kControllerStateVersion = 1;
constexpr int kControllerStateBytes = 8;

// Reads exactly `size` bytes, however the host cuts its transfers.
bool readExactly(IBStream* stream, std::uint8_t* out, int32 size) {
  int32 done = 0;
  while (done < size) {
    int32 moved = 0;
    if (stream->read(out + done, size - done, &moved) != kResultOk || moved <= 0 || moved > size - done) return false;
    done += moved;
  }
  return true;
}

}  // namespace

tresult ControllerTable::setState(IBStream* state) { return static_cast<PluginInstance*>(this)->setControllerStream(state); }
tresult ControllerTable::getState(IBStream* state) { return static_cast<PluginInstance*>(this)->getControllerStream(state); }

tresult PluginInstance::getControllerStream(IBStream* state) {
  if (!state) return kResultFalse;
  std::uint8_t record[kControllerStateBytes];
  std::memcpy(record, kControllerStateTag, 4);
  for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<std::uint8_t>(kControllerStateVersion >> (8 * i));
  int32 done = 0;
  while (done < kControllerStateBytes) {
    int32 moved = 0;
    if (state->write(record + done, kControllerStateBytes - done, &moved) != kResultOk || moved <= 0 ||
        moved > kControllerStateBytes - done) {
      return kResultFalse;
    }
    done += moved;
  }
  return kResultOk;
}

tresult PluginInstance::setControllerStream(IBStream* state) {
  if (!state) return kResultFalse;
  std::uint8_t head[kControllerStateBytes];
  if (!readExactly(state, head, kControllerStateBytes)) return kResultFalse;
  // A whole kit, as this slot held before it had a record of its own: the
  // component's stream restores the same kit, so there is nothing to read.
  if (std::memcmp(head, kStateMagic, 7) == 0) return kResultOk;
  if (std::memcmp(head, kControllerStateTag, 4) != 0) return kResultFalse;
  const std::uint32_t version = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<std::uint32_t>(head[7]) << 24);
  return version >= 1 ? kResultOk : kResultFalse;
}

int32 PluginInstance::getParameterCount() { return kNumParams; }

tresult PluginInstance::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  if (paramIndex < 0 || paramIndex >= kNumParams) return kInvalidArgument;
  const auto id = static_cast<ParamId>(paramIndex);
  std::memset(&info, 0, sizeof info);
  info.id = id;
  char title[128];
  formatParamTitle(id, title, sizeof title);
  widenToField(info.title, 128, title);
  widenToField(info.shortTitle, 128, paramShortName(id));
  widenToField(info.units, 128, paramUnit(id));
  info.stepCount = paramStepCount(id);
  info.defaultNormalizedValue = defaultNormalizedValue(id);
  info.unitId = paramGroupOf(id);
  info.flags = paramInfoFlags(id);
  return kResultOk;
}

tresult PluginInstance::getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) {
  if (!isFiniteValue(valueNormalized) || !validId(id) || !string) return kInvalidArgument;
  char text[64];
  formatParamValue(id, static_cast<float>(valueNormalized), text);
  widenToField(string, 128, text);
  return kResultOk;
}

tresult PluginInstance::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (!validId(id) || !string) return kInvalidArgument;
  char text[128];
  narrowFromUtf16(text, sizeof text, string);
  double value = 0.0;
  if (parseParamValue(id, text, &value) != ParseResult::kOk) return kResultFalse;
  valueNormalized = value;
  return kResultOk;
}

ParamValue PluginInstance::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  return normalizedParamToPlainValue(id, valueNormalized);
}

ParamValue PluginInstance::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  return plainParamToNormalizedValue(id, plainValue);
}

ParamValue PluginInstance::getParamNormalized(ParamID id) { return validId(id) ? loadParam(*engine, id) : 0.0; }

tresult PluginInstance::setParamNormalized(ParamID id, ParamValue value) {
  if (!validId(id) || !isFiniteValue(value)) return kInvalidArgument;
  const auto narrowed = static_cast<float>(value);
  if (std::isfinite(narrowed)) setParamFromHost(session, id, clampUnit(narrowed));
  return kResultOk;
}

tresult PluginInstance::setComponentHandler(IComponentHandler* handler) {
  if (componentHandler2) {
    componentHandler2->release();
    componentHandler2 = nullptr;
  }
  if (componentHandler) componentHandler->release();
  componentHandler = handler;
  if (handler) {
    handler->addRef();
    void* answer = nullptr;
    if (handler->queryInterface(reinterpret_cast<const char*>(kIComponentHandler2Iid.bytes), &answer) == kResultOk) {
      componentHandler2 = static_cast<IComponentHandler2*>(answer);
    }
  }
  return kResultOk;
}

IPlugView* PluginInstance::createView(FIDString name) {
  // Exactly "editor", byte for byte, up to its terminating zero.
  if (!name || std::strcmp(name, "editor") != 0) return nullptr;
  // A shell without the editor (its own tests, a build without one) has no view.
  if (!editorRegistered()) return nullptr;
  ensureDefaultKit();
  return createPlugView(*this);
}

void HostNotifier::beginEdit(ParamId id) {
  if (owner->componentHandler) owner->componentHandler->beginEdit(id);
}

void HostNotifier::performEdit(ParamId id, float normalized) {
  if (owner->componentHandler) owner->componentHandler->performEdit(id, normalized);
}

void HostNotifier::endEdit(ParamId id) {
  if (owner->componentHandler) owner->componentHandler->endEdit(id);
}

void HostNotifier::restartParameters() {
  if (owner->componentHandler) owner->componentHandler->restartComponent(kParamValuesChanged);
}

void HostNotifier::markDirty() {
  if (owner->componentHandler2) owner->componentHandler2->setDirty(1);
}

}  // namespace quor
