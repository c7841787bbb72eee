/*
 * Carries out what pointer, keys and buttons ask for by filling in an Edit and handing it to the
 * session. Changes to the instrument pass through applyViewEdit, which also shows the session's
 * status text; saving a kit changes nothing in the instrument and calls saveKitFile directly. An
 * Edit only borrows its label, cells, parameters and paths from the caller's locals, so these must
 * last until applyViewEdit returns. File dialogs answer through a callback, which then runs the
 * matching load or save.
 */
#include "editor/commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/platform.h"
#include "editor/pointer.h"
#include "editor/widgets.h"

namespace quor {

namespace {

constexpr FileFilter kSampleFilters[] = {
    {"Audio samples (*.wav;*.aif;*.aiff;*.aifc;*.flac)", "*.wav;*.aif;*.aiff;*.aifc;*.flac"},
    {"All files", "*.*"},
};
constexpr FileFilter kKitFilters[] = {{"Quor Sampler kits (*.quorkit)", "*.quorkit"}};
// The no-change-dir flag keeps the dialog from moving the current directory, which belongs to the
// whole host process.
constexpr std::uint32_t kOpenFlags = kDialogExplorer | kDialogFileMustExist | kDialogNoChangeDir;
// The file itself need not exist yet, only its folder; an existing file brings up the overwrite
// question.
constexpr std::uint32_t kSaveFlags = kDialogExplorer | kDialogPathMustExist | kDialogNoChangeDir | kDialogOverwritePrompt;
// Pins the sums to the bits the Windows file dialogs use: 0x80000, 0x1000 and 0x8 make 0x81008.
static_assert(kOpenFlags == 0x81008 && kSaveFlags == 0x8080A);

// The number after the filter array is its entry count and must change along with it.
constexpr FileDialogRequest kSampleDialog{FileDialogKind::kOpen, "Load a sample into the selected pad", kSampleFilters,
                                          2, "wav", kOpenFlags};
constexpr FileDialogRequest kKitOpenDialog{FileDialogKind::kOpen, "Load Quor kit", kKitFilters, 1, "quorkit",
                                           kOpenFlags};
constexpr FileDialogRequest kKitSaveDialog{FileDialogKind::kSave, "Save self-contained Quor kit", kKitFilters, 1,
                                           "quorkit", kSaveFlags};

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// An edit of the pad with one file, labelled "<what> pad NN".
void applyPadFileEdit(EditorView& view, EditOp op, const char* what, int pad, const char* pathUtf8) {
  // A null path becomes an empty one. The converted string is held in a local because the edit
  // only keeps a pointer to it.
  const PathString path = platformPathFromUtf8(pathUtf8 ? pathUtf8 : "");
  char label[kEditLabelBytes];
  std::snprintf(label, sizeof label, "%s pad %d", what, pad + 1);
  Edit edit;
  edit.op = op;
  edit.label = label;
  edit.pad = pad;
  edit.path = path.c_str();
  applyViewEdit(view, edit);
}

}  // namespace

// A hidden window skips the recording altogether. Nothing is lost by that, since updateDamage
// compares with what was last painted and finds the change at the next request.
void requestRepaint(EditorView& view) {
  EditorPlatform* platform = editorPlatform();
  if (!view.window || !platform || !platform->windowVisible(view.window)) return;
  if (updateDamage(view)) platform->invalidate(view.window);
}

void setStatusText(EditorView& view, const char* text) {
  if (text) {
    copyUtf8Prefix(text, std::strlen(text), view.statusText, kStatusTextSize);
  } else {
    view.statusText[0] = '\0';
  }
  // Must come after the text is in place, because updateDamage records the view as it stands at
  // that moment.
  requestRepaint(view);
}

// The status starts empty, so an edit that reports nothing leaves the line as it was. The repaint
// here comes only with a status text; callers that need one in any case ask for it themselves.
bool applyViewEdit(EditorView& view, const Edit& edit) {
  char status[kSessionStatusBytes];
  status[0] = '\0';
  static_assert(kSessionStatusBytes == kStatusTextSize);
  const bool done = applyEdit(*view.session, edit, status);
  if (status[0]) setStatusText(view, status);
  return done;
}

void knobEditLabel(const EditorView& view, int knob, char* text, int capacity) {
  char title[96];
  formatParamTitle(knobParamId(view, knob), title, sizeof title);
  // Knobs from kNumLockableParams on have no step locks, so they keep their plain title in either
  // mode.
  if (knob < kNumLockableParams && view.editMode == kEditStepLocks) {
    std::snprintf(text, static_cast<std::size_t>(capacity), "%s lock, step %d", title, view.selectedStep + 1);
  } else {
    std::snprintf(text, static_cast<std::size_t>(capacity), "%s", title);
  }
}

// Pad and step are used as indices without a check, so the caller must pass valid ones.
StepClipboard readCell(const EditorView& view, int pad, int step) {
  StepClipboard cell;
  copyStepCell(view.engine->pattern.cells[pad][step], cell);
  return cell;
}

void lockSetting(StepClipboard& cell, int k, float normalized) {
  // The range check also guards the shift below, which is undefined for a negative or too large
  // count.
  if (k < 0 || k >= kNumLockableParams) return;
  cell.lockValues[k] = clampUnit(normalized);
  cell.lockMask |= 1u << k;
}

void unlockSetting(StepClipboard& cell, int k) {
  // Only the mask bit goes; the stored value stays. With k = 3 a mask of 0x1A becomes 0x12.
  if (k >= 0 && k < kNumLockableParams) cell.lockMask &= ~(1u << k);
}

void editCell(EditorView& view, int pad, int step, const StepClipboard& cell, const char* label, bool armPad) {
  const CellChange change{pad, step, cell};
  const ParamEdit arm{padParamId(pad, kPadSequenceEnabled), 1.0f, HostCall::kGesture};
  Edit edit;
  edit.label = label;
  edit.cells = &change;
  edit.cellCount = 1;
  edit.params = &arm;
  // The arming parameter is always built, but a count of 0 keeps it out of the edit.
  edit.paramCount = armPad ? 1 : 0;
  edit.dirty = true;
  applyViewEdit(view, edit);
}

// The value goes on as given, so the caller must pass a normalized one.
void editParamValue(EditorView& view, ParamId id, float value) {
  char label[kEditLabelBytes];
  formatParamTitle(id, label, sizeof label);
  const ParamEdit change{id, value, HostCall::kGesture};
  Edit edit;
  edit.label = label;
  edit.params = &change;
  edit.paramCount = 1;
  applyViewEdit(view, edit);
}

void setKnobValue(EditorView& view, int knob, float value, bool gesture, std::uint32_t mergeKey) {
  // NaN has to be stopped here, because clampUnit would let it through into the pattern or the
  // parameter.
  if (knob < 0 || knob >= kNumKnobs || std::isnan(value)) return;
  const float v = clampUnit(value);
  char label[kEditLabelBytes];
  knobEditLabel(view, knob, label, sizeof label);
  Edit edit;
  edit.label = label;
  edit.mergeKey = mergeKey;
  if (knob < kNumLockableParams && view.editMode == kEditStepLocks) {
    StepClipboard cell = readCell(view, view.selectedPad, view.selectedStep);
    lockSetting(cell, knob, v);
    // A lock on a step that is off would not be heard, so turning a knob also turns the step on.
    cell.on = 1;
    const CellChange change{view.selectedPad, view.selectedStep, cell};
    // A locked step only plays when its pad's sequence runs.
    const ParamEdit arm{padParamId(view.selectedPad, kPadSequenceEnabled), 1.0f, HostCall::kGesture};
    edit.cells = &change;
    edit.cellCount = 1;
    edit.params = &arm;
    edit.paramCount = 1;
    edit.dirty = true;
    applyViewEdit(view, edit);
  } else {
    // During a drag the host gesture is already open, so kPerform only adds a value to it;
    // kGesture makes a complete one.
    const ParamEdit change{knobParamId(view, knob), v, gesture ? HostCall::kGesture : HostCall::kPerform};
    edit.params = &change;
    edit.paramCount = 1;
    applyViewEdit(view, edit);
  }
  // Needed because applyViewEdit repaints only when the session returns a status text.
  requestRepaint(view);
}

void undoOrRedo(EditorView& view, bool undo) {
  // The drag must be over before the history moves, or its next value would overwrite what undo
  // just restored.
  endKnobDrag(view);
  Edit edit;
  edit.op = undo ? EditOp::kUndo : EditOp::kRedo;
  applyViewEdit(view, edit);
  requestRepaint(view);
}

void loadSampleIntoPad(EditorView& view, int pad, const char* pathUtf8) {
  applyPadFileEdit(view, EditOp::kLoadSample, "Sample into", pad, pathUtf8);
}

void loadLayersIntoPad(EditorView& view, int pad, const char* const* pathsUtf8, int count) {
  // Files beyond kMaxLayers are dropped from the end of the list.
  if (count > kMaxLayers) count = kMaxLayers;
  if (count < 1 || !pathsUtf8) return;
  // The strings own the text and the pointers refer into them. A fixed array never moves its
  // elements, so earlier pointers stay valid as later paths are filled in.
  PathString paths[kMaxLayers];
  const PathChar* pointers[kMaxLayers];
  for (int i = 0; i < count; ++i) {
    // A null entry becomes an empty path and keeps its place, so the count and the order stay as
    // given.
    paths[i] = platformPathFromUtf8(pathsUtf8[i] ? pathsUtf8[i] : "");
    pointers[i] = paths[i].c_str();
  }
  char label[kEditLabelBytes];
  std::snprintf(label, sizeof label, "Layers into pad %d", pad + 1);
  Edit edit;
  edit.op = EditOp::kLoadLayers;
  edit.label = label;
  edit.pad = pad;
  edit.paths = pointers;
  edit.pathCount = count;
  applyViewEdit(view, edit);
}

void addLayerToPad(EditorView& view, int pad, const char* pathUtf8) {
  applyPadFileEdit(view, EditOp::kAddLayer, "Layer added to", pad, pathUtf8);
}

void removePadLayer(EditorView& view, int pad, int layer) {
  char label[kEditLabelBytes];
  std::snprintf(label, sizeof label, "Layer %d removed from pad %d", layer + 1, pad + 1);
  Edit edit;
  edit.op = EditOp::kRemoveLayer;
  edit.label = label;
  edit.pad = pad;
  edit.layer = layer;
  applyViewEdit(view, edit);
}

void chooseLayerFile(EditorView& view) {
  EditorPlatform* platform = editorPlatform();
  if (!platform) return;
  // Taken now and captured by value, since the selection may change before the dialog answers.
  const int pad = view.selectedPad;
  platform->showFileDialog(view.window, kSampleDialog, [pad](EditorView& v, const FileDialogAnswer& answer) {
    if (answer.chosen) addLayerToPad(v, pad, answer.pathUtf8.c_str());
  });
}

void chooseFile(EditorView& view, FileKind kind, bool save) {
  EditorPlatform* platform = editorPlatform();
  if (!platform) return;
  // For a sample, save is ignored. The requests are constants at namespace scope, so the reference
  // stays valid however late the answer comes.
  const FileDialogRequest& request = kind == FileKind::kSample ? kSampleDialog : (save ? kKitSaveDialog : kKitOpenDialog);
  // The answer may come long after this press (X11): what it is for is
  // bound now, as values, so a resize or anything else meanwhile cannot
  // send it elsewhere.
  if (kind == FileKind::kSample) {
    const int pad = view.selectedPad;
    platform->showFileDialog(view.window, request, [pad](EditorView& v, const FileDialogAnswer& answer) {
      if (answer.chosen) loadSampleIntoPad(v, pad, answer.pathUtf8.c_str());
    });
  } else {
    platform->showFileDialog(view.window, request, [save](EditorView& v, const FileDialogAnswer& answer) {
      if (answer.chosen) runKitFile(v, answer.pathUtf8.c_str(), save);
    });
  }
}

void runKitFile(EditorView& view, const char* pathUtf8, bool save) {
  const PathString path = platformPathFromUtf8(pathUtf8 ? pathUtf8 : "");
  // Saving makes no history entry; loading goes through an edit labelled "Load kit".
  if (save) {
    char status[kSessionStatusBytes];
    saveKitFile(*view.session, path.c_str(), status);
    setStatusText(view, status);
    return;
  }
  Edit edit;
  edit.op = EditOp::kLoadKit;
  edit.label = "Load kit";
  edit.path = path.c_str();
  applyViewEdit(view, edit);
}

}  // namespace quor
