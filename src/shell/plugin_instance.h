// The one object per plug-in instance: component, audio processor, edit
// controller, process-context requirements and the parameter groups (unit
// information) on one reference count.
//
// How a host drives it: createInstance (refCount 1) -> initialize ->
// setComponentHandler -> setupProcessing -> setActive(true) ->
// setProcessing(true) -> process, block after block, on its audio thread,
// while its user-interface thread reads and writes parameters, state and
// views -> setProcessing(false) -> setActive(false) -> terminate -> release.
//
// Threads: process is [audio-thread]; every other operation is [ui-thread]
// (the host's non-audio threads, as a rule its user-interface thread), and
// none of them takes a lock or waits for the audio thread. Parameter values
// and the pattern are shared words in the Engine; samples cross through the
// slot hand-off; a state load asks the audio thread for a reset through the
// engine's panicRequest. Every edit from the editor goes through the
// instance's session, which tells the host through the instance's notifier
// (componentHandler, componentHandler2); the host's own parameter and state
// changes go to the session as well, for its history. addRef and release may come from any thread (the
// count is atomic); the host pointers are touched only by [ui-thread] calls.
#pragma once
#include <atomic>

#include "engine/engine.h"
#include "session/session.h"
#include "vst3/ids.h"
#include "vst3/interfaces.h"

namespace quor {

class PluginInstance;

// The session's notifier over the host's component handlers. [ui-thread]
class HostNotifier final : public SessionNotifier {
 public:
  void beginEdit(ParamId id) override;
  void performEdit(ParamId id, float normalized) override;
  void endEdit(ParamId id) override;
  void restartParameters() override;
  void markDirty() override;

