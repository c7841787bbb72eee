#include "editor/commands.h"

#include <cmath>
#include <cstring>

#include "editor/platform.h"
#include "editor/widgets.h"
#include "kit/sample_loading.h"
#include "kit/state_stream.h"
#include "shell/file_stream.h"

namespace quor {

namespace {

constexpr const char* kKitOpenFailed = "Could not open the kit file. Choose a writable folder.";
constexpr const char* kKitWriteFailed = "The kit could not be fully written. Check available disk space.";
constexpr const char* kKitSaved = "Kit saved, including all samples, settings, patterns and locks.";
constexpr const char* kKitInvalid = "Invalid or incomplete kit. Your current kit has not been replaced.";
constexpr const char* kKitRestored = "Kit restored, including embedded audio.";

constexpr FileFilter kSampleFilters[] = {
    {"Audio samples (*.wav;*.aif;*.aiff;*.aifc)", "*.wav;*.aif;*.aiff;*.aifc"},
    {"All files", "*.*"},
};
constexpr FileFilter kKitFilters[] = {{"Quor Sampler kits (*.quorkit)", "*.quorkit"}};
constexpr std::uint32_t kOpenFlags = kDialogExplorer | kDialogFileMustExist | kDialogNoChangeDir;
constexpr std::uint32_t kSaveFlags = kDialogExplorer | kDialogPathMustExist | kDialogNoChangeDir | kDialogOverwritePrompt;
static_assert(kOpenFlags == 0x81008 && kSaveFlags == 0x8080A);

constexpr FileDialogRequest kSampleDialog{FileDialogKind::kOpen, "Load a sample into the selected pad", kSampleFilters,
                                          2, "wav", kOpenFlags};
constexpr FileDialogRequest kKitOpenDialog{FileDialogKind::kOpen, "Load Quor kit", kKitFilters, 1, "quorkit",
                                           kOpenFlags};
constexpr FileDialogRequest kKitSaveDialog{FileDialogKind::kSave, "Save self-contained Quor kit", kKitFilters, 1,
                                           "quorkit", kSaveFlags};

// Writes the whole kit through a temporary file beside the target; the
// returned text is the status line.
const char* saveKit(Engine& engine, const PathString& target) {
  PathString temporary;
  const FileHandle file = createFileBeside(target.c_str(), temporary);
  if (file == kNullFile) return kKitOpenFailed;
  bool complete;
  {
    // A local stream with count 1 that is never released; the file is
    // closed here, after the stream is done with it.
    FileStream stream(file);
    complete = writeState(engine, &stream);
  }
  complete = complete && flushFile(file);
  closeFile(file);
  if (!complete) {
    removeFile(temporary.c_str());
    return kKitWriteFailed;
  }
  if (!replaceFile(temporary.c_str(), target.c_str())) {
    // The target itself refused the new file (a folder, a locked file): the
    // same failure as being unable to open it for writing.
    removeFile(temporary.c_str());
    return kKitOpenFailed;
  }
  return kKitSaved;
}

}  // namespace

void requestRepaint(EditorView& view) {
  EditorPlatform* platform = editorPlatform();
  if (view.window && platform) platform->invalidate(view.window);
}

void setStatusText(EditorView& view, const char* text) {
  if (text) {
    copyUtf8Prefix(text, std::strlen(text), view.statusText, kStatusTextSize);
  } else {
    view.statusText[0] = '\0';
  }
  requestRepaint(view);
}

void setKnobValue(EditorView& view, int knob, float value, bool gesture) {
  if (knob < 0 || knob >= kNumKnobs || std::isnan(value)) return;
  const float v = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  if (knob < kNumLockableParams && view.editMode == kEditStepLocks) {
    StepCell& cell = view.engine->pattern.cells[view.selectedPad][view.selectedStep];
    setStepLock(cell, knob, v);
    setStepOn(cell, true);
    // A locked step only plays when its pad's sequence runs.
    editParam(*view.instance, padParamId(view.selectedPad, kPadSequenceEnabled), 1.0f, true);
    markEdited(*view.instance);
  } else {
    editParam(*view.instance, knobParamId(view, knob), v, gesture);
  }
  requestRepaint(view);
}

void loadSampleIntoPad(EditorView& view, int pad, const char* pathUtf8) {
  const PathString path = platformPathFromUtf8(pathUtf8 ? pathUtf8 : "");
  char status[kStatusTextBytes];
  static_assert(kStatusTextBytes == kStatusTextSize);
  const bool loaded = loadSampleFile(*view.engine, pad, path.c_str(), status);
  if (loaded) markEdited(*view.instance);
  setStatusText(view, status);
}

void chooseFile(EditorView& view, FileKind kind, bool save) {
  EditorPlatform* platform = editorPlatform();
  if (!platform) return;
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
  Engine& engine = *view.engine;
  const PathString path = platformPathFromUtf8(pathUtf8 ? pathUtf8 : "");
  if (save) {
    setStatusText(view, saveKit(engine, path));
    return;
  }
  const FileHandle file = openFileForReading(path.c_str());
  if (file == kNullFile) {
    setStatusText(view, kKitOpenFailed);
    return;
  }
  bool loaded;
  {
    FileStream stream(file);
    loaded = readState(engine, &stream);
  }
  closeFile(file);
  if (!loaded) {
    setStatusText(view, kKitInvalid);
    return;
  }
  markEdited(*view.instance);
  if (view.instance->componentHandler) view.instance->componentHandler->restartComponent(vst3::kParamValuesChanged);
  setStatusText(view, kKitRestored);
}

}  // namespace quor
