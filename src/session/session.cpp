// The session's apply path and its undo history.
#include "session/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "engine/sample_slots.h"
#include "kit/demo_pattern.h"
#include "kit/sample_loading.h"
#include "session/kit_files.h"

namespace quor {

namespace {

constexpr const char* kKitOpenFailed = "Could not open the kit file. Choose a writable folder.";
constexpr const char* kKitWriteFailed = "The kit could not be fully written. Check available disk space.";
constexpr const char* kKitSaved = "Kit saved, including all samples, settings, patterns and locks.";
constexpr const char* kKitInvalid = "Invalid or incomplete kit. Your current kit has not been replaced.";
constexpr const char* kKitRestored = "Kit restored, including embedded audio.";
static_assert(kSessionStatusBytes == kStatusTextBytes);

// Compares bits rather than values, so a NaN equals itself and 0.0 differs from -0.0. Undo relies
// on this to tell whether a word still holds exactly what an entry left there.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameCell(const StepClipboard& a, const StepClipboard& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

constexpr PathChar kEmptyPath[] = {0};

void takeRef(Sample* sample) {
  if (sample) sample->refCount.fetch_add(1);
}
// The history's reference goes back; a retired sample left without any is
// freed by the next reclaim.
void dropRef(Sample* sample) {
  if (sample) sample->refCount.fetch_sub(1);
}

}  // namespace

struct ParamRecord {
  ParamId id;
  float before;
  float after;
  bool silent;  // the host never hears of this parameter's changes
};

struct CellRecord {
  int pad;
  int step;
  StepClipboard before;
  StepClipboard after;
};

// Each side holds one counted reference (null: an empty slot).
struct SampleRecord {
  int pad;
  Sample* before;
  Sample* after;
};

// One gesture. Move-only: the sample references belong to one entry, and an
// entry that is moved over (a deque or vector closing a gap) gives its own
// back first.
struct Entry {
  Entry() = default;
  Entry(Entry&& other) noexcept { take(other); }
  Entry& operator=(Entry&& other) noexcept {
    if (this != &other) {
      dropSamples();
      take(other);
    }
    return *this;
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() { dropSamples(); }

  void dropSamples() {
    for (const SampleRecord& s : samples) {
      dropRef(s.before);
      dropRef(s.after);
    }
    samples.clear();
  }
  // Moves the contents without touching any count: the references change owner along with the
  // records. The receiver must have dropped its own samples first, as the assignment does, or
  // their counts would never go down.
  void take(Entry& other) {
    std::memcpy(label, other.label, sizeof label);
    params = std::move(other.params);
    cells = std::move(other.cells);
    samples = std::move(other.samples);
    // The standard leaves a moved-from vector's contents unspecified; were records left in it, the
    // other entry's destructor would give back references that now belong here.
    other.samples.clear();
    wholeState = other.wholeState;
  }

  char label[kEditLabelBytes] = {};
  std::vector<ParamRecord> params;
  std::vector<CellRecord> cells;
  std::vector<SampleRecord> samples;
  bool wholeState = false;  // a kit: restart and reset instead of per-parameter gestures

  bool empty() const { return params.empty() && cells.empty() && samples.empty(); }
};

// The timeline around the present: the back of done is the latest change, the back of undone the
// next to reapply. Undo and redo pass an entry from one back to the other, and a new entry clears
// undone.
struct History {
  std::deque<Entry> done;     // oldest first; undo takes the back
  std::vector<Entry> undone;  // redo takes the back
  Entry open;                 // the gesture in progress
  bool gestureOpen = false;
  ParamId gestureParam = kNoParam;
  std::uint32_t lastMergeKey = 0;  // the previous edit's key (0: none)
  std::uint64_t lastMergeMs = 0;
};

namespace {

// Everything an edit could touch, for the edits that rewrite wholesale.
struct Snapshot {
  float params[kNumParams];
  StepClipboard cells[kNumPads][kStepsPerPad];
  Sample* samples[kNumPads];  // one reference each
};

// Takes a counted reference to the sample in every pad, so the caller must pass the snapshot to
// releaseSnapshot on every way out. The references also stop a replaced sample from being freed,
// whose address a new sample could otherwise reuse and look unchanged in diffIntoEntry.
void takeSnapshot(Engine& engine, Snapshot& s) {
  for (int id = 0; id < kNumParams; ++id) s.params[id] = loadParam(engine, static_cast<ParamId>(id));
  for (int pad = 0; pad < kNumPads; ++pad) {
    for (int step = 0; step < kStepsPerPad; ++step) copyStepCell(engine.pattern.cells[pad][step], s.cells[pad][step]);
    s.samples[pad] = engine.sampleSlots[pad].load();
    takeRef(s.samples[pad]);
  }
}

void releaseSnapshot(Snapshot& s) {
  for (Sample*& sample : s.samples) {
    dropRef(sample);
    sample = nullptr;
  }
}

// The entry of what changed between the snapshot and the engine now; the
// snapshot's references move into the entry where a slot changed.
void diffIntoEntry(Engine& engine, Snapshot& s, Entry& entry, bool withSamples) {
  for (int id = 0; id < kNumParams; ++id) {
    const float now = loadParam(engine, static_cast<ParamId>(id));
    if (!sameBits(now, s.params[id])) {
      entry.params.push_back({static_cast<ParamId>(id), s.params[id], now, id == static_cast<int>(kParamKitEditRevision)});
    }
  }
  for (int pad = 0; pad < kNumPads; ++pad) {
    for (int step = 0; step < kStepsPerPad; ++step) {
      StepClipboard now;
      copyStepCell(engine.pattern.cells[pad][step], now);
      if (!sameCell(now, s.cells[pad][step])) entry.cells.push_back({pad, step, s.cells[pad][step], now});
    }
    if (!withSamples) continue;
    Sample* now = engine.sampleSlots[pad].load();
    if (now != s.samples[pad]) {
      // The slot's present sample gets a new reference for the after side, while the before side
      // takes over the snapshot's. Nulling the snapshot's pointer keeps releaseSnapshot from
      // giving the same reference back again.
      takeRef(now);
      entry.samples.push_back({pad, s.samples[pad], now});
      s.samples[pad] = nullptr;
    }
  }
}

std::uint64_t nowMs(const Session& session) {
  if (session.clockMs) return session.clockMs();
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setLabel(Entry& entry, const char* label) {
  copyUtf8Prefix(label ? label : "", label ? std::strlen(label) : 0, entry.label, kEditLabelBytes);
}

void writeStatus(char* status, const char* text) {
  if (status) copyUtf8Prefix(text, std::strlen(text), status, kSessionStatusBytes);
}

// Keeps the first before and replaces only the after. A drag from 0.2 to 0.3 and on to 0.5 thus
// leaves one record, 0.2 to 0.5, and undo returns to 0.2 in one step.
void recordParam(Entry& entry, ParamId id, float before, float after, bool silent) {
  for (ParamRecord& r : entry.params) {
    if (r.id == id) {
      r.after = after;
      return;
    }
  }
  entry.params.push_back({id, before, after, silent});
}

void recordCell(Entry& entry, int pad, int step, const StepClipboard& before, const StepClipboard& after) {
  for (CellRecord& r : entry.cells) {
    if (r.pad == pad && r.step == step) {
      r.after = after;
      return;
    }
  }
  entry.cells.push_back({pad, step, before, after});
}

// Takes out what ended where it started.
void pruneEntry(Entry& entry) {
  std::erase_if(entry.params, [](const ParamRecord& r) { return sameBits(r.before, r.after); });
  std::erase_if(entry.cells, [](const CellRecord& r) { return sameCell(r.before, r.after); });
  auto same = std::remove_if(entry.samples.begin(), entry.samples.end(), [](const SampleRecord& r) { return r.before == r.after; });
  for (auto it = same; it != entry.samples.end(); ++it) {
    dropRef(it->before);
    dropRef(it->after);
  }
  entry.samples.erase(same, entry.samples.end());
}

// Frees, once no block reads the slots, the samples the dropped entries
// were the last to hold.
void reclaim(Session& session) { reclaimRetiredSamples(*session.engine); }

// Every layer of a layered record counts (a layer that a slot's record
// shares is counted too: the bound errs on the safe side).
std::uint64_t sampleBytes(const Sample* s) { return layerFrameTotal(*s) * 2u * sizeof(float); }

// Counts a sample once however many records name it. If a pad held A and then loaded B and C, the
// records are A to B and B to C: sorting and unique reduce A, B, B, C to three, C is skipped
// because the slot holds it, and the result is the bytes of A and B.
std::uint64_t historyOnlyBytes(const Session& session) {
  const History& h = *session.history;
  std::vector<const Sample*> held;
  auto collect = [&held](const Entry& e) {
    for (const SampleRecord& r : e.samples) {
      if (r.before) held.push_back(r.before);
      if (r.after) held.push_back(r.after);
    }
  };
  for (const Entry& e : h.done) collect(e);
  for (const Entry& e : h.undone) collect(e);
  collect(h.open);
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  std::uint64_t bytes = 0;
  for (const Sample* s : held) {
    bool inSlot = false;
    for (const auto& slot : session.engine->sampleSlots) inSlot = inSlot || slot.load() == s;
    if (!inSlot) bytes += sampleBytes(s);
  }
  return bytes;
}

// The oldest entry first; once no entry is left to undo, the redo farthest away.
bool dropOldest(History& h) {
  if (!h.done.empty()) {
    h.done.pop_front();
    return true;
  }
  if (!h.undone.empty()) {
    h.undone.erase(h.undone.begin());
    return true;
  }
  return false;
}

void enforceBounds(Session& session) {
  History& h = *session.history;
  // The work is in the condition: an entry is dropped only while the count is over the limit, and
  // the loop ends when none is left. With the default of 256, the 257th entry pushes out the
  // first.
  while (h.done.size() + h.undone.size() > session.entryLimit && dropOldest(h)) {
  }
  // The total is worked out anew after each drop, because an entry may share its samples with
  // others and free nothing by itself. An entry that exceeds the limit alone is dropped too, even
  // the one just made, and cannot be undone then.
  while (historyOnlyBytes(session) > session.sampleByteLimit && dropOldest(h)) {
  }
  reclaim(session);
}

// A new entry: the redo branch ends here.
void pushEntry(Session& session, Entry&& entry) {
  // Pruned before the redo branch is cleared: a knob dragged out and back to its exact start makes
  // no entry and leaves redo as it was.
  pruneEntry(entry);
  if (entry.empty()) return;
  History& h = *session.history;
  h.undone.clear();
  h.done.push_back(std::move(entry));
  enforceBounds(session);
}

// One parameter word written and reported as asked.
void writeParam(Session& session, ParamId id, float value, HostCall host) {
  SessionNotifier* n = session.notifier;
  if (host == HostCall::kGesture && n) n->beginEdit(id);
  // Stored before performEdit, so a host that answers by setting the same value meets
  // setParamFromHost with the word already in place. That counts as an echo; in the other order it
  // would take the parameter out of the history.
  storeParam(*session.engine, id, value);
  if (host != HostCall::kSilent && n) n->performEdit(id, value);
  if (host == HostCall::kGesture && n) n->endEdit(id);
}

void markDirty(Session& session) {
  if (session.notifier) session.notifier->markDirty();
}

// Ends the gesture for the host and turns what it recorded into an entry. Without an open gesture
// it does nothing, so undoOrRedo and kBeginGesture can call it first in any case. The project is
// marked dirty even if the entry turns out empty.
void closeGesture(Session& session) {
  History& h = *session.history;
  if (!h.gestureOpen) return;
  h.gestureOpen = false;
  if (h.gestureParam != kNoParam && session.notifier) session.notifier->endEdit(h.gestureParam);
  h.gestureParam = kNoParam;
  markDirty(session);
  Entry entry = std::move(h.open);
  h.open = Entry();
  pushEntry(session, std::move(entry));
}

// The entry an edit records into: the open gesture's, the newest one when
// the edit continues its wheel burst, else `fresh`.
Entry* targetEntry(Session& session, const Edit& edit, Entry& fresh) {
  History& h = *session.history;
  if (h.gestureOpen) return &h.open;
  if (!edit.label) return nullptr;
  const std::uint64_t now = nowMs(session);
  const bool burst = edit.mergeKey != 0 && edit.mergeKey == h.lastMergeKey && now - h.lastMergeMs < kWheelBurstMs &&
                     h.undone.empty() && !h.done.empty();
  // Renewed by each labelled change outside a gesture, so the window slides: turns at 0, 400 and
  // 800 ms each come within 500 ms of the one before, though the last is 800 ms after the first.
  h.lastMergeMs = now;
  if (burst) return &h.done.back();
  setLabel(fresh, edit.label);
  return &fresh;
}

// Writes each item to the engine and records it beside the value it replaced. Items with a pad,
// step or id out of range are skipped one by one while the rest still apply, and the result is
// true either way.
bool applyChange(Session& session, const Edit& edit) {
  Engine& engine = *session.engine;
  Entry fresh;
  Entry* entry = targetEntry(session, edit, fresh);
  for (int i = 0; i < edit.cellCount; ++i) {
    const CellChange& c = edit.cells[i];
    if (c.pad < 0 || c.pad >= kNumPads || c.step < 0 || c.step >= kStepsPerPad) continue;
    StepCell& cell = engine.pattern.cells[c.pad][c.step];
    StepClipboard before, after;
    copyStepCell(cell, before);
    writeStepCell(cell, c.cell);
    // Read back from the engine instead of taken from the request: undo compares the live cell
    // with this record bit for bit, so it must be what the cell holds now.
    copyStepCell(cell, after);
    if (entry) recordCell(*entry, c.pad, c.step, before, after);
  }
  for (int i = 0; i < edit.paramCount; ++i) {
    const ParamEdit& p = edit.params[i];
    // NaN has no place in [0, 1]: neither the engine nor the host gets it.
    if (p.id >= static_cast<ParamId>(kNumParams) || std::isnan(p.value)) continue;
    const float before = loadParam(engine, p.id);
    writeParam(session, p.id, clampUnit(p.value), p.host);
    if (entry) recordParam(*entry, p.id, before, loadParam(engine, p.id), p.host == HostCall::kSilent);
  }
  if (edit.dirty) markDirty(session);
  // Only a new entry is pushed here. An open gesture's entry waits for closeGesture, and a burst
  // writes into one already in done.
  if (entry == &fresh) pushEntry(session, std::move(fresh));
  reclaim(session);
  return true;
}

// A sample load and the layer edits: the pad's record before and after is
// the entry's one sample record, both kept alive by reference for the undo
// past the slot's retirement.
bool padSampleEdit(Session& session, const Edit& edit, char* status) {
  Engine& engine = *session.engine;
  if (edit.pad < 0 || edit.pad >= kNumPads) return false;
  char text[kStatusTextBytes] = {};
  Sample* before = engine.sampleSlots[edit.pad].load();
  // Taken before the load: once the slot moves on, this reference is what keeps the old sample
  // from being freed before the entry holds it.
  takeRef(before);
  bool changed = false;
  if (edit.op == EditOp::kLoadSample) {
    changed = loadSampleFile(engine, edit.pad, edit.path ? edit.path : kEmptyPath, text);
  } else if (edit.op == EditOp::kLoadLayers) {
    changed = loadLayerFiles(engine, edit.pad, edit.paths, edit.pathCount, nullptr, text);
  } else if (edit.op == EditOp::kAddLayer) {
    changed = addLayerFile(engine, edit.pad, edit.path ? edit.path : kEmptyPath, text);
  } else {
    changed = removeLayer(engine, edit.pad, edit.layer, text);
  }
  writeStatus(status, text);
  if (!changed) {
    dropRef(before);
    reclaim(session);
    return false;
  }
  markDirty(session);
  Sample* after = engine.sampleSlots[edit.pad].load();
  takeRef(after);
  Entry entry;
  setLabel(entry, edit.label);
  entry.samples.push_back({edit.pad, before, after});
  if (edit.label) pushEntry(session, std::move(entry));
  reclaim(session);
  return true;
}

bool loadKit(Session& session, const Edit& edit, char* status) {
  Engine& engine = *session.engine;
  const FileHandle file = openFileForReading(edit.path ? edit.path : kEmptyPath);
  if (file == kNullFile) {
    writeStatus(status, kKitOpenFailed);
    return false;
  }
  std::unique_ptr<Snapshot> before(new (std::nothrow) Snapshot);
  if (!before) {
    closeFile(file);
    writeStatus(status, kKitInvalid);
    return false;
  }
  takeSnapshot(engine, *before);
  const bool loaded = readKitFromFile(engine, file);
  closeFile(file);
  if (!loaded) {
    releaseSnapshot(*before);
    writeStatus(status, kKitInvalid);
    return false;
  }
  markDirty(session);
  if (session.notifier) session.notifier->restartParameters();
  Entry entry;
  setLabel(entry, edit.label);
  entry.wholeState = true;
  diffIntoEntry(engine, *before, entry, true);
  releaseSnapshot(*before);
  if (edit.label) pushEntry(session, std::move(entry));
  reclaim(session);
  writeStatus(status, kKitRestored);
  return true;
}

// Callback for writeDemoGroove, with the session as its context. Each value goes out as a complete
// host gesture but is not recorded here; demoPattern finds it later by comparing with its
// snapshot.
void demoParamSetter(void* context, ParamId id, float value) {
  auto& session = *static_cast<Session*>(context);
  if (id >= static_cast<ParamId>(kNumParams) || std::isnan(value)) return;
  writeParam(session, id, clampUnit(value), HostCall::kGesture);
}

bool demoPattern(Session& session, const Edit& edit) {
  Engine& engine = *session.engine;
  std::unique_ptr<Snapshot> before(new (std::nothrow) Snapshot);
  if (!before) return false;
  takeSnapshot(engine, *before);
  writeDemoGroove(engine, demoParamSetter, &session);
  markDirty(session);
  Entry entry;
  setLabel(entry, edit.label);
  diffIntoEntry(engine, *before, entry, false);
  releaseSnapshot(*before);
  if (edit.label) pushEntry(session, std::move(entry));
  reclaim(session);
  return true;
}

// Writes one side of an entry back, each item only while it still holds
// what the other side left.
void applyEntry(Session& session, const Entry& entry, bool toBefore) {
  Engine& engine = *session.engine;
  for (const CellRecord& r : entry.cells) {
    StepCell& cell = engine.pattern.cells[r.pad][r.step];
    StepClipboard now;
    copyStepCell(cell, now);
    if (sameCell(now, toBefore ? r.after : r.before)) writeStepCell(cell, toBefore ? r.before : r.after);
  }
  for (const SampleRecord& r : entry.samples) {
    if (engine.sampleSlots[r.pad].load() == (toBefore ? r.after : r.before)) {
      republishSample(engine, r.pad, toBefore ? r.before : r.after);
    }
  }
  for (const ParamRecord& r : entry.params) {
    // Say an entry took a parameter from 0.2 to 0.5 and automation has since moved it to 0.7: undo
    // expects 0.5, finds 0.7 and leaves it, while the entry's other parameters are still written.
    if (!sameBits(loadParam(engine, r.id), toBefore ? r.after : r.before)) continue;
    const HostCall host = r.silent || entry.wholeState ? HostCall::kSilent : HostCall::kGesture;
    writeParam(session, r.id, toBefore ? r.before : r.after, host);
  }
  if (entry.wholeState) {
    // As a kit load does: the voices of the other kit stop.
    engine.panicRequest.store(1);
    // Sent after the words are written, so the host reads the finished state; the silent writes
    // above told it nothing.
    if (session.notifier) session.notifier->restartParameters();
  }
  markDirty(session);
  reclaim(session);
}

bool undoOrRedo(Session& session, bool undo, char* status) {
  History& h = *session.history;
  // A drag still in progress becomes an entry first, so undo takes back that drag. Before a redo,
  // a drag that changed something clears the undone list and there is nothing left to redo.
  closeGesture(session);
  if (undo ? h.done.empty() : h.undone.empty()) {
    writeStatus(status, undo ? "Nothing to undo" : "Nothing to redo");
    return false;
  }
  Entry entry;
  if (undo) {
    entry = std::move(h.done.back());
    h.done.pop_back();
  } else {
    entry = std::move(h.undone.back());
    h.undone.pop_back();
  }
  // The entry stays in this local while it is applied, so its references hold both samples through
  // the reclaim in applyEntry.
  applyEntry(session, entry, undo);
  if (status) {
    char text[kSessionStatusBytes];
    std::snprintf(text, sizeof text, "%s: %s", undo ? "Undo" : "Redo", entry.label);
    writeStatus(status, text);
  }
  if (undo) {
    h.undone.push_back(std::move(entry));
  } else {
    h.done.push_back(std::move(entry));
  }
  // The number of entries is unchanged, but a sample can leave its slot: after undoing a load, the
  // loaded sample is held by the history alone and its bytes start to count.
  enforceBounds(session);
  return true;
}

void forgetParam(Entry& entry, ParamId id) {
  std::erase_if(entry.params, [id](const ParamRecord& r) { return r.id == id; });
}

}  // namespace

// The history is allocated before any field is set, so failure leaves the session untouched. A
// session that already has a history must be destroyed first, as the pointer is overwritten.
bool initSession(Session& session, Engine& engine, SessionNotifier* notifier) {
  auto* history = new (std::nothrow) History();
  if (!history) return false;
  session.engine = &engine;
  session.notifier = notifier;
  session.history = history;
  return true;
}

void destroySession(Session& session) {
  if (!session.history) return;
  delete session.history;
  session.history = nullptr;
  reclaim(session);
}

bool applyEdit(Session& session, const Edit& edit, char* status) {
  if (!session.engine || !session.history) return false;
  History& h = *session.history;
  bool done = false;
  switch (edit.op) {
    case EditOp::kChange:
      done = applyChange(session, edit);
      break;
    case EditOp::kBeginGesture:
      closeGesture(session);
      h.gestureOpen = true;
      h.gestureParam = edit.hostParam < static_cast<ParamId>(kNumParams) ? edit.hostParam : kNoParam;
      setLabel(h.open, edit.label);
      if (h.gestureParam != kNoParam && session.notifier) session.notifier->beginEdit(h.gestureParam);
      done = true;
      break;
    case EditOp::kEndGesture:
      done = h.gestureOpen;
      closeGesture(session);
      break;
    case EditOp::kLoadKit:
      done = loadKit(session, edit, status);
      break;
    case EditOp::kLoadSample:
    case EditOp::kLoadLayers:
    case EditOp::kAddLayer:
    case EditOp::kRemoveLayer:
      done = padSampleEdit(session, edit, status);
      break;
    case EditOp::kDemoPattern:
      done = demoPattern(session, edit);
      break;
    case EditOp::kPanic:
      session.engine->panicRequest.store(1);
      done = applyChange(session, edit);
      break;
    case EditOp::kAudition:
      if (edit.pad >= 0 && edit.pad < kNumPads) session.engine->auditionRequests[edit.pad].fetch_add(1);
      return true;  // no edit: a burst in progress goes on
    case EditOp::kUndo:
    case EditOp::kRedo:
      done = undoOrRedo(session, edit.op == EditOp::kUndo, status);
      break;
  }
  // Any other operation that gets here breaks a wheel burst by clearing the key, so the next turn
  // starts a new entry.
  h.lastMergeKey = edit.op == EditOp::kChange ? edit.mergeKey : 0;
  return done;
}

void setParamFromHost(Session& session, ParamId id, float normalized) {
  if (!session.engine || id >= static_cast<ParamId>(kNumParams) || std::isnan(normalized)) return;
  const float value = clampUnit(normalized);
  // Compared before the store, or every call would look like an echo.
  const bool echo = sameBits(loadParam(*session.engine, id), value);
  storeParam(*session.engine, id, value);
  if (echo || !session.history) return;
  History& h = *session.history;
  for (Entry& e : h.done) forgetParam(e, id);
  for (Entry& e : h.undone) forgetParam(e, id);
  forgetParam(h.open, id);
  std::erase_if(h.done, [](const Entry& e) { return e.empty(); });
  std::erase_if(h.undone, [](const Entry& e) { return e.empty(); });
}

void hostStateRestored(Session& session) {
  if (!session.history) return;
  History& h = *session.history;
  h.done.clear();
  h.undone.clear();
  // A gesture in progress goes on, but nothing before the state is kept.
  Entry open;
  // Only the label is carried over: the values recorded so far belong to the state that was
  // replaced. gestureOpen and gestureParam stay set, so the later close still sends endEdit.
  setLabel(open, h.open.label);
  h.open = std::move(open);
  h.lastMergeKey = 0;
  reclaim(session);
}

// The target is touched only at the last step. Everything is written to the temporary file,
// flushed and closed, and only then does replaceFile put it in the target's place; a failure in
// writing, flushing or replacing removes the temporary file.
bool saveKitFile(Session& session, const PathChar* target, char* status) {
  if (!session.engine) return false;
  if (!target) target = kEmptyPath;
  PathString temporary;
  const FileHandle file = createFileBeside(target, temporary);
  if (file == kNullFile) {
    writeStatus(status, kKitOpenFailed);
    return false;
  }
  bool complete = writeKitToFile(*session.engine, file);
  complete = complete && flushFile(file);
  closeFile(file);
  if (!complete) {
    removeFile(temporary.c_str());
    writeStatus(status, kKitWriteFailed);
    return false;
  }
  if (!replaceFile(temporary.c_str(), target)) {
    // The target itself refused the new file (a folder, a locked file): the
    // same failure as being unable to open it for writing.
    removeFile(temporary.c_str());
    writeStatus(status, kKitOpenFailed);
    return false;
  }
  writeStatus(status, kKitSaved);
  return true;
}

void tickSession(Session& session) {
  if (!session.engine) return;
  for (auto& flash : session.engine->padFlash) {
    // Only the editor counts down; the audio thread may set 5 at any time,
    // so the decrement is a read-modify-write that never goes below 0.
    std::int32_t current = flash.load();
    // A failed exchange reloads current. If it read 3 and the audio thread then stores 5, the
    // exchange fails, current becomes 5 and the next try stores 4, so the new flash is not lost.
    while (current > 0 && !flash.compare_exchange_weak(current, current - 1)) {
    }
  }
  reclaim(session);
}

// A counter rather than a flag, so reads may nest or overlap; each begin needs its end, or retired
// samples stay unfreed. The engine must be bound, as it is not checked here.
void beginSampleRead(Session& session) { session.engine->audioInUse.fetch_add(1); }
void endSampleRead(Session& session) { session.engine->audioInUse.fetch_sub(1); }

// Points into the entry itself, so use or copy it before the next call that changes the history.
const char* nextUndoLabel(const Session& session) {
  return session.history && !session.history->done.empty() ? session.history->done.back().label : nullptr;
}
const char* nextRedoLabel(const Session& session) {
  return session.history && !session.history->undone.empty() ? session.history->undone.back().label : nullptr;
}
std::size_t undoCount(const Session& session) { return session.history ? session.history->done.size() : 0; }
std::size_t redoCount(const Session& session) { return session.history ? session.history->undone.size() : 0; }
std::uint64_t historyOnlySampleBytes(const Session& session) {
  return session.history ? historyOnlyBytes(session) : 0;
}

}  // namespace quor
