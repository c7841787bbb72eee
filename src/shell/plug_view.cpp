/*
 * Translates the host's view calls into calls on an EditorView, and the editor's own requests into
 * calls on the host's frame. Sizes from the host are cut to the range for the editor's current
 * content scale before they are used. The view owns its editor and holds counted references on the
 * instance and the frame. The last release gives them up in a fixed order, the instance last,
 * because the editor works on that instance's session.
 */
#include "shell/plug_view.h"

#include <cstdint>
#include <limits>
#include <new>

#include "shell/plugin_instance.h"
#include "vst3/ids.h"
#include "vst3/run_loop.h"

namespace quor {

using namespace vst3;

namespace {

// A side of a host's rectangle, clamped. The difference is taken in 64 bits:
// a host's rectangle may span more than the 32-bit range.
int clampedSide(int32 from, int32 to, int lo, int hi) {
  // A rectangle from -2147483648 to 2147483647 is 4294967295 wide, which clamps to hi. One whose
  // edges are swapped has a negative side and clamps to lo.
  const std::int64_t v = static_cast<std::int64_t>(to) - from;
  return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

// An edge moved by a size, saturated to the 32-bit range.
int32 movedEdge(int32 from, int size) {
  // Only the upper end is checked, so size must not be negative. For example, 2147483600 moved by
  // 100 stops at 2147483647.
  const std::int64_t v = static_cast<std::int64_t>(from) + size;
  constexpr std::int64_t kMax = std::numeric_limits<int32>::max();
  return static_cast<int32>(v > kMax ? kMax : v);
}

}  // namespace

PlugView* createPlugView(PluginInstance& instance) {
  auto* view = new (std::nothrow) PlugView();
  if (!view) return nullptr;
  view->editor = createEditorView(instance.session, view);
  if (!view->editor) {
    // Deleted directly, since release would use the editor and the instance, both still null. The
    // instance's reference is taken only after this point, so neither failure has one to give
    // back.
    delete view;
    return nullptr;
  }
  instance.addRef();
  view->instance = &instance;
  return view;
}

tresult PlugView::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid) return kNoInterface;
  // FUnknown is reached through two bases, so it is always answered through IPlugView: a host that
  // compares identities must get the same pointer each time.
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugViewIid)) {
    *obj = static_cast<IPlugView*>(this);
  } else if (sameUid(iid, kIPlugViewContentScaleSupportIid)) {
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 PlugView::addRef() { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

uint32 PlugView::release() {
  const int32 count = refCount.fetch_sub(1) - 1;
  if (count != 0) return static_cast<uint32>(count);
  // A host may let go without calling removed, so the window is detached here too. The frame is
  // still set at this point, so acquireRunLoop can still answer during the detaching.
  removed();
  if (frame) {
    frame->release();
    frame = nullptr;
  }
  destroyEditorView(editor);
  // The instance may go with this release: it is the last thing touched.
  PluginInstance* owner = instance;
  delete this;
  owner->release();
  return 0;
}

tresult PlugView::isPlatformTypeSupported(FIDString type) {
  return editorPlatformTypeSupported(type) ? kResultTrue : kResultFalse;
}

tresult PlugView::attached(void* parent, FIDString type) {
  return attachEditorView(*editor, parent, type) ? kResultOk : kResultFalse;
}

tresult PlugView::removed() {
  detachEditorView(*editor);
  return kResultOk;
}

tresult PlugView::onWheel(float) { return kResultFalse; }

tresult PlugView::onKeyDown(char16 key, int16, int16 modifiers) {
  const bool ctrl = (modifiers & kKeyCommand) != 0;
  const bool shift = (modifiers & kKeyShift) != 0;
  return onEditorKey(*editor, static_cast<char32_t>(key), ctrl, shift) ? kResultTrue : kResultFalse;
}

tresult PlugView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PlugView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = ViewRect{0, 0, editor->width, editor->height};
  return kResultOk;
}

tresult PlugView::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  const ViewSizeRange range = viewSizeRange(editor->contentScale);
  // Only the sides count, not the rectangle's position, and each is clamped on its own.
  resizeEditorView(*editor, clampedSide(newSize->left, newSize->right, range.minWidth, range.maxWidth),
                   clampedSide(newSize->top, newSize->bottom, range.minHeight, range.maxHeight));
  return kResultOk;
}

tresult PlugView::onFocus(TBool) { return kResultOk; }

tresult PlugView::setFrame(IPlugFrame* newFrame) {
  if (frame) frame->release();
  frame = newFrame;
  if (frame) frame->addRef();
  return kResultOk;
}

tresult PlugView::canResize() { return kResultTrue; }

tresult PlugView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  const ViewSizeRange range = viewSizeRange(editor->contentScale);
  int w = clampedSide(rect->left, rect->right, range.minWidth, range.maxWidth);
  int h = 0;
  // The height the host proposed is never read: only the width goes in, with h at 0. The left and
  // top edges then stay put while the right and bottom ones move.
  constrainEditorSize(*editor, w, h);
  rect->right = movedEdge(rect->left, w);
  rect->bottom = movedEdge(rect->top, h);
  return kResultOk;
}

tresult PlugView::setContentScaleFactor(ScaleFactor factor) {
  return setEditorContentScale(*editor, factor) ? kResultOk : kInvalidArgument;
}

bool PlugView::requestResize(int width, int height) {
  if (!frame) return false;
  ViewRect size{0, 0, width, height};
  // Nothing is resized by this call itself; a host that accepts the request answers through
  // onSize.
  return frame->resizeView(this, &size) == kResultOk;
}

void* PlugView::acquireRunLoop() {
  if (!frame) return nullptr;
  void* found = nullptr;
  if (frame->queryInterface(reinterpret_cast<const char*>(kIRunLoopIid.bytes), &found) != kResultOk) return nullptr;
  // The pointer carries the reference that queryInterface added, and releasing it is up to the
  // caller.
  return found;
}

}  // namespace quor
