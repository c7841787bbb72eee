// The knob and waveform widgets and the button face. A knob shows either
// its parameter or, while step locks are edited, the selected step's lock
// value, drawn in amber where a lock is in force. [ui-thread]
#pragma once
#include "editor/editor_view.h"

namespace quor {

// Knob 0..23: pad setting k of the selected pad; 24..35: master setting
// k - 24.
ParamId knobParamId(const EditorView& view, int knob);
// True for a pad knob in STEP LOCKS mode whose bit is set in the selected
// step's lock mask.
bool knobLocked(const EditorView& view, int knob);
// The normalized value the knob shows and edits: the lock value where
// locked, else the parameter.
float knobValue(const EditorView& view, int knob);

// Draws knob k with its top-left corner at (x, y), `w` units wide (87 or
// 80) and 71 high.
void drawKnob(const EditorView& view, Canvas& canvas, int knob, int x, int y, int w);
// Draws the overview of the selected pad's sample; the caller holds the
// engine's audioInUse raised, so the sample stays allocated.
void drawWaveform(const EditorView& view, Canvas& canvas);

// A button face: filled, framed and labelled; active buttons in the accent
// colour, or in the lock colour when `accent` is set.
void drawButton(Canvas& canvas, Rect r, const char* label, bool active, bool accent);

}  // namespace quor
