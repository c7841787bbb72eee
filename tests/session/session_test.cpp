// The session's apply path and history: every kind of edit undone and redone
// restores the exact state (the state streams compared byte for byte), the
// bounds hold, and the host's own changes never come back through an undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/default_kit.h"
#include "direct/memory_byte_stream.h"
#include "kit/demo_pattern.h"
#include "kit/state_stream.h"
#include "session/session.h"
#include "support/audio_files.h"
#include "support/temp_dir.h"

namespace quor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingNotifier final : public SessionNotifier {
 public:
  void beginEdit(ParamId id) override { calls.push_back("begin " + std::to_string(id)); }
  void performEdit(ParamId id, float v) override { calls.push_back("perform " + std::to_string(id) + " " + fmt(v)); }
  void endEdit(ParamId id) override { calls.push_back("end " + std::to_string(id)); }
  void restartParameters() override { calls.push_back("restart"); }
  void markDirty() override { calls.push_back("dirty"); }
  static std::string fmt(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  std::vector<std::string> calls;
};

std::uint64_t fakeNow = 0;
std::uint64_t fakeClock() { return fakeNow; }

class SessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    engine = newEngine();
    loadDefaultKit(*engine);
    ASSERT_TRUE(initSession(session, *engine, &notifier));
    fakeNow = 1000;
    session.clockMs = fakeClock;
  }
  void TearDown() override { destroySession(session); }

  Bytes state() {
    direct::MemoryByteStream stream;
    EXPECT_TRUE(writeState(*engine, &stream));
    return stream.bytes();
  }
  // A stereo 16-bit WAV of `frames` frames in the test's folder.
  PathString wav(const std::string& name, std::uint32_t frames, std::int16_t level = 1000) {
    std::vector<std::int16_t> samples(2 * frames, level);
    const auto path = dir.file(name);
    EXPECT_TRUE(audiofiles::writeFile(path.string(), audiofiles::makeWav16(2, 48000, samples)));
    return test::platformPath(path);
  }
  bool change(const char* label, std::vector<ParamEdit> params, std::vector<CellChange> cells = {},
              std::uint32_t mergeKey = 0) {
    Edit edit;
    edit.label = label;
    edit.params = params.data();
    edit.paramCount = static_cast<int>(params.size());
    edit.cells = cells.data();
    edit.cellCount = static_cast<int>(cells.size());
    edit.dirty = !cells.empty();
    edit.mergeKey = mergeKey;
    return applyEdit(session, edit);
  }
  bool op(EditOp kind, const char* label = nullptr, int pad = 0, const PathChar* path = nullptr,
          ParamId hostParam = kNoParam) {
    Edit edit;
    edit.op = kind;
    edit.label = label;
    edit.pad = pad;
    edit.path = path;
    edit.hostParam = hostParam;
    return applyEdit(session, edit, status);
  }
  bool undo() { return op(EditOp::kUndo); }
  bool redo() { return op(EditOp::kRedo); }
  StepClipboard cellAt(int pad, int step) {
    StepClipboard c;
    copyStepCell(engine->pattern.cells[pad][step], c);
    return c;
  }
  float param(ParamId id) const { return loadParam(*engine, id); }

  EnginePtr engine;
  RecordingNotifier notifier;
  Session session;
  test::TempDir dir;
  char status[kSessionStatusBytes] = {};
};