  PluginInstance* owner = nullptr;
};

// The plug-in's class identifier; its text form is the same on both platforms.
inline constexpr vst3::Uid kPluginClassId = vst3::makeUid(0x5175A7C3, 0x16B04E2D, 0x9F3C8A61, 0xD2E4B705);

class PluginInstance;

// The component's and the controller's state calls share one signature, so
// one function would serve both tables; these give each table its own:
// the component's stream is the whole kit, the controller's a small record
// of its own (controller.cpp).
class ComponentTable : public vst3::IComponent {
 public:
  vst3::tresult setState(vst3::IBStream* state) final;
  vst3::tresult getState(vst3::IBStream* state) final;
};
class ControllerTable : public vst3::IEditController {
 public:
  vst3::tresult setState(vst3::IBStream* state) final;
  vst3::tresult getState(vst3::IBStream* state) final;
};

class PluginInstance final : public ComponentTable,
                             public vst3::IAudioProcessor,
                             public ControllerTable,
                             public vst3::IProcessContextRequirements,
                             public vst3::IUnitInfo {
 public:
  // FUnknown, shared by all five tables. [any thread]
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  // IPluginBase, shared by the component and the controller. [ui-thread]
  // initialize builds the engine; terminate destroys it, so neither runs
  // while a block renders. initialize gives the pads the default kit, but
  // builds it only when something first needs the pads (ensureDefaultKit):
  // a host that restores a state right away, as most do, never waits for a
  // kit that the state replaces at once.
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;

  // IComponent. [ui-thread]; setActive prepares or resets the engine and is
  // never called by a host while it processes. activateBus is taken only
  // while inactive; setActive(true) publishes the pads' active buses to the
  // audio thread (setActiveOutputBuses).
  vst3::tresult getControllerClassId(vst3::TUID classId) override;
  vst3::tresult setIoMode(vst3::IoMode mode) override;
  vst3::int32 getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                           vst3::BusInfo& bus) override;
  vst3::tresult getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
  vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                            vst3::TBool state) override;
  vst3::tresult setActive(vst3::TBool state) override;
  // The component's setState and getState (ComponentTable): the complete
  // state stream, samples included.
  vst3::tresult setComponentStream(vst3::IBStream* state);
  vst3::tresult getComponentStream(vst3::IBStream* state);

  // IAudioProcessor. process is [audio-thread] and never allocates, locks
  // or waits; the others are [ui-thread], setupProcessing only while inactive.
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                   vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index, vst3::SpeakerArrangement& arr) override;
  vst3::tresult canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 getLatencySamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult setProcessing(vst3::TBool state) override;
  vst3::tresult process(vst3::ProcessData& data) override;
  vst3::uint32 getTailSamples() override;

  // IEditController. [ui-thread]
  vst3::tresult setComponentState(vst3::IBStream* state) override;
  // The controller's setState and getState (ControllerTable): a record of a
  // few bytes, since the component's stream already holds everything
  // (parameters, patterns, samples) and the controller keeps no copy of its
  // own. A complete stream as earlier versions stored it here is taken and
  // ignored, so that their projects open.
  vst3::tresult setControllerStream(vst3::IBStream* state);
  vst3::tresult getControllerStream(vst3::IBStream* state);
  vst3::int32 getParameterCount() override;
  vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
  vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                      vst3::TChar* string) override;
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                      vst3::ParamValue& valueNormalized) override;
  vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* createView(vst3::FIDString name) override;

  // IProcessContextRequirements. [ui-thread]
  vst3::uint32 getProcessContextRequirements() override;

  // IUnitInfo: the parameter groups of param_groups.h and no program
  // lists. [ui-thread]
  vst3::int32 getUnitCount() override;
  vst3::tresult getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
  vst3::int32 getProgramListCount() override;
  vst3::tresult getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
  vst3::tresult getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::TChar* name) override;
  vst3::tresult getProgramInfo(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::CString attributeId,
                               vst3::TChar* attributeValue) override;
  vst3::tresult hasProgramPitchNames(vst3::ProgramListID listId, vst3::int32 programIndex) override;
  vst3::tresult getProgramPitchName(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::int16 midiPitch,
                                    vst3::TChar* name) override;
  vst3::UnitID getSelectedUnit() override;
  vst3::tresult selectUnit(vst3::UnitID unitId) override;
  vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                             vst3::int32 channel, vst3::UnitID& unitId) override;
  vst3::tresult setUnitProgramData(vst3::int32 listOrUnitId, vst3::int32 programIndex, vst3::IBStream* data) override;

  // [ui-thread] Builds the default kit into the pads if initialize left it
  // to be built and no state has replaced it since. Every call that reads
  // or writes the pads calls it first (setActive(true), before any block;
  // getState; createView, before the editor's session can touch them), and
  // so must code of this module that reaches the engine or the session
  // directly rather than through these interfaces (the editor's snapshot
  // and bench scenes).
  void ensureDefaultKit();

  // Everything below is [ui-thread] state except refCount (atomic, any
  // thread) and what the Engine itself shares with the audio thread.
  std::atomic<vst3::int32> refCount{1};
  bool initialized = false;
  vst3::FUnknown* hostContext = nullptr;
  vst3::IComponentHandler2* componentHandler2 = nullptr;
  Engine* engine = nullptr;
  vst3::IComponentHandler* componentHandler = nullptr;
  vst3::UnitID selectedParamGroup = vst3::kRootUnitId;  // what the host last selected
  bool active = false;                // between setActive(true) and setActive(false)
  bool defaultKitPending = false;     // the pads are to hold the default kit, not built yet
  std::uint32_t activePadBuses = 0;   // bit p: the host activated pad p's output (bus p + 1)
  HostNotifier notifier;
  Session session;  // over engine, telling notifier

 private:
  friend PluginInstance* createPluginInstance();
  PluginInstance() = default;
  ~PluginInstance() = default;
  void tearDown();
};

// [ui-thread] A new instance with one reference and an engine at its
// defaults, or null when memory runs out (nothing is left behind).
PluginInstance* createPluginInstance();

}  // namespace quor
