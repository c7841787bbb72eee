// The 23 command buttons: which one is under a point and what a press does.
// [ui-thread]
#pragma once
#include "editor/editor_view.h"
#include "editor/layout.h"

namespace quor {

// The button whose rectangle holds the point (design units), or null.
const ButtonLayout* hitTestButton(int x, int y);

// Runs a button's action. `right` matters only to the four chance and
// ratchet cycles; `shift` only to CHAOS (all pads).
void pressButton(EditorView& view, ButtonId id, bool right, bool shift);

// The help box's text, one line per entry, lines joined by '\n'.
extern const char* const kHelpText;

}  // namespace quor