// One gesture of every kind, each against the same starting state.
TEST_F(SessionTest, EveryKindOfEditUndoesAndRedoesToTheExactState) {
  const PathString sample = wav("tom.wav", 3000);
  const PathString kitPath = test::platformPath(dir.file("other.quorkit"));
  {
    // A kit that differs in parameters, steps and samples.
    EnginePtr other = newEngine();
    loadDefaultKit(*other);
    writeDemoGroove(*other);
    storeParam(*other, padParamId(2, kPadPitch), 0.9f);
    Session kitSession;
    ASSERT_TRUE(initSession(kitSession, *other, nullptr));
    Edit load;
    load.op = EditOp::kLoadSample;
    load.pad = 6;
    load.path = sample.c_str();
    ASSERT_TRUE(applyEdit(kitSession, load));
    ASSERT_TRUE(saveKitFile(kitSession, kitPath.c_str(), status));
    destroySession(kitSession);
  }
  struct Case {
    const char* what;
    const char* label;  // the entry's name as undo reports it
    std::function<void(SessionTest&)> gesture;
  };
  const Case cases[] = {
      {"knob drag", "Pad 03 Pitch",
       [](SessionTest& t) {
         t.op(EditOp::kBeginGesture, "Pad 03 Pitch", 0, nullptr, padParamId(2, kPadPitch));
         for (float v : {0.55f, 0.6f, 0.72f}) t.change(nullptr, {{padParamId(2, kPadPitch), v, HostCall::kPerform}});
         t.op(EditOp::kEndGesture);
       }},
      {"wheel burst", "Master Volume",
       [](SessionTest& t) {
         for (int notch = 0; notch < 4; ++notch) {
           fakeNow += 120;
           t.change("Master Volume", {{kFirstMasterParam, 0.3f + 0.025f * static_cast<float>(notch)}}, {}, 77);
         }
       }},
      {"step toggle", "Step 5 of pad 2 on",
       [](SessionTest& t) {
         StepClipboard c = t.cellAt(1, 4);
         c.on = 1;
         t.change("Step 5 of pad 2 on", {{padParamId(1, kPadSequenceEnabled), 1.0f}}, {{1, 4, c}});
       }},
      {"CHAOS on locks", "CHAOS step 3 of pad 5",
       [](SessionTest& t) {
         StepClipboard c = t.cellAt(4, 2);
         c.lockMask |= 0x00F00Fu;
         c.lockValues[0] = 0.125f;
         c.lockValues[21] = 0.875f;
         c.on = 1;
         t.change("CHAOS step 3 of pad 5",
                  {{kParamKitEditRevision, t.param(kParamKitEditRevision) + 0.001f, HostCall::kSilent}}, {{4, 2, c}});
       }},
      {"RANDOM ROW", "RANDOM ROW pad 1",
       [](SessionTest& t) {
         std::vector<CellChange> cells;
         for (int step = 0; step < kStepsPerPad; ++step) {
           StepClipboard c = t.cellAt(0, step);
           c.on = step % 3 == 0;
           cells.push_back({0, step, c});
         }
         t.change("RANDOM ROW pad 1", {{kParamKitEditRevision, 0.002f, HostCall::kSilent},
                                        {padParamId(0, kPadSequenceEnabled), 1.0f}},
                  cells);
       }},
      {"sample load", "Sample into pad 7",
       [&sample](SessionTest& t) { EXPECT_TRUE(t.op(EditOp::kLoadSample, "Sample into pad 7", 6, sample.c_str())); }},
      {"kit load", "Load kit",
       [&kitPath](SessionTest& t) { EXPECT_TRUE(t.op(EditOp::kLoadKit, "Load kit", 0, kitPath.c_str())); }},
      {"demo pattern", "Demo pattern", [](SessionTest& t) { EXPECT_TRUE(t.op(EditOp::kDemoPattern, "Demo pattern")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = state();
    c.gesture(*this);
    const Bytes after = state();
    ASSERT_NE(after, before) << "the gesture changed something";
    ASSERT_EQ(undoCount(session), 1u) << "one entry per gesture";
    notifier.take();
    ASSERT_TRUE(undo());
    EXPECT_EQ(std::string(status), std::string("Undo: ") + c.label);
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(notifier.calls.back(), "dirty");
    ASSERT_TRUE(redo());
    EXPECT_EQ(std::string(status), std::string("Redo: ") + c.label);
    EXPECT_TRUE(state() == after);
    ASSERT_TRUE(undo());
    EXPECT_TRUE(state() == before);
    hostStateRestored(session);
  }
}

// The host hears of an undone parameter as of any edit: a complete gesture,
// then the project marked; a kit's undo is one restart.
TEST_F(SessionTest, UndoTellsTheHostWithCompleteGestures) {
  const ParamId pitch = padParamId(0, kPadPitch);
  const float start = param(pitch);
  change("Pad 01 Pitch", {{pitch, 0.8f}});
  notifier.take();
  ASSERT_TRUE(undo());
  const std::string id = std::to_string(pitch);
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"begin " + id, "perform " + id + " " + RecordingNotifier::fmt(start),
                                                       "end " + id, "dirty"}));
  ASSERT_TRUE(redo());
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"begin " + id, "perform " + id + " 0.8", "end " + id, "dirty"}));
  ASSERT_TRUE(undo());
  EXPECT_FALSE(undo());
  EXPECT_STREQ(status, "Nothing to undo");
  ASSERT_TRUE(redo());
  EXPECT_FALSE(redo());
  EXPECT_STREQ(status, "Nothing to redo");
}

