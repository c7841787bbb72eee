// The instance's identity, lifecycle, component and audio-processor calls.
#include "shell/plugin_instance.h"

#include <new>

#include "engine/default_kit.h"
#include "kit/state_stream.h"
#include "shell/host_stream.h"
#include "shell/process_adapter.h"
#include "shell/text.h"

namespace quor {

using namespace vst3;

namespace {

struct BusDescription {
  MediaType type;
  BusDirection direction;
  int32 channels;
  const char* name;
};

constexpr BusDescription kBuses[] = {
    {kAudio, kOutput, 2, "Quor Stereo Output"},
    {kEvent, kInput, 16, "MIDI Pads 36-51"},
};

const BusDescription* findBus(MediaType type, BusDirection dir) {
  for (const BusDescription& bus : kBuses) {
    if (bus.type == type && bus.direction == dir) return &bus;
  }
  return nullptr;
}

template <typename T>
void releaseAndClear(T*& object) {
  if (object) object->release();
  object = nullptr;
}

}  // namespace

PluginInstance* createPluginInstance() {
  auto* instance = new (std::nothrow) PluginInstance();
  if (!instance) return nullptr;
  instance->engine = new (std::nothrow) Engine();
  if (!instance->engine) {
    delete instance;
    return nullptr;
  }
  initEngine(*instance->engine);
  instance->notifier.owner = instance;
  if (!initSession(instance->session, *instance->engine, &instance->notifier)) {
    destroyEngine(*instance->engine);
    delete instance->engine;
    delete instance;
    return nullptr;
  }
  return instance;
}

void PluginInstance::tearDown() {
  releaseAndClear(componentHandler2);
  releaseAndClear(componentHandler);
  releaseAndClear(hostContext);
  // The history's sample references go back before the samples go.
  destroySession(session);
  destroyEngine(*engine);
  delete engine;
  engine = nullptr;
  delete this;
}

tresult PluginInstance::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid) return kNoInterface;
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIComponentIid)) {
    *obj = static_cast<IComponent*>(this);
  } else if (sameUid(iid, kIAudioProcessorIid)) {
    *obj = static_cast<IAudioProcessor*>(this);
  } else if (sameUid(iid, kIEditControllerIid)) {
    *obj = static_cast<IEditController*>(this);
  } else if (sameUid(iid, kIProcessContextRequirementsIid)) {
    *obj = static_cast<IProcessContextRequirements*>(this);
  } else if (sameUid(iid, kIUnitInfoIid)) {
    *obj = static_cast<IUnitInfo*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 PluginInstance::addRef() { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

uint32 PluginInstance::release() {
  const int32 count = refCount.fetch_sub(1) - 1;
  if (count == 0) tearDown();
  return static_cast<uint32>(count);
}

tresult PluginInstance::initialize(FUnknown* context) {
  if (initialized) return kResultFalse;
  hostContext = context;
  if (hostContext) hostContext->addRef();
  loadDefaultKit(*engine);
  // A fresh kit: nothing from before a terminate may be undone into it.
  hostStateRestored(session);
  initialized = true;
  return kResultOk;
}

tresult PluginInstance::terminate() {
  if (!initialized) return kResultFalse;
  resetEngine(*engine);
  releaseAndClear(componentHandler2);
  releaseAndClear(componentHandler);
  releaseAndClear(hostContext);
  initialized = false;
  return kResultOk;
}

tresult PluginInstance::getControllerClassId(TUID) { return kResultFalse; }

tresult PluginInstance::setIoMode(IoMode) { return kResultOk; }

int32 PluginInstance::getBusCount(MediaType type, BusDirection dir) { return findBus(type, dir) ? 1 : 0; }

tresult PluginInstance::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  const BusDescription* description = findBus(type, dir);
  if (index != 0 || !description) return kInvalidArgument;
  bus.mediaType = type;
  bus.direction = dir;
  bus.channelCount = description->channels;
  widenToField(bus.name, 128, description->name);
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  return kResultOk;
}

tresult PluginInstance::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) {
  if (inInfo.mediaType != kEvent || inInfo.busIndex != 0) return kResultFalse;
  outInfo.mediaType = kAudio;
  outInfo.busIndex = 0;
  outInfo.channel = -1;
  return kResultOk;
}

tresult PluginInstance::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
  return index == 0 && findBus(type, dir) ? kResultOk : kInvalidArgument;
}

tresult PluginInstance::setActive(TBool state) {
  if (state) {
    if (!engine->prepared && !prepareEngine(*engine, 48000.0)) return kResultFalse;
  } else {
    resetEngine(*engine);
  }
  return kResultOk;
}

tresult ComponentTable::setState(IBStream* state) { return static_cast<PluginInstance*>(this)->setComponentStream(state); }
tresult ComponentTable::getState(IBStream* state) { return static_cast<PluginInstance*>(this)->getComponentStream(state); }

tresult PluginInstance::setComponentStream(IBStream* state) {
  HostStream stream(state);
  if (!readState(*engine, state ? &stream : nullptr)) return kResultFalse;
  // A state the user did not make: nothing before it may be undone into it.
  hostStateRestored(session);
  return kResultOk;
}

tresult PluginInstance::getComponentStream(IBStream* state) {
  HostStream stream(state);
  return writeState(*engine, state ? &stream : nullptr) ? kResultOk : kResultFalse;
}

tresult PluginInstance::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs,
                                           int32 numOuts) {
  return numIns == 0 && numOuts == 1 && outputs && outputs[0] == kStereo ? kResultTrue : kResultFalse;
}

tresult PluginInstance::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  if (dir != kOutput || index != 0) return kInvalidArgument;
  arr = kStereo;
  return kResultOk;
}

tresult PluginInstance::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PluginInstance::getLatencySamples() { return 0; }

// Sample sizes are compared as unsigned, so negative codes are refused like
// any other unknown size instead of being rendered as 32-bit.
tresult PluginInstance::setupProcessing(ProcessSetup& setup) {
  if (static_cast<uint32>(setup.symbolicSampleSize) > kSample64) return kInvalidArgument;
  if (setup.maxSamplesPerBlock < 1 || setup.maxSamplesPerBlock > kMaxBlockSamples) return kInvalidArgument;
  return prepareEngine(*engine, setup.sampleRate) ? kResultOk : kResultFalse;
}

tresult PluginInstance::setProcessing(TBool state) {
  if (!state) resetEngine(*engine);
  return kResultOk;
}

tresult PluginInstance::process(ProcessData& data) {
  if (static_cast<uint32>(data.numSamples) > static_cast<uint32>(kMaxBlockSamples)) return kInvalidArgument;
  if (static_cast<uint32>(data.symbolicSampleSize) > kSample64) return kInvalidArgument;
  processBlock(*engine, data);
  return kResultOk;
}

uint32 PluginInstance::getTailSamples() { return static_cast<uint32>(engine->sampleRate * 90.0); }

uint32 PluginInstance::getProcessContextRequirements() {
  return kNeedProjectTimeMusic | kNeedCycleMusic | kNeedTempo | kNeedTimeSignature | kNeedTransportState;
}

}  // namespace quor
