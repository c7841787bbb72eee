// A component handler that records every call, with or without IComponentHandler2.
// [ui-thread] as hosts call it; the recorded calls are read by the test or
// tool that owns it on the same thread.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "vst3/interfaces.h"

namespace quor::host {

class RecordingHandler final : public vst3::IComponentHandler, public vst3::IComponentHandler2 {
 public:
  explicit RecordingHandler(bool offerHandler2 = true) : offerHandler2_(offerHandler2) {}

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount); }
  vst3::tresult beginEdit(vst3::ParamID id) override;
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::tresult endEdit(vst3::ParamID id) override;
  vst3::tresult restartComponent(vst3::int32 flags) override;
  vst3::tresult setDirty(vst3::TBool state) override;
  vst3::tresult requestOpenEditor(vst3::FIDString name) override;
  vst3::tresult startGroupEdit() override;
  vst3::tresult finishGroupEdit() override;

  // One line per call, e.g. "begin 0", "perform 0 1", "end 0", "dirty 1".
  std::vector<std::string> calls;
  std::atomic<int> refCount{1};  // the test's own reference

 private:
  bool offerHandler2_;
};

}  // namespace quor::host
