// The editor operations that pointer handling and the command buttons call
// to change the instrument: the status line, knob edits (a parameter or a
// step lock), the file dialogs and kit files. All [ui-thread].
#pragma once
#include "editor/editor_view.h"

namespace quor {

// Asks the OS window, when there is one, for a repaint of the whole view.
void requestRepaint(EditorView& view);

// Copies at most 191 bytes of the text (never half a UTF-8 character) into
// the status line and repaints; null empties the line.
void setStatusText(EditorView& view, const char* text);

// Applies a normalized value (clamped to [0, 1]) to knob 0..35: a step lock
// of the selected step for a pad knob in STEP LOCKS mode, else a parameter
// edit, with a complete host gesture when `gesture` is set.
void setKnobValue(EditorView& view, int knob, float value, bool gesture);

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

}  // namespace quor
