// The instrument session: the one path through which the editor changes the
// instrument, the undo history of those changes, and the one notifier that
// tells the host about them. The session knows no plug-in format: a face
// (the VST 3 shell) implements SessionNotifier over its host's handlers and
// forwards the host's own changes here.
//
// How the faces use it:
//   initSession(session, engine, notifier)   when the instance is made
//   editor: a knob press      -> applyEdit {kBeginGesture, label, hostParam}
//           each drag move    -> applyEdit {kChange, params: {id, v, kPerform}}
//           the release       -> applyEdit {kEndGesture}       (one entry)
//           a button, a step  -> applyEdit {kChange, label, params, cells}
//           LOAD, a drop      -> applyEdit {kLoadSample, pad, path}
//           Shift+drop        -> applyEdit {kLoadLayers, pad, paths, pathCount}
//           Shift+LOAD        -> applyEdit {kAddLayer, pad, path}
//           a layer removed   -> applyEdit {kRemoveLayer, pad, layer}
//           LOAD KIT          -> applyEdit {kLoadKit, path}
//           Ctrl+Z, Ctrl+Y    -> applyEdit {kUndo} / {kRedo}, status text out
//   host:   setParamNormalized -> setParamFromHost(session, id, value)
//           setState succeeded -> hostStateRestored(session)
//   destroySession(session)   before the engine is destroyed
//
// Every edit writes the engine under its thread rules (parameter words
// relaxed; a step's lock values before its mask, the mask with release;
// samples through the slot hand-off) and tells the notifier what the host
// must hear: a parameter change as begin, perform, end (or perform alone
// inside a gesture the edit opened), a changed pattern or sample as "dirty",
// a whole new state as a restart.
//
// The history. Each edit with a label is one entry, or joins the entry of
// the gesture it belongs to: a knob drag from press to release is one
// entry, wheel turns on one target less than kWheelBurstMs apart with no
// other edit between them are one entry (mergeKey), everything else one
// entry per edit. An entry holds, for every parameter word, step cell and
// pad sample it touched, the value before its first write and the value
// after its last. Samples are held by reference (their refCount), never
// copied. Undo writes the befores back, redo the afters, both through the
// same apply path (complete host gestures per parameter, the project marked
// dirty; a kit load's entry as one restart and a reset of the voices, as the
// kit load itself). PANIC and auditions are edits but no entries. Bounds: at most kHistoryEntries entries and at most
// kHistorySampleBytes of frame data in samples that only the history keeps
// alive; the oldest entries go first.
//
// What the host's own changes do to the history, so that an undo never
// writes back a value the user did not make:
//   - setState (a project or preset restored) and a new initialize (the
//     default kit): the history is cleared.
//   - setParamNormalized with a new value: every entry forgets that
//     parameter (entries left empty go); the echo of a value the parameter
//     already holds changes nothing.
//   - automation on the audio thread, which the session does not see: an
//     undo writes a parameter back only while it still holds the value the
//     entry left it at, and a redo only while it holds the value the entry
//     found; a parameter the host has moved since keeps the host's value.
//
// Threads: every function here is [ui-thread]. History entries are
// allocated and freed on the UI thread only; the audio thread never sees
// the history (it reads the engine's words and slots as before).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "platform/files.h"
#include "sequencer/pattern_edit.h"

namespace quor {

inline constexpr std::size_t kHistoryEntries = 256;
inline constexpr std::uint64_t kHistorySampleBytes = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kWheelBurstMs = 500;
inline constexpr int kEditLabelBytes = 64;
inline constexpr int kSessionStatusBytes = 192;
inline constexpr ParamId kNoParam = 0xFFFFFFFFu;

// What the host hears of edits: the VST 3 shell maps these onto
// IComponentHandler and IComponentHandler2. [ui-thread], called from inside
// applyEdit only.
class SessionNotifier {
 public:
  virtual void beginEdit(ParamId id) = 0;
  virtual void performEdit(ParamId id, float normalized) = 0;
  virtual void endEdit(ParamId id) = 0;
  // Every parameter value may have changed (a kit was loaded).
  virtual void restartParameters() = 0;
  // The project changed in a way no parameter reports (steps, samples).
  virtual void markDirty() = 0;

