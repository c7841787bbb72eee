// The class factory: one class, the drum sampler. A host asks the module's
// GetPluginFactory for it, reads the factory and class information and calls
// createInstance once per plug-in instance it adds.
//
// Threads: [ui-thread] (the host's loading thread); the reference count is
// atomic, and the factory holds no other mutable state.
#pragma once
#include <atomic>

#include "vst3/interfaces.h"

namespace quor {

class PluginFactory final : public vst3::IPluginFactory3 {
 public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
  vst3::int32 countClasses() override;
  vst3::tresult getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override;
  vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override;
  vst3::tresult getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override;
  vst3::tresult getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) override;
  vst3::tresult setHostContext(vst3::FUnknown* context) override;

  std::atomic<vst3::int32> refCount{1};
};

// [ui-thread] A new factory with one reference for the caller, or null.
vst3::IPluginFactory* createPluginFactory();

}  // namespace quor
