// The view's life: making and freeing it, sizes, attaching and detaching
// the OS window, the timer tick and the undo keys.
#include "editor/editor_view.h"

#include <cstring>
#include <new>

#include "editor/commands.h"
#include "editor/platform.h"
#include "editor/pointer.h"

namespace quor {

namespace {

int clampSide(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

EditorView* createEditorView(Session& session, EditorHost* host) {
  auto* view = new (std::nothrow) EditorView();
  if (!view) return nullptr;
  view->session = &session;
  view->engine = session.engine;
  view->host = host;
  std::memcpy(view->statusText, kInitialStatusText, std::strlen(kInitialStatusText) + 1);
  return view;
}

void destroyEditorView(EditorView* view) {
  if (!view) return;
  detachEditorView(*view);
  delete view;
}

bool editorPlatformTypeSupported(const char* type) {
  const EditorPlatform* platform = editorPlatform();
  return type && platform && std::strcmp(type, platform->platformType()) == 0;
}

bool attachEditorView(EditorView& view, void* parent, const char* type) {
  if (!type || !parent || view.window || !editorPlatformTypeSupported(type)) return false;
  PlatformWindow* created = editorPlatform()->createWindow(view, parent, view.width, view.height);
  if (!created) {
    detachEditorView(view);
    return false;
  }
  view.window = created;
  return true;
}

void detachEditorView(EditorView& view) {
  endKnobDrag(view);
  if (view.window) {
    PlatformWindow* old = view.window;
    view.window = nullptr;
    editorPlatform()->destroyWindow(old);
  }
}

void resizeEditorView(EditorView& view, int width, int height) {
  // Each side by itself; the aspect ratio is constrainEditorSize's business.
  view.width = clampSide(width, kMinViewWidth, kMaxViewWidth);
  view.height = clampSide(height, kMinViewHeight, kMaxViewHeight);
  if (view.window) editorPlatform()->resizeWindow(view.window, view.width, view.height);
}

void constrainEditorSize(int& width, int& height) {
  // The width decides; the height follows the design space's aspect ratio.
  width = clampSide(width, kMinViewWidth, kMaxViewWidth);
  height = static_cast<int>(static_cast<double>(width) * kDesignHeight / kDesignWidth);
}

bool onEditorKey(EditorView& view, char32_t key, bool ctrl, bool shift) {
  if (!ctrl) return false;
  const bool z = key == U'z' || key == U'Z' || key == 0x1A;
  const bool y = key == U'y' || key == U'Y' || key == 0x19;
  if (!z && !y) return false;
  undoOrRedo(view, z && !shift);
  return true;
}

void onEditorTimer(EditorView& view) {
  tickSession(*view.session);
  requestRepaint(view);
}

}  // namespace quor
