// The edit controller side of the instance and the editor's two ways of
// telling the host about user edits. The controller has no parameter store
// of its own: it reads and writes the engine's parameter array.
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/sample_slots.h"
#include "shell/param_groups.h"
#include "shell/plugin_instance.h"
#include "shell/text.h"
#include "shell/view_factory.h"

namespace quor {

using namespace vst3;

namespace {

// Set when the module loads (a host may ask for the factory from more than
// one thread, each storing the same value), read afterwards.
std::atomic<ViewFactory> registeredViewFactory{nullptr};

bool validId(ParamID id) { return id < static_cast<ParamID>(kNumParams); }

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

tresult PluginInstance::setComponentState(IBStream*) { return kResultOk; }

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
  if (std::isfinite(narrowed)) storeParam(*engine, id, clampUnit(narrowed));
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

void setViewFactory(ViewFactory factory) { registeredViewFactory.store(factory, std::memory_order_release); }

ViewFactory viewFactory() { return registeredViewFactory.load(std::memory_order_acquire); }

IPlugView* PluginInstance::createView(FIDString name) {
  // Exactly "editor", byte for byte, up to its terminating zero.
  if (!name || std::strcmp(name, "editor") != 0) return nullptr;
  const ViewFactory factory = viewFactory();
  return factory ? factory(*this) : nullptr;
}

void editParam(PluginInstance& instance, ParamId id, float value, bool gesture) {
  // NaN has no place in [0, 1]: neither the engine nor the host gets it.
  if (!validId(id) || std::isnan(value)) return;
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  IComponentHandler* handler = instance.componentHandler;
  if (gesture && handler) handler->beginEdit(id);
  storeParam(*instance.engine, id, clamped);
  if (handler) handler->performEdit(id, clamped);
  if (gesture && handler) handler->endEdit(id);
}

void markEdited(PluginInstance& instance) {
  if (instance.componentHandler2) instance.componentHandler2->setDirty(1);
  reclaimRetiredSamples(*instance.engine);
}

}  // namespace quor
