// The class factory: one class, the drum sampler.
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

// A new factory with one reference for the caller, or null.
vst3::IPluginFactory* createPluginFactory();

}  // namespace quor
