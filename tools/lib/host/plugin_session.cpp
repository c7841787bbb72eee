/*
 * Takes a plug-in from a module file to a running instance and back. open fills the factory
 * pointers and the class id, createInstance builds the component from them, and the state and
 * processing calls need that component. Steps that need undoing leave a pointer or flag behind, so
 * close can take down a session that stopped halfway and leave it ready for another open. Failures
 * pass through fail, which keeps the text for error.
 */
#include "host/plugin_session.h"

#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/memory_stream.h"
#include "host/text.h"
#include "host/tool_files.h"
#include "vst3/ids.h"

namespace quor::host {

using namespace vst3;

namespace {

const char* iidOf(const Uid& id) { return reinterpret_cast<const char*>(id.bytes); }

// On success the caller owns a reference and must release it, since queryInterface adds one.
template <typename Interface>
Interface* query(FUnknown* object, const Uid& iid) {
  void* answer = nullptr;
  if (object->queryInterface(iidOf(iid), &answer) != kResultOk) return nullptr;
  return static_cast<Interface*>(answer);
}

template <typename Interface>
void releaseAndClear(Interface*& pointer) {
  if (pointer) pointer->release();
  pointer = nullptr;
}

// The cast to 32 unsigned bits makes a negative result print as its bit pattern: -1 gives
// 0xFFFFFFFF.
std::string hexResult(tresult result) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIX32, static_cast<std::uint32_t>(result));
  return text;
}

}  // namespace

std::string installedBundlePath() {
#if defined(_WIN32)
  return "C:/Program Files/Common Files/VST3/QuorSampler16.vst3";
#else
  // Without HOME the path becomes ./.vst3/..., relative to the working directory.
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.vst3/QuorSampler16.vst3";
#endif
}

std::string resolveModulePath(const std::string& path) {
  std::error_code error;
  // With the error_code overload, a path that cannot be examined counts as no directory instead of
  // throwing; it is returned unchanged, and open then reports the reason.
  if (std::filesystem::is_directory(std::filesystem::u8path(path), error)) return bundleBinaryPath(path);
  return path;
}

std::string classIdText(const TUID cid) { return uidToHex(cid); }

// Returns false so that a caller can record the reason and leave in one statement.
bool PluginSession::fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool PluginSession::open(const std::string& modulePath) {
  close();
  FileKind kind = FileKind::kMissing;
  FileIdentity identity;
  std::string reason;
  if (!inspectPath(modulePath, kind, identity, reason)) return fail("cannot open " + modulePath + ": " + reason);
  if (kind == FileKind::kMissing) return fail("no module file at " + modulePath);
  // A bundle folder is refused here too, so callers pass it through resolveModulePath first.
  if (kind != FileKind::kRegular) return fail(modulePath + " is " + fileKindText(kind) + ", not a module file");
  if (!module_.load(modulePath)) return fail("cannot load " + modulePath + ": " + module_.error());
  factory_ = module_.factory();
  if (!factory_) return fail(modulePath + " is not a VST 3 module: GetPluginFactory is missing or returned nothing");
  // Both newer factory interfaces are optional and stay null when the module lacks them.
  factory2_ = query<IPluginFactory2>(factory_, kIPluginFactory2Iid);
  factory3_ = query<IPluginFactory3>(factory_, kIPluginFactory3Iid);
  const int32 count = factory_->countClasses();
  for (int32 index = 0; index < count; ++index) {
    PClassInfo info{};
    // An entry that cannot be read is skipped, so a later audio class can still be found.
    if (factory_->getClassInfo(index, &info) != kResultOk) continue;
    if (fieldText(info.category, sizeof info.category) != "Audio Module Class") continue;
    classIndex_ = index;
    // Copied because info ends with this pass of the loop, while createInstance needs the id
    // later.
    std::memcpy(classId_, info.cid, sizeof classId_);
    return true;
  }
  return fail(modulePath + " offers no audio module class");
}

