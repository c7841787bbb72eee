// The editor operations that pointer handling, keys and the command buttons
// call to change the instrument: the status line, knob edits (a parameter
// or a step lock), step edits, undo and redo, the file dialogs and kit
// files. Every change goes to the session as one edit. All [ui-thread].
#pragma once
#include <cstdint>

#include "editor/editor_view.h"

namespace quor {

// Asks the OS window, when there is one and it is visible, for a repaint of
// the tiles that changed since they were painted (none: no request).
void requestRepaint(EditorView& view);

// Copies at most 191 bytes of the text (never half a UTF-8 character) into
// the status line and repaints; null empties the line.
void setStatusText(EditorView& view, const char* text);

// Hands one edit to the session; true when it did what it asked. A status
// text the session gives goes to the status line.
bool applyViewEdit(EditorView& view, const Edit& edit);

// The history name of knob 0..35 as the view edits it now: the parameter's
// title ("Pad 03 Pitch"), or the lock of the selected step.
void knobEditLabel(const EditorView& view, int knob, char* text, int capacity);

// Applies a normalized value (clamped to [0, 1]) to knob 0..35: a step lock
// of the selected step for a pad knob in STEP LOCKS mode, else a parameter
// edit, with a complete host gesture when `gesture` is set (else inside the
// drag's gesture). A nonzero `mergeKey` joins a wheel burst.
void setKnobValue(EditorView& view, int knob, float value, bool gesture, std::uint32_t mergeKey = 0);

// The cell's words as they are now.
StepClipboard readCell(const EditorView& view, int pad, int step);
// Writes one step as one history entry; the host hears that the project
// changed, and with `armPad` the pad's "Sequence enabled" goes on as well
// (a step only plays when its pad's sequence runs).
void editCell(EditorView& view, int pad, int step, const StepClipboard& cell, const char* label, bool armPad);
// Sets one parameter as one history entry with a complete host gesture.
void editParamValue(EditorView& view, ParamId id, float value);

// Plain-record step changes, as the pattern-edit operations make them.
void lockSetting(StepClipboard& cell, int k, float normalized);
void unlockSetting(StepClipboard& cell, int k);

// Ctrl+Z and its redo: ends a drag first, then reports on the status line.
void undoOrRedo(EditorView& view, bool undo);

enum class FileKind { kSample, kKit };

// Shows the sample or kit dialog; once it answers, loads the chosen sample
// into the pad that was selected when it was asked for, or loads or saves
// the chosen kit. A cancelled dialog changes nothing, the status line
// included.
void chooseFile(EditorView& view, FileKind kind, bool save);

// Saves or loads a kit file (UTF-8 path) and reports the outcome on the
// status line. A save goes to a temporary file in the target's folder that
// replaces the target only once it is completely written, so a failed save
// leaves an earlier kit of that name as it was.
void runKitFile(EditorView& view, const char* pathUtf8, bool save);

// Loads one sample file (UTF-8 path) into a pad and reports on the status
// line; after a successful load the host hears of the change.
void loadSampleIntoPad(EditorView& view, int pad, const char* pathUtf8);

// Shift+LOAD: shows the sample dialog and adds the chosen file as a further
// layer of the pad selected when it was asked for.
void chooseLayerFile(EditorView& view);
// The pad's layers become these files (UTF-8 paths, at most 8 used), in
// the order given, as one history entry.
void loadLayersIntoPad(EditorView& view, int pad, const char* const* pathsUtf8, int count);
// Adds one file as a further layer of the pad, as one history entry.
void addLayerToPad(EditorView& view, int pad, const char* pathUtf8);
// Takes layer `layer` out of the pad, as one history entry.
void removePadLayer(EditorView& view, int pad, int layer);

}  // namespace quor