// Wheel turns on one target less than 500 ms apart are one entry; a pause,
// another target or any other edit starts the next.
TEST_F(SessionTest, WheelBurstsJoinOnlyWhileTheyLast) {
  const ParamId volume = kFirstMasterParam;
  const float start = param(volume);
  for (std::uint64_t gap : {0u, 100u, 499u}) {
    fakeNow += gap;
    change("Master Volume", {{volume, param(volume) + 0.025f}}, {}, 5);
  }
  EXPECT_EQ(undoCount(session), 1u);
  fakeNow += 500;
  change("Master Volume", {{volume, param(volume) + 0.025f}}, {}, 5);
  EXPECT_EQ(undoCount(session), 2u) << "a pause ends the burst";
  change("Master Pan", {{volume + 1, 0.2f}}, {}, 6);
  change("Master Volume", {{volume, param(volume) + 0.025f}}, {}, 5);
  EXPECT_EQ(undoCount(session), 4u) << "another knob ends it";
  StepClipboard c = cellAt(3, 3);
  c.on = 1;
  change("Step 4 of pad 4 on", {}, {{3, 3, c}});
  change("Master Volume", {{volume, param(volume) + 0.025f}}, {}, 5);
  EXPECT_EQ(undoCount(session), 6u) << "any other edit ends it";
  while (undo()) {
  }
  EXPECT_EQ(param(volume), start);
}

TEST_F(SessionTest, HistoryKeepsTheNewestEntriesUpToItsLimit) {
  const ParamId id = padParamId(5, kPadPan);
  for (int i = 1; i <= static_cast<int>(kHistoryEntries) + 44; ++i) {
    change("Pad 06 Pan", {{id, static_cast<float>(i) / 1000.0f}});
  }
  EXPECT_GE(kHistoryEntries, 200u);
  EXPECT_EQ(undoCount(session), kHistoryEntries);
  while (undo()) {
  }
  EXPECT_EQ(param(id), 44.0f / 1000.0f) << "the 44 oldest entries were dropped";
}

// Samples the history alone keeps alive are held by reference, not copied,
// and only up to the byte limit: the oldest entries go first and their
// samples are freed.
TEST_F(SessionTest, SamplesOnlyTheHistoryHoldsStayWithinTheirLimit) {
  constexpr std::uint32_t kFrames = 6000;
  constexpr std::uint64_t kBytes = kFrames * 2ull * sizeof(float);
  session.sampleByteLimit = 3 * kBytes;
  std::vector<PathString> files;
  for (int i = 0; i < 6; ++i) files.push_back(wav("s" + std::to_string(i) + ".wav", kFrames, static_cast<std::int16_t>(100 * i)));
  std::vector<const Sample*> loaded;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(op(EditOp::kLoadSample, "Sample into pad 1", 0, files[static_cast<std::size_t>(i)].c_str()));
    loaded.push_back(engine->sampleSlots[0].load());
    if (i == 1) {
      EXPECT_EQ(loaded.back()->refCount.load(), 2) << "the slot and the history, one sample";
    }
  }
  EXPECT_LE(historyOnlySampleBytes(session), session.sampleByteLimit);
  EXPECT_EQ(historyOnlySampleBytes(session), 3 * kBytes);
  EXPECT_EQ(undoCount(session), 3u) << "the default kit's sample and two loads dropped with their entries";
  while (undo()) {
  }
  EXPECT_EQ(engine->sampleSlots[0].load()->frameCount, kFrames);
  EXPECT_EQ(std::string(engine->sampleSlots[0].load()->name), "s2.wav");
  // What the history let go is freed: only the slot holds the sample now,
  // plus the history for its redo.
  EXPECT_EQ(engine->sampleSlots[0].load()->refCount.load(), 2);
  // A tighter limit drops from the far end of the redos once nothing is
  // left to undo; each dropped entry gives its references back.
  session.sampleByteLimit = kBytes;
  ASSERT_TRUE(redo());
  EXPECT_EQ(undoCount(session) + redoCount(session), 1u);
  EXPECT_EQ(historyOnlySampleBytes(session), kBytes);
  EXPECT_EQ(loaded[4]->refCount.load(), 1) << "the history's one reference, no leftovers";
  ASSERT_TRUE(redo());
  EXPECT_EQ(engine->sampleSlots[0].load(), loaded[4]);
  // The default limit is a quarter gigabyte.
  EXPECT_EQ(kHistorySampleBytes, 256ull * 1024 * 1024);
}

