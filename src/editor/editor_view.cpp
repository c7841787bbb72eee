// The view's life: making and freeing it, sizes, attaching and detaching
// the OS window, the timer tick and the undo keys.
#include "editor/editor_view.h"

#include <cmath>
#include <cstring>
#include <new>

#include "editor/commands.h"
#include "editor/platform.h"
#include "editor/pointer.h"

namespace quor {

namespace {

// Needs lo <= hi; both ends of the range are allowed values.
int clampSide(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds to the nearest pixel, halves away from zero: 648 at a factor of 1.25 gives 810.
int scaledSide(int pixels, float factor) {
  return static_cast<int>(std::lround(static_cast<double>(pixels) * static_cast<double>(factor)));
}

// Drops the fraction instead of rounding: a width of 1000 gives 703.7, so 703.
int heightForWidth(int width) { return static_cast<int>(static_cast<double>(width) * kDesignHeight / kDesignWidth); }

}  // namespace

EditorView* createEditorView(Session& session, EditorHost* host) {
  auto* view = new (std::nothrow) EditorView();
  if (!view) return nullptr;
  view->session = &session;
  view->engine = session.engine;
  view->host = host;
  // The + 1 copies the terminating zero too; the text must stay shorter than kStatusTextSize.
  std::memcpy(view->statusText, kInitialStatusText, std::strlen(kInitialStatusText) + 1);
  return view;
}

void destroyEditorView(EditorView* view) {
  if (!view) return;
  // The window was created with a reference to this view, so it has to go before the view is
  // freed.
  detachEditorView(*view);
  delete view;
}

// False for a null type and also when no platform is registered.
bool editorPlatformTypeSupported(const char* type) {
  const EditorPlatform* platform = editorPlatform();
  return type && platform && std::strcmp(type, platform->platformType()) == 0;
}

bool attachEditorView(EditorView& view, void* parent, const char* type) {
  if (!type || !parent || view.window || !editorPlatformTypeSupported(type)) return false;
  PlatformWindow* created = editorPlatform()->createWindow(view, parent, view.width, view.height);
  if (!created) {
    // view.window is still null here, so this only ends a knob drag and destroys nothing.
    detachEditorView(view);
    return false;
  }
  view.window = created;
  forgetShownScene(view);
  return true;
}

void detachEditorView(EditorView& view) {
  endKnobDrag(view);
  if (view.window) {
    PlatformWindow* old = view.window;
    // Cleared before the destroy call, so code that runs during it already finds the view
    // detached.
    view.window = nullptr;
    editorPlatform()->destroyWindow(old);
  }
}

ViewSizeRange viewSizeRange(float contentScale) {
  return ViewSizeRange{scaledSide(kMinViewWidth, contentScale), scaledSide(kMaxViewWidth, contentScale),
                       scaledSide(kMinViewHeight, contentScale), scaledSide(kMaxViewHeight, contentScale)};
}

void resizeEditorView(EditorView& view, int width, int height) {
  // Each side by itself; the aspect ratio is constrainEditorSize's business.
  const ViewSizeRange range = viewSizeRange(view.contentScale);
  const int w = clampSide(width, range.minWidth, range.maxWidth);
  const int h = clampSide(height, range.minHeight, range.maxHeight);
  // Compared before the fields below are overwritten; an unchanged size keeps the record of what
  // the tiles show.
  if (w != view.width || h != view.height) forgetShownScene(view);
  view.width = w;
  view.height = h;
  if (view.window) editorPlatform()->resizeWindow(view.window, view.width, view.height);
}

void constrainEditorSize(int& width, int& height) {
  // The width decides; the height follows the design space's aspect ratio.
  width = clampSide(width, kMinViewWidth, kMaxViewWidth);
  // The incoming height is ignored: a wish of 2000 x 500 becomes 1620 x 1140.
  height = heightForWidth(width);
}

void constrainEditorSize(const EditorView& view, int& width, int& height) {
  const ViewSizeRange range = viewSizeRange(view.contentScale);
  width = clampSide(width, range.minWidth, range.maxWidth);
  height = heightForWidth(width);
}

bool setEditorContentScale(EditorView& view, float factor) {
  if (!(factor >= kMinContentScale && factor <= kMaxContentScale)) return false;  // NaN included
  if (factor == view.contentScale) return true;
  // The zoom stays: the width at a content scale of 1, times the new factor.
  const double zoomWidth = static_cast<double>(view.width) / static_cast<double>(view.contentScale);
  // Set before the calls below, which both read it for their size range. From 1080 pixels at scale
  // 1, a factor of 1.5 gives the range 972..2430 and a size of 1620 x 1140.
  view.contentScale = factor;
  int width = static_cast<int>(std::lround(zoomWidth * static_cast<double>(factor)));
  int height = 0;
  constrainEditorSize(view, width, height);
  resizeEditorView(view, width, height);
  // Asks for the clamped size the view already has; a refusal does not undo it.
  if (view.host) view.host->requestResize(view.width, view.height);
  return true;
}

// Dividing by the content scale leaves only the user's zoom: 1620 pixels at a scale of 1.5 are 100
// percent.
int editorZoomPercent(const EditorView& view) {
  return static_cast<int>(
      std::lround(static_cast<double>(view.width) * 100.0 / (kDesignWidth * static_cast<double>(view.contentScale))));
}

bool onEditorKey(EditorView& view, char32_t key, bool ctrl, bool shift) {
  if (!ctrl) return false;
  const bool z = key == U'z' || key == U'Z' || key == 0x1A;
  const bool y = key == U'y' || key == U'Y' || key == 0x19;
  if (!z && !y) return false;
  // True means undo. Ctrl+Y makes z false, so it redoes with or without Shift. The key counts as
  // used whatever comes of the call.
  undoOrRedo(view, z && !shift);
  return true;
}

void onEditorTimer(EditorView& view) {
  // The session ticks first, so the repaint request comes after whatever the tick changed.
  tickSession(*view.session);
  requestRepaint(view);
}

}  // namespace quor
