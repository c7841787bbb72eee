#include "kit/demo_pattern.h"

#include "sequencer/pattern_edit.h"

namespace quor {

namespace {

// One row of the groove: the pad's steps with step mod period = phase are on.
struct DemoRow {
  int pad;
  int period;
  int phase;
  bool locked;  // the row carries the percussion locks below
};

// Pads 1, 3, 5 and 12; with the default kit: deep kick on every beat, analog
// snare on beats 2 and 4, closed hat on every eighth, metal percussion on the
// last sixteenth of every second beat.
constexpr DemoRow kDemoRows[] = {
    {0, 4, 0, false},
    {2, 8, 4, false},
    {4, 2, 0, false},
    {11, 8, 7, true},
};

constexpr bool demoSequenceEnabled(int pad) { return pad == 0 || pad == 2 || pad == 4 || pad == 11; }

constexpr std::uint32_t kPercussionLockMask =
    (1u << kPadPan) | (1u << kPadPitch) | (1u << kPadDistortion) | (1u << kPadGatorDepth) | (1u << kPadGatorRate);
static_assert(kPercussionLockMask == 0x3106);

// Pan alternates left and right every eight steps; pitch walks -7, 0, +7
// semitones; the gator chops at its fastest division; the last step of each
// bar rolls in three hits.
void writePercussionLocks(StepCell& cell, int step) {
  const int semitones = 7 * ((step / 8) % 3) - 7;
  setStepLock(cell, kPadPan, (step & 8) ? 0.8f : 0.2f);
  setStepLock(cell, kPadPitch, static_cast<float>(semitones + 24) / 48.0f);
  setStepLock(cell, kPadDistortion, 0.35f);
  setStepLock(cell, kPadGatorDepth, 0.6f);
  setStepLock(cell, kPadGatorRate, 1.0f);
  setStepRatchets(cell, step % 16 == 15 ? 3 : 1);
}

void writeRow(Engine& engine, const DemoRow& row) {
  for (int step = row.phase; step < kStepsPerPad; step += row.period) {
    StepCell& cell = engine.pattern.cells[row.pad][step];
    if (row.locked) writePercussionLocks(cell, step);
    setStepOn(cell, true);
  }
}

}  // namespace

void storeParamInEngine(void* engine, ParamId id, float normalized) {
  storeParam(*static_cast<Engine*>(engine), id, normalized);
}

void writeDemoGroove(Engine& engine, ParamSetter setParam, void* context) {
  if (!setParam) {
    setParam = storeParamInEngine;
    context = &engine;
  }
  for (int pad = 0; pad < kNumPads; ++pad) {
    clearPatternRow(engine.pattern, pad);
    setParam(context, padParamId(pad, kPadSequenceEnabled), demoSequenceEnabled(pad) ? 1.0f : 0.0f);
    setParam(context, padParamId(pad, kPadPatternLength), 1.0f);
  }
  for (const DemoRow& row : kDemoRows) writeRow(engine, row);
  setParam(context, kParamInternalSequencer, 1.0f);
}

}  // namespace quor