 protected:
  ~SessionNotifier() = default;
};

// How the host hears of one parameter change.
enum class HostCall : std::uint8_t {
  kGesture,  // begin, perform, end
  kPerform,  // perform alone, inside the gesture a kBeginGesture opened
  kSilent,   // not at all: the editor's own seed ("Kit edit revision")
};

struct ParamEdit {
  ParamId id;
  float value;  // normalized; clamped to [0, 1]; NaN is ignored
  HostCall host = HostCall::kGesture;
};

// A whole step written at once: the editor reads the cell (copyStepCell),
// changes its own copy and hands it in.
struct CellChange {
  int pad;   // 0..15
  int step;  // 0..63
  StepClipboard cell;
};

enum class EditOp : std::uint8_t {
  kChange,        // the params and cells below
  kBeginGesture,  // opens the entry of a drag; hostParam gets beginEdit
  kEndGesture,    // closes it: endEdit of hostParam, the project marked dirty
  kLoadSample,    // path into pad
  kLoadLayers,    // paths (pathCount, 1..8) into pad as its layers, ranges split evenly in the order given
  kAddLayer,      // path added to pad as a further layer (ranges split evenly anew)
  kRemoveLayer,   // layer `layer` of pad taken out
  kLoadKit,       // path: a whole state, parameters, pattern and samples
  kDemoPattern,   // every pattern replaced by the demo groove
  kPanic,         // voices and tails cleared, the internal sequencer off
  kAudition,      // pad sounds once; changes nothing
  kUndo,
  kRedo,
};

struct Edit {
  EditOp op = EditOp::kChange;
  // The history entry's name ("Pad 03 Pitch", "CHAOS pad 5"); null: the
  // edit is not an entry (PANIC, an audition).
  const char* label = nullptr;
  const ParamEdit* params = nullptr;
  int paramCount = 0;
  const CellChange* cells = nullptr;
  int cellCount = 0;
  bool dirty = false;  // tell the host the project changed (steps, samples)
  std::uint32_t mergeKey = 0;  // nonzero: a wheel burst on one target
  ParamId hostParam = kNoParam;  // kBeginGesture / kEndGesture
  int pad = 0;                   // kLoadSample, kAudition
  const PathChar* path = nullptr;  // kLoadSample, kLoadKit, kAddLayer
  const PathChar* const* paths = nullptr;  // kLoadLayers
  int pathCount = 0;                       // kLoadLayers
  int layer = 0;                           // kRemoveLayer
};

struct History;

struct Session {
  Engine* engine = nullptr;
  SessionNotifier* notifier = nullptr;  // null: nobody listens
  History* history = nullptr;
  // [test hook] The clock of wheel bursts in milliseconds; null: the
  // steady clock.
  std::uint64_t (*clockMs)() = nullptr;
  // [test hook] The bounds; the defaults above otherwise.
  std::size_t entryLimit = kHistoryEntries;
  std::uint64_t sampleByteLimit = kHistorySampleBytes;
};

// [ui-thread] Binds the session to its engine and notifier and makes the
// empty history; false when memory runs out (the session stays unbound).
bool initSession(Session& session, Engine& engine, SessionNotifier* notifier);
// [ui-thread] Drops the history (its sample references go back) before the
// engine is destroyed. Harmless on an unbound session.
void destroySession(Session& session);

// [ui-thread] The one apply path. True when the edit did what it asked
// (undo and redo: when there was an entry to apply); `status`, when given,
// receives the status line of edits that have one (sample and kit loads,
// undo, redo; at most kSessionStatusBytes with the zero), else is left as
// it was. A refused edit (a file that does not load) changes nothing.
bool applyEdit(Session& session, const Edit& edit, char* status = nullptr);

// [ui-thread] The host set a parameter (setParamNormalized): stores it and
// takes it out of the history (see above).
void setParamFromHost(Session& session, ParamId id, float normalized);
// [ui-thread] The host restored a whole state: the history is cleared.
void hostStateRestored(Session& session);

// [ui-thread] Writes the whole kit to a file through a temporary file
// beside it (an earlier kit of that name survives a failed save); the
// status line of the outcome into `status`. Not an edit: nothing changes.
bool saveKitFile(Session& session, const PathChar* path, char* status);

// [ui-thread] The display tick: counts the pad flashes down and frees
// retired samples nobody plays.
void tickSession(Session& session);

// [ui-thread] Between these two no retired sample is freed, so a painter
// may read the names and frames of the samples in the slots even if a slot
// changes meanwhile (they raise and lower the engine's reader count).
void beginSampleRead(Session& session);
void endSampleRead(Session& session);

// [ui-thread] What undo and redo would apply next: the label, or null.
const char* nextUndoLabel(const Session& session);
const char* nextRedoLabel(const Session& session);
// [ui-thread] Entries to undo and to redo.
std::size_t undoCount(const Session& session);
std::size_t redoCount(const Session& session);
// [ui-thread] Frame bytes of the samples that only the history holds.
std::uint64_t historyOnlySampleBytes(const Session& session);

}  // namespace quor
