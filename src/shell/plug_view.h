// The VST 3 view: the IPlugView the host gets from createView("editor"), an
// adapter over the editor's own view. It holds one reference on the
// instance (and so on its session and Engine) while it lives, keeps the
// host's IPlugFrame, and lends the editor what only the host can do
// (resize requests, the run loop).
//
// How a host drives it:
//   createView("editor")  -> PlugView, refCount 1
//   setFrame, onSize, checkSizeConstraint: any time, attached or not
//   setContentScaleFactor  -> (IPlugViewContentScaleSupport, through
//                             queryInterface) the screen's scale: the view
//                             keeps the user's zoom, takes factor times its
//                             pixels and asks the frame to resize; sizes in
//                             getSize, onSize and checkSizeConstraint are
//                             then of that range
//   attached(parent, type) -> the editor's OS window
//   onKeyDown              -> the editor's keys (Ctrl+Z undo, Ctrl+Shift+Z
//                             and Ctrl+Y redo); others go back to the host
//   removed                -> the window goes; the editor's context stays
//   release to 0           -> removed, frame released, editor freed,
//                             instance released
//
// All of it is [ui-thread] except addRef and release, which a host may call
// from any thread (the count is atomic).
#pragma once
#include <atomic>

#include "editor/editor_view.h"
#include "vst3/interfaces.h"

namespace quor {

class PluginInstance;

// Modifier bits of onKeyDown and onKeyUp.
inline constexpr vst3::int16 kKeyShift = 1 << 0;
inline constexpr vst3::int16 kKeyAlternate = 1 << 1;
inline constexpr vst3::int16 kKeyCommand = 1 << 2;  // Ctrl on Windows and Linux
inline constexpr vst3::int16 kKeyControl = 1 << 3;  // the Mac's Ctrl

class PlugView final : public vst3::IPlugView, public vst3::IPlugViewContentScaleSupport, public EditorHost {
 public:
  // FUnknown.
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  // IPlugView.
  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult onWheel(float distance) override;
  vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* newSize) override;
  vst3::tresult onFocus(vst3::TBool state) override;
  vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult canResize() override;
  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;
  // IPlugViewContentScaleSupport: kInvalidArgument (nothing changed) for a
  // factor outside 0.5 to 4 or not a number.
  vst3::tresult setContentScaleFactor(ScaleFactor factor) override;
  // EditorHost.
  bool requestResize(int width, int height) override;
  void* acquireRunLoop() override;

  std::atomic<vst3::int32> refCount{1};
  PluginInstance* instance = nullptr;  // one counted reference while the view lives
  vst3::IPlugFrame* frame = nullptr;   // one counted reference while set
  EditorView* editor = nullptr;        // owned

 private:
  friend PlugView* createPlugView(PluginInstance& instance);
  PlugView() = default;
  ~PlugView() = default;
};

// [ui-thread] A new detached view of the instance with refCount 1, holding
// one reference on the instance; null when memory runs out (no reference
// is then taken).
PlugView* createPlugView(PluginInstance& instance);

// [ui-thread] The editor behind a view this module made.
inline EditorView& editorOf(vst3::IPlugView* view) { return *static_cast<PlugView*>(view)->editor; }

}  // namespace quor
