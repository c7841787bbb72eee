// The instance's identity, lifecycle, component and audio-processor calls.
#include "shell/plugin_instance.h"

#include <cstdio>
#include <new>

#include "engine/default_kit.h"
#include "kit/state_stream.h"
#include "shell/host_stream.h"
#include "shell/process_adapter.h"
#include "shell/text.h"

namespace quor {

using namespace vst3;

namespace {

// The buses: audio output 0 is the main output, outputs 1 to 16 the pads'
// own outputs (auxiliary, inactive until the host activates them), and one
// event input.
constexpr int32 kNumAudioOutputs = kNumOutputBuses;

bool audioOutput(MediaType type, BusDirection dir, int32 index) {
  return type == kAudio && dir == kOutput && index >= 0 && index < kNumAudioOutputs;
}

bool eventInput(MediaType type, BusDirection dir, int32 index) { return type == kEvent && dir == kInput && index == 0; }

// Clearing the pointer lets terminate and a later tearDown both run over the same host pointers
// without releasing one twice.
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
  // Kept in a local because tearDown deletes the object before the return.
  const int32 count = refCount.fetch_sub(1) - 1;
  if (count == 0) tearDown();
  return static_cast<uint32>(count);
}

tresult PluginInstance::initialize(FUnknown* context) {
  if (initialized) return kResultFalse;
  hostContext = context;
  if (hostContext) hostContext->addRef();
  defaultKitPending = true;
  // A fresh kit: nothing from before a terminate may be undone into it.
  hostStateRestored(session);
  initialized = true;
  return kResultOk;
}

void PluginInstance::ensureDefaultKit() {
  if (!defaultKitPending) return;
  loadDefaultKit(*engine);
  defaultKitPending = false;
}

// Resets the engine but keeps it allocated until tearDown, so the instance can be initialized
// again.
tresult PluginInstance::terminate() {
  if (!initialized) return kResultFalse;
  resetEngine(*engine);
  releaseAndClear(componentHandler2);
  releaseAndClear(componentHandler);
  releaseAndClear(hostContext);
  initialized = false;
  return kResultOk;
}

// The failure result tells the host there is no separate controller class; it finds the controller
// by querying this same object.
tresult PluginInstance::getControllerClassId(TUID) { return kResultFalse; }

tresult PluginInstance::setIoMode(IoMode) { return kResultOk; }

int32 PluginInstance::getBusCount(MediaType type, BusDirection dir) {
  if (type == kAudio && dir == kOutput) return kNumAudioOutputs;
  return type == kEvent && dir == kInput ? 1 : 0;
}

tresult PluginInstance::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  char name[32];
  if (audioOutput(type, dir, index)) {
    bus.channelCount = 2;
    if (index == 0) {
      std::snprintf(name, sizeof name, "Quor Stereo Output");
    } else {
      std::snprintf(name, sizeof name, "Pad %02d", static_cast<int>(index));
    }
    bus.busType = index == 0 ? kMain : kAux;
    bus.flags = index == 0 ? kDefaultActive : 0;
  } else if (eventInput(type, dir, index)) {
    bus.channelCount = 16;
    std::snprintf(name, sizeof name, "MIDI Pads 36-51");
    bus.busType = kMain;
    bus.flags = kDefaultActive;
  } else {
    return kInvalidArgument;
  }
  bus.mediaType = type;
  bus.direction = dir;
  widenToField(bus.name, 128, name);
  return kResultOk;
}

// The incoming channel is not examined, so every channel of event bus 0 leads to audio bus 0.
tresult PluginInstance::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) {
  if (inInfo.mediaType != kEvent || inInfo.busIndex != 0) return kResultFalse;
  outInfo.mediaType = kAudio;
  outInfo.busIndex = 0;
  outInfo.channel = -1;
  return kResultOk;
}

// Only while inactive: the audio thread sees the buses as they were at the
// last setActive(true). The main output and the event input are always on.
tresult PluginInstance::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  if (eventInput(type, dir, index)) return kResultOk;
  if (!audioOutput(type, dir, index)) return kInvalidArgument;
  if (active) return kResultFalse;
  if (index > 0) {
    const std::uint32_t bit = 1u << (index - 1);
    activePadBuses = state ? (activePadBuses | bit) : (activePadBuses & ~bit);
  }
  return kResultOk;
}

tresult PluginInstance::setActive(TBool state) {
  if (state) {
    ensureDefaultKit();
    if (!engine->prepared && !prepareEngine(*engine, 48000.0)) return kResultFalse;
    setActiveOutputBuses(*engine, activePadBuses);
  } else {
    resetEngine(*engine);
  }
  active = state != 0;
  return kResultOk;
}

tresult ComponentTable::setState(IBStream* state) { return static_cast<PluginInstance*>(this)->setComponentStream(state); }
tresult ComponentTable::getState(IBStream* state) { return static_cast<PluginInstance*>(this)->getComponentStream(state); }

tresult PluginInstance::setComponentStream(IBStream* state) {
  HostStream stream(state);
  if (!readState(*engine, state ? &stream : nullptr)) return kResultFalse;
  // A state read in full replaces every pad: a default kit still to be
  // built is not wanted any more. A refused one leaves it to be built.
  defaultKitPending = false;
  // A state the user did not make: nothing before it may be undone into it.
  hostStateRestored(session);
  return kResultOk;
}

tresult PluginInstance::getComponentStream(IBStream* state) {
  ensureDefaultKit();
  HostStream stream(state);
  return writeState(*engine, state ? &stream : nullptr) ? kResultOk : kResultFalse;
}

// Stereo on every output: the main output alone or with the pads' outputs
// after it, every one of them stereo; anything else is refused.
tresult PluginInstance::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs,
                                           int32 numOuts) {
  if (numIns != 0 || numOuts < 1 || numOuts > kNumAudioOutputs || !outputs) return kResultFalse;
  for (int32 b = 0; b < numOuts; ++b) {
    if (outputs[b] != kStereo) return kResultFalse;
  }
  return kResultTrue;
}

tresult PluginInstance::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  if (dir != kOutput || index < 0 || index >= kNumAudioOutputs) return kInvalidArgument;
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
  // Only stopping acts; starting relies on the engine having been prepared earlier.
  if (!state) resetEngine(*engine);
  return kResultOk;
}

tresult PluginInstance::process(ProcessData& data) {
  if (static_cast<uint32>(data.numSamples) > static_cast<uint32>(kMaxBlockSamples)) return kInvalidArgument;
  if (static_cast<uint32>(data.symbolicSampleSize) > kSample64) return kInvalidArgument;
  processBlock(*engine, data);
  return kResultOk;
}

// Ninety seconds at the engine's current rate: 48000 * 90 = 4320000 samples. The result changes
// with the sample rate.
uint32 PluginInstance::getTailSamples() { return static_cast<uint32>(engine->sampleRate * 90.0); }

// A host may leave context fields outside this mask unfilled, so code that starts to read another
// optional field needs its flag added here.
uint32 PluginInstance::getProcessContextRequirements() {
  return kNeedProjectTimeMusic | kNeedCycleMusic | kNeedTempo | kNeedTimeSignature | kNeedTransportState;
}

}  // namespace quor
