#include "editor/pointer.h"

#include "editor/commands.h"

namespace quor {

DesignPoint toDesignSpace(const EditorView& view, int px, int py) {
  return DesignPoint{static_cast<int>(static_cast<double>(px) * kDesignWidth / view.width),
                     static_cast<int>(static_cast<double>(py) * kDesignHeight / view.height)};
}

int hitTestKnob(int, int) { return -1; }
int hitTestPad(int, int) { return -1; }
int hitTestStep(int, int) { return -1; }
void handleClick(EditorView&, int, int, bool, bool, bool) {}
void endKnobDrag(EditorView& view) { view.dragKnob = -1; }

void onPointerPress(EditorView&, int, int, PointerPress, bool) {}
void onPointerMove(EditorView&, int, int, bool) {}
void onPointerRelease(EditorView&, int, int) {}
void onCaptureLost(EditorView&) {}
bool onPointerWheel(EditorView&, int, int, int) { return false; }
void onFileDrop(EditorView&, int, int, const char* const*, int) {}
void paintView(EditorView&, Canvas&) {}
void requestRepaint(EditorView&) {}

}  // namespace quor