// The host's own changes never come back through an undo.
TEST_F(SessionTest, HostChangesAreNotUndone) {
  const ParamId pitch = padParamId(0, kPadPitch);
  const ParamId pan = padParamId(0, kPadPan);
  const float panStart = param(pan);
  change("Pad 01 Pitch", {{pitch, 0.7f}});
  change("Pad 01 Pan", {{pan, 0.1f}});
  change("Pad 01 Pitch", {{pitch, 0.8f}});

  // The echo of a value it already holds changes nothing.
  setParamFromHost(session, pan, 0.1f);
  EXPECT_EQ(undoCount(session), 3u);
  // A new value from the host: the entries of that parameter go.
  setParamFromHost(session, pitch, 0.25f);
  EXPECT_EQ(undoCount(session), 1u);
  ASSERT_TRUE(undo());
  EXPECT_STREQ(status, "Undo: Pad 01 Pan");
  EXPECT_EQ(param(pan), panStart);
  EXPECT_EQ(param(pitch), 0.25f) << "the host's value stays";

  // Automation the session does not see (the audio thread's store): undo
  // leaves the parameter at the host's value and restores the rest.
  ASSERT_TRUE(redo());
  const float volumeStart = param(kFirstMasterParam);
  StepClipboard c = cellAt(0, 0);
  c.on = 1;
  change("Pad 01 Pan and step", {{pan, 0.3f}, {kFirstMasterParam, 0.9f}}, {{0, 0, c}});
  storeParam(*engine, pan, 0.6f);
  ASSERT_TRUE(undo());
  EXPECT_EQ(param(pan), 0.6f);
  EXPECT_EQ(param(kFirstMasterParam), volumeStart);
  EXPECT_EQ(cellAt(0, 0).on, 0);

  // A restored state clears the history.
  hostStateRestored(session);
  EXPECT_EQ(undoCount(session), 0u);
  EXPECT_EQ(redoCount(session), 0u);
  EXPECT_FALSE(undo());
}

// Edits that are no entries, and entries that end where they began.
TEST_F(SessionTest, OnlyLabelledChangesBecomeEntries) {
  const ParamId seq = kParamInternalSequencer;
  change("Internal sequencer", {{seq, 1.0f}});
  Edit panic;
  panic.op = EditOp::kPanic;
  const ParamEdit stop{seq, 0.0f};
  panic.params = &stop;
  panic.paramCount = 1;
  ASSERT_TRUE(applyEdit(session, panic));
  EXPECT_EQ(engine->panicRequest.load(), 1);
  EXPECT_EQ(undoCount(session), 1u);
  ASSERT_TRUE(undo());
  EXPECT_EQ(param(seq), 0.0f) << "PANIC's switch is not written over by the undo";
  change("Pad 02 Pan", {{padParamId(1, kPadPan), param(padParamId(1, kPadPan))}});
  EXPECT_EQ(undoCount(session), 0u) << "nothing changed, no entry";
  EXPECT_FALSE(op(EditOp::kLoadSample, "Sample into pad 1", 0, test::platformPath(dir.file("missing.wav")).c_str()));
  EXPECT_EQ(undoCount(session), 0u) << "a refused load is no entry";
}

}  // namespace
}  // namespace quor::testing