bool PluginSession::createInstance() {
  if (!factory_ || classIndex_ < 0) return fail("no module is open");
  void* answer = nullptr;
  const tresult created = factory_->createInstance(classId_, iidOf(kIComponentIid), &answer);
  if (created != kResultOk || !answer) return fail("createInstance failed with " + hexResult(created));
  component_ = static_cast<IComponent*>(answer);
  const tresult initialized = component_->initialize(nullptr);
  if (initialized != kResultOk) return fail("initialize failed with " + hexResult(initialized));
  // Set only after initialize succeeds, so close calls terminate on an initialized component and
  // otherwise just releases it.
  initialized_ = true;
  controller_ = query<IEditController>(component_, kIEditControllerIid);
  processor_ = query<IAudioProcessor>(component_, kIAudioProcessorIid);
  if (!processor_) return fail("the instance offers no IAudioProcessor");
  // The controller is optional. handlerSet_ tells close to detach handler_, which this session
  // owns.
  if (controller_) {
    controller_->setComponentHandler(&handler_);
    handlerSet_ = true;
  }
  // Activation results are not checked; the stereo arrangement below is the one bus request that
  // can fail the call.
  component_->activateBus(kEvent, kInput, 0, 1);
  component_->activateBus(kAudio, kOutput, 0, 1);
  SpeakerArrangement stereo = kStereo;
  if (processor_->setBusArrangements(nullptr, 0, &stereo, 1) != kResultTrue) {
    return fail("the instance refuses a stereo output");
  }
  return true;
}

bool PluginSession::restoreState(std::vector<std::uint8_t> bytes) {
  MemoryStream stream(std::move(bytes));
  return restoreState(stream);
}

bool PluginSession::restoreState(IBStream& stream) {
  if (!component_) return fail("no instance");
  if (component_->setState(&stream) != kResultOk) return fail("the plug-in refused the state");
  // The component has moved the stream position, so it goes back to the start for the controller
  // to read the same bytes. If the seek fails, the controller is left out and the restore still
  // counts as done.
  if (controller_ && stream.seek(0, kIBSeekSet, nullptr) == kResultOk) controller_->setComponentState(&stream);
  return true;
}

bool PluginSession::saveState(std::vector<std::uint8_t>& bytes) {
  if (!component_) return fail("no instance");
  MemoryStream stream;
  if (component_->getState(&stream) != kResultOk) return fail("getState failed");
  // Reached only on success, so a failed save leaves the caller's bytes as they were.
  bytes = stream.bytes();
  return true;
}

bool PluginSession::startProcessing(double sampleRate, std::int32_t maxBlock) {
  if (!processor_) return fail("no instance");
  ProcessSetup setup{kOffline, kSample32, maxBlock, sampleRate};
  const tresult setupResult = processor_->setupProcessing(setup);
  if (setupResult != kResultOk) return fail("setupProcessing failed with " + hexResult(setupResult));
  if (component_->setActive(1) != kResultOk) return fail("setActive failed");
  // Recorded at once, so that stopProcessing deactivates the component whatever follows.
  active_ = true;
  processor_->setProcessing(1);
  processing_ = true;
  return true;
}

// Processing ends before the component is deactivated, the reverse of startProcessing. The flags
// make a repeated call, or one without an instance, do nothing.
void PluginSession::stopProcessing() {
  if (processing_) processor_->setProcessing(0);
  processing_ = false;
  if (active_) component_->setActive(0);
  active_ = false;
}

// The order matters: processing stops and the handler is detached while the instance is still
// initialized, then terminate runs, then the references go. The module is unloaded last because
// each release runs code inside it. Cleared pointers and flags make a second call harmless.
void PluginSession::close() {
  stopProcessing();
  if (handlerSet_ && controller_) controller_->setComponentHandler(nullptr);
  handlerSet_ = false;
  if (initialized_ && component_) component_->terminate();
  initialized_ = false;
  releaseAndClear(processor_);
  releaseAndClear(controller_);
  releaseAndClear(component_);
  releaseAndClear(factory3_);
  releaseAndClear(factory2_);
  releaseAndClear(factory_);
  classIndex_ = -1;
  module_.unload();
}

}  // namespace quor::host
