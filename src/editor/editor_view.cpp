// The IPlugView side of the editor: identity, counting, sizes, attaching and
// detaching the OS window, and the view's teardown.
#include "editor/editor_view.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "editor/commands.h"
#include "editor/platform.h"
#include "editor/pointer.h"
#include "engine/sample_slots.h"
#include "vst3/ids.h"

namespace quor {

using namespace vst3;

namespace {

// A side of a host's rectangle, clamped. The difference is taken in 64 bits:
// a host's rectangle may span more than the 32-bit range.
int clampedSide(int32 from, int32 to, int lo, int hi) {
  const std::int64_t v = static_cast<std::int64_t>(to) - from;
  return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

// An edge moved by a size, saturated to the 32-bit range.
int32 movedEdge(int32 from, int size) {
  const std::int64_t v = static_cast<std::int64_t>(from) + size;
  constexpr std::int64_t kMax = std::numeric_limits<int32>::max();
  return static_cast<int32>(v > kMax ? kMax : v);
}

}  // namespace

EditorView* createEditorView(PluginInstance& instance) {
  auto* view = new (std::nothrow) EditorView();
  if (!view) return nullptr;
  instance.addRef();
  view->instance = &instance;
  view->engine = instance.engine;
  std::memcpy(view->statusText, kInitialStatusText, std::strlen(kInitialStatusText) + 1);
  return view;
}

tresult EditorView::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid || !(sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugViewIid))) return kNoInterface;
  *obj = static_cast<IPlugView*>(this);
  addRef();
  return kResultOk;
}

uint32 EditorView::addRef() { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

uint32 EditorView::release() {
  const int32 count = refCount.fetch_sub(1) - 1;
  if (count != 0) return static_cast<uint32>(count);
  removed();
  if (frame) {
    frame->release();
    frame = nullptr;
  }
  // The instance may go with this release: it is the last thing touched.
  PluginInstance* owner = instance;
  delete this;
  owner->release();
  return 0;
}

tresult EditorView::isPlatformTypeSupported(FIDString type) {
  const EditorPlatform* platform = editorPlatform();
  if (!type || !platform) return kResultFalse;
  return std::strcmp(type, platform->platformType()) == 0 ? kResultTrue : kResultFalse;
}

tresult EditorView::attached(void* parent, FIDString type) {
  if (!type || !parent || window || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  PlatformWindow* created = editorPlatform()->createWindow(*this, parent, width, height);
  if (!created) {
    removed();
    return kResultFalse;
  }
  window = created;
  return kResultOk;
}

tresult EditorView::removed() {
  endKnobDrag(*this);
  if (window) {
    PlatformWindow* old = window;
    window = nullptr;
    editorPlatform()->destroyWindow(old);
  }
  return kResultOk;
}

tresult EditorView::onWheel(float) { return kResultFalse; }
tresult EditorView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult EditorView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult EditorView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = ViewRect{0, 0, width, height};
  return kResultOk;
}

tresult EditorView::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  // Each side by itself; the aspect ratio is checkSizeConstraint's business.
  width = clampedSide(newSize->left, newSize->right, kMinViewWidth, kMaxViewWidth);
  height = clampedSide(newSize->top, newSize->bottom, kMinViewHeight, kMaxViewHeight);
  if (window) editorPlatform()->resizeWindow(window, width, height);
  return kResultOk;
}

tresult EditorView::onFocus(TBool) { return kResultOk; }

tresult EditorView::setFrame(IPlugFrame* newFrame) {
  if (frame) frame->release();
  frame = newFrame;
  if (frame) frame->addRef();
  return kResultOk;
}

tresult EditorView::canResize() { return kResultTrue; }

tresult EditorView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  // The width decides; the height follows the design space's aspect ratio.
  const int w = clampedSide(rect->left, rect->right, kMinViewWidth, kMaxViewWidth);
  rect->right = movedEdge(rect->left, w);
  rect->bottom = movedEdge(rect->top, static_cast<int>(static_cast<double>(w) * kDesignHeight / kDesignWidth));
  return kResultOk;
}

void onEditorTimer(EditorView& view) {
  Engine& engine = *view.engine;
  for (auto& flash : engine.padFlash) {
    // Only the editor counts down; the audio thread may set 5 at any time,
    // so the decrement is a read-modify-write that never goes below 0.
    std::int32_t current = flash.load();
    while (current > 0 && !flash.compare_exchange_weak(current, current - 1)) {
    }
  }
  reclaimRetiredSamples(engine);
  requestRepaint(view);
}

}  // namespace quor
