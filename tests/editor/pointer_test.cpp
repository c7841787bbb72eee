// Pointer input as a user gives it, in window pixels at several sizes:
// knob drags and their host gestures, switches, resets and unlocks, the
// wheel, pad and step presses, and file drops.
#include <filesystem>
#include <fstream>

#include "editor/commands.h"
#include "editor/widgets.h"
#include "editor_fixture.h"
#include "sequencer/pattern_edit.h"
#include "support/audio_files.h"
#include "support/temp_dir.h"

namespace quor::testing {
namespace {

using namespace vst3;

// Every test starts with the view already attached, since the tests use the view and its window
// without any set-up of their own.
class PointerTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    attach();
  }
  // Works in whole design units and drops a half, so the result stays inside the half-open
  // rectangle as long as it is not empty.
  static DesignPoint centre(Rect r) { return DesignPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

// Each case gives a window size, a pixel and the design unit expected there. The scale is the
// width over 1080: 1620 gives 1.5, so pixel 480 is unit 320. Points left of or above the window
// map to negative units instead of being clamped to 0.
TEST_F(PointerTest, PixelsMapIntoDesignSpace) {
  struct Case {
    int width, height, px, py, x, y;
  } cases[] = {
      {1620, 1140, 480, 300, 320, 200}, {1080, 760, 479, 759, 479, 759}, {864, 608, 100, 100, 125, 125},
      {648, 456, 647, 455, 1079, 759},  {1620, 1140, -3, -3, -2, -2},
      // A unit starts where its fill is drawn: 26 at 1296 pixels (x 1.2)
      // starts at pixel 31 (31.2 rounded).
      {1296, 912, 31, 30, 26, 25},      {1296, 912, 30, 29, 25, 24},
  };
  for (const Case& c : cases) {
    resize(c.width, c.height);
    // Dividing and truncating is not enough. At 648 pixels the scale is 0.6 and 647 / 0.6 is
    // 1078.3, yet unit 1079 starts at 647.4, drawn at pixel 647, so the last pixel must give 1079.
    const DesignPoint p = toDesignSpace(*view, c.px, c.py);
    EXPECT_EQ(p.x, c.x) << c.width;
    EXPECT_EQ(p.y, c.y) << c.width;
  }
}

// Fixes the index arithmetic and the edges of the knob, pad and step grids. The first unit of a
// cell belongs to it and the unit at its far edge does not: knob 0 covers x 316 to 402, and 403
// misses.
TEST_F(PointerTest, HitAreasAreHalfOpenAndDisjoint) {
  EXPECT_EQ(hitTestKnob(316, 119), 0);
  EXPECT_EQ(hitTestKnob(402, 189), 0);
  EXPECT_EQ(hitTestKnob(403, 119), -1) << "the gap between knobs";
  // The upper knobs are numbered by row, eight to a row: column 7 of row 2 is 2 * 8 + 7 = 23. The
  // lower row carries on at 24 with its own spacing of 86.
  EXPECT_EQ(hitTestKnob(316 + 92 * 7, 119 + 77 * 2), 23);
  EXPECT_EQ(hitTestKnob(26, 643), 24);
  EXPECT_EQ(hitTestKnob(26 + 86 * 11 + 79, 713), 35);
  EXPECT_EQ(hitTestKnob(26, 714), -1);
  EXPECT_EQ(hitTestPad(26, 115), 0);
  EXPECT_EQ(hitTestPad(86, 115), -1);
  // Column 3, row 3 of a four-wide grid is 3 * 4 + 3 = 15. The added 59 and 39 reach the last unit
  // inside that pad.
  EXPECT_EQ(hitTestPad(26 + 195 + 59, 115 + 138 + 39), 15);
  EXPECT_EQ(hitTestStep(26, 452), 0);
  EXPECT_EQ(hitTestStep(85, 452), -1);
  // Sixteen steps to a row, rows 30 units apart: y 452 + 90 is row 3, so the index is 3 * 16 + 15
  // = 63.
  EXPECT_EQ(hitTestStep(26 + 64 * 15, 452 + 90), 63);
  // No point of the design space is in two areas.
  for (int y = 0; y < kDesignHeight; y += 3) {
    for (int x = 0; x < kDesignWidth; x += 3) {
      // Each comparison adds 0 or 1, so the sum counts the areas that claim this point. Sampling
      // every third unit still meets any overlap at least 3 units wide and high.
      int hits = (hitTestKnob(x, y) >= 0) + (hitTestPad(x, y) >= 0) + (hitTestStep(x, y) >= 0);
      for (const ButtonLayout& b : kButtons) hits += b.rect.contains(x, y);
      ASSERT_LE(hits, 1) << x << "," << y;
    }
  }
}

// Upward drags from 0.2: 50 units give 0.5, with Shift 0.25, 300 units the
// clamped 1.0, at every window size.
TEST_F(PointerTest, KnobDragSensitivity) {
  // Knob 24, the first of the lower row, drives parameter 448, and knob 25 drives 449. These stay
  // the same whichever pad is selected.
  const ParamId output = 448;
  const DesignPoint start = centre(knobRect(24));
  struct Case {
    int width, height, up;
    bool shift;
    float expected;
  } cases[] = {
      {1080, 760, 50, false, 0.5f}, {1080, 760, 50, true, 0.25f}, {1080, 760, 300, false, 1.0f},
      {1620, 1140, 50, false, 0.5f}, {1620, 1140, 50, true, 0.25f}, {1080, 760, -50, false, 0.0f},
  };
  // A unit of upward travel adds 0.006, or 0.001 with Shift: 0.2 + 50 * 0.006 = 0.5 and 0.2 + 50 *
  // 0.001 = 0.25. 300 units would reach 2.0 and 50 units down -0.1, so those two show the clamps
  // at 1 and 0. Travel counts in design units, which is why the larger window expects the same
  // values.
  for (const Case& c : cases) {
    resize(c.width, c.height);
    storeParam(*engine, output, 0.2f);
    pressAt(start.x, start.y);
    ASSERT_EQ(view->dragKnob, 24);
    // The 7 units sideways must have no effect on the value; only the vertical distance counts.
    moveTo(start.x + 7, start.y - c.up, c.shift);
    EXPECT_NEAR(param(output), c.expected, 1e-6f) << c.width << " up " << c.up << " shift " << c.shift;
    // Back at the start: exactly the start value again.
    moveTo(start.x, start.y);
    // Exact equality holds because the value follows from the start value and the whole distance
    // since the press. Adding up single movements would fail after the clamped case: from 1.0,
    // going back 300 units would end at 0 instead of 0.2.
    EXPECT_EQ(param(output), 0.2f);
    releaseAt(start.x, start.y);
    EXPECT_EQ(view->dragKnob, -1);
  }
}

// The host must see a whole drag as one edit: begin at the press, one perform for each movement,
// and end at the release. The pointer stays captured in between, so movements outside the window
// still reach the knob.
TEST_F(PointerTest, MasterDragIsOneHostGesture) {
  const DesignPoint start = centre(knobRect(24));
  // Taking the calls also empties the record, so the comparison below starts at the press.
  takeCalls();
  pressAt(start.x, start.y);
  EXPECT_TRUE(window()->captured);
  moveTo(start.x, start.y - 10);
  moveTo(start.x, start.y - 20);
  moveTo(start.x, start.y - 30);
  releaseAt(start.x, start.y - 30);
  EXPECT_FALSE(window()->captured);
  // shapes() leaves out the performed values, so this checks the order and the parameter ids
  // without depending on the sensitivity.
  EXPECT_EQ(shapes(takeCalls()),
            (std::vector<std::string>{"begin 448", "perform 448", "perform 448", "perform 448", "end 448", "dirty 1"}));
  // Moves after the release change nothing.
  moveTo(start.x, start.y - 80);
  EXPECT_TRUE(takeCalls().empty());
}

TEST_F(PointerTest, PadKnobDragInStepLocksEditsTheLockOnly) {
  view->editMode = kEditStepLocks;
  view->selectedStep = 9;
  const DesignPoint start = centre(knobRect(kPadRelease));
  // For pad 0 the parameter ids equal the offsets within a pad, so kPadRelease serves here as knob
  // index, parameter id and lock index alike.
  const float base = param(kPadRelease);
  takeCalls();
  pressAt(start.x, start.y);
  EXPECT_TRUE(takeCalls().empty()) << "no gesture for a lock edit";
  moveTo(start.x, start.y - 20);
  moveTo(start.x, start.y - 40);
  // Each movement switches the pad's sequence on with one complete gesture.
  const std::vector<std::string> perMove = {"begin 24", "perform 24", "end 24", "dirty 1"};
  std::vector<std::string> expected = perMove;
  expected.insert(expected.end(), perMove.begin(), perMove.end());
  EXPECT_EQ(shapes(takeCalls()), expected);
  // Losing the capture ends the drag just as a release would. No host gesture on the knob was
  // open, so there is no end call, only the project being marked edited.
  onCaptureLost(*view);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"dirty 1"}));
  EXPECT_EQ(view->dragKnob, -1);
  EXPECT_EQ(param(kPadRelease), base);
  // The lock mask holds one bit for each pad parameter, at the parameter's offset. Comparing the
  // whole mask also shows that no other control was locked by the drag.
  EXPECT_EQ(cell(0, 9).lockMask.load(), 1u << kPadRelease);
  EXPECT_EQ(cell(0, 9).on.load(), 1);
  EXPECT_GT(cell(0, 9).lockValues[kPadRelease].load(), base);
  EXPECT_EQ(param(padParamId(0, kPadSequenceEnabled)), 1.0f);
}

// The running gesture has to be closed before the new press acts, or the host would be left with a
// begin that has no end. No movement took place, so the end comes without a perform. The begin was
// already taken out of the record.
TEST_F(PointerTest, NewPressEndsARunningDrag) {
  const DesignPoint knob = centre(knobRect(25));
  pressAt(knob.x, knob.y);
  takeCalls();
  pressIn(padTileRect(3), PointerPress::kRight);
  EXPECT_EQ(view->dragKnob, -1);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"end 449", "dirty 1"}));
  EXPECT_EQ(view->selectedPad, 3);
}

TEST_F(PointerTest, SwitchesToggleAndDoubleClickResets) {
  const ParamId reverse = padParamId(0, kPadReverse);
  takeCalls();
  pressIn(knobRect(kPadReverse));
  EXPECT_EQ(view->dragKnob, -1) << "a switch starts no drag";
  EXPECT_EQ(param(reverse), 1.0f);
  // A switch sends its complete gesture at the press, since no drag follows that could close it
  // later. The full calls are compared here because the value sent matters.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 6", "perform 6 1", "end 6"}));
  pressIn(knobRect(kPadReverse), PointerPress::kLeftDouble);
  EXPECT_EQ(param(reverse), 0.0f) << "the double press resets to the default, off";
  pressIn(knobRect(kPadNoteMode));
  EXPECT_EQ(param(padParamId(0, kPadNoteMode)), 1.0f);
}

TEST_F(PointerTest, RightPressResetsOrUnlocks) {
  const ParamId volume = padParamId(0, kPadVolume);
  // A value away from the default makes the reset visible.
  storeParam(*engine, volume, 0.1f);
  takeCalls();
  pressIn(knobRect(kPadVolume), PointerPress::kRight);
  EXPECT_EQ(param(volume), defaultNormalizedValue(volume));
  EXPECT_EQ(shapes(takeCalls()), (std::vector<std::string>{"begin 0", "perform 0", "end 0"}));

  // The same press now means something else: in step lock mode it acts on the selected step, here
  // step 0, and must leave the pad's base value alone. The 0.1 stored below would change if the
  // parameter were reset as before.
  view->editMode = kEditStepLocks;
  setStepLock(cell(0, 0), kPadVolume, 0.9f);
  storeParam(*engine, volume, 0.1f);
  pressIn(knobRect(kPadVolume), PointerPress::kRight);
  // Clearing the bit in the mask is what removes the lock. The stored value has no effect on that,
  // so it may stay behind.
  EXPECT_EQ(cell(0, 0).lockMask.load(), 0u);
  EXPECT_EQ(cell(0, 0).lockValues[kPadVolume].load(), 0.9f) << "the value stays stored";
  EXPECT_EQ(param(volume), 0.1f) << "the parameter is not touched";
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"dirty 1"}));
  EXPECT_EQ(status(), "Step lock removed. This control now follows the pad base setting.");
  // Also when there was no lock; a double press does the same.
  setStatusText(*view, "x");
  pressIn(knobRect(kPadVolume), PointerPress::kLeftDouble);
  EXPECT_EQ(status(), "Step lock removed. This control now follows the pad base setting.");

  // Master knobs reset in either mode.
  storeParam(*engine, 448, 0.0f);
  pressIn(knobRect(24), PointerPress::kRight);
  EXPECT_EQ(param(448), defaultNormalizedValue(448));
}

// One notch is a delta of 120, and smaller or larger deltas scale with it. Every wheel event is a
// complete gesture of its own, because nothing marks the end of a wheel movement.
TEST_F(PointerTest, WheelStepsTheKnobUnderThePointer) {
  const DesignPoint pitch = centre(knobRect(kPadPitch));
  storeParam(*engine, padParamId(0, kPadPitch), 0.5f);
  takeCalls();
  EXPECT_TRUE(onPointerWheel(*view, pitch.x, pitch.y, 120));
  // The pitch knob has its own step of 1/48 for each notch, unlike the 0.025 of the output knob
  // below.
  EXPECT_FLOAT_EQ(param(padParamId(0, kPadPitch)), 0.5f + 1.0f / 48.0f);
  EXPECT_EQ(shapes(takeCalls()), (std::vector<std::string>{"begin 2", "perform 2", "end 2"}));

  const DesignPoint output = centre(knobRect(24));
  storeParam(*engine, 448, 0.5f);
  EXPECT_TRUE(onPointerWheel(*view, output.x, output.y, -240));
  // Two notches down: 0.5 - 2 * 0.025 = 0.45. The half notch that follows adds 0.0125, giving
  // 0.4625.
  EXPECT_FLOAT_EQ(param(448), 0.45f);
  EXPECT_TRUE(onPointerWheel(*view, output.x, output.y, 60)) << "a fine wheel moves half a step";
  EXPECT_FLOAT_EQ(param(448), 0.4625f);

  const DesignPoint reverse = centre(knobRect(kPadReverse));
  onPointerWheel(*view, reverse.x, reverse.y, 120);
  EXPECT_EQ(param(padParamId(0, kPadReverse)), 1.0f) << "a switch flips with one notch";

  takeCalls();
  // The result tells the caller whether the wheel was used, so a point with no knob under it must
  // return false and send nothing to the host.
  EXPECT_FALSE(onPointerWheel(*view, 5, 5, 120)) << "empty space passes the wheel on";
  EXPECT_TRUE(takeCalls().empty());
}

TEST_F(PointerTest, PadPresses) {
  pressIn(padTileRect(4), PointerPress::kRight);
  EXPECT_EQ(view->selectedPad, 4);
  // A right press selects the pad silently; the left press below also asks the engine to play it.
  EXPECT_EQ(engine->auditionRequests[4].load(), 0);
  pressIn(padTileRect(7));
  EXPECT_EQ(view->selectedPad, 7);
  EXPECT_EQ(engine->auditionRequests[7].load(), 1);
  // Double click: the first press auditions, the second opens the dialog.
  pressIn(padTileRect(9));
  pressIn(padTileRect(9), PointerPress::kLeftDouble);
  // A double click arrives as a left press and then a double press. The count stays at 1 because
  // the second one opens the dialog instead of playing the pad again.
  EXPECT_EQ(engine->auditionRequests[9].load(), 1);
  ASSERT_EQ(platform->dialogTitles.size(), 1u);
  EXPECT_EQ(platform->dialogTitles[0], "Load a sample into the selected pad");
  EXPECT_EQ(status(), "Ready. Play MIDI notes 36-51, or click a pad.") << "cancelled: the status stays";
}

TEST_F(PointerTest, StepPresses) {
  // A right press selects the step and enters step lock mode, but leaves the step itself off. This
  // way a step can be chosen for editing without changing the pattern.
  pressIn(stepCellRect(11), PointerPress::kRight);
  EXPECT_EQ(view->selectedStep, 11);
  EXPECT_EQ(view->editMode, kEditStepLocks);
  EXPECT_EQ(cell(0, 11).on.load(), 0);
  EXPECT_EQ(status(), "STEP LOCKS: turn a pad knob to lock it for this step. Right click a knob to unlock it.");

  takeCalls();
  pressIn(stepCellRect(40));
  EXPECT_EQ(view->selectedStep, 40);
  EXPECT_EQ(cell(0, 40).on.load(), 1);
  // Switching a step on also switches on the pad's sequence, parameter 24 for pad 0. That is a
  // host parameter and needs a gesture, while the cell itself is only reported by marking the
  // project edited.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin 24", "perform 24 1", "end 24", "dirty 1"}));
  pressIn(stepCellRect(40), PointerPress::kLeftDouble);
  EXPECT_EQ(cell(0, 40).on.load(), 0) << "a double click toggles twice in all";

  // Steps beyond the pattern length toggle like the others.
  storeParam(*engine, padParamId(0, kPadPatternLength), 0.0f);
  pressIn(stepCellRect(63));
  EXPECT_EQ(cell(0, 63).on.load(), 1);
}

// Adds real files to the pointer tests: wav() writes them into a temporary folder, drop() delivers
// them at a design point, and padName() tells what a pad holds afterwards.
class DropTest : public PointerTest {
 protected:
  // A short stereo WAV file named `name` in the test's folder; UTF-8 path.
  std::string wav(const std::string& name) {
    // 4800 frames at 48000 Hz last 0.10 seconds, the length the status texts below expect. The two
    // channels get different ramps.
    audiofiles::Bytes data;
    for (int i = 0; i < 4800; ++i) {
      audiofiles::appendLE(data, static_cast<std::uint16_t>(i * 7), 2);
      audiofiles::appendLE(data, static_cast<std::uint16_t>(i * 3), 2);
    }
    const audiofiles::Bytes file = audiofiles::riffWave({audiofiles::waveFmt(audiofiles::kWavePcm, 2, 48000, 16),
                                                        audiofiles::waveData(data)});
    const std::filesystem::path path = dir.file(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // u8string() yields char8_t characters from C++20 on, so the bytes are copied over one by one
    // into a plain string.
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
  }
  void drop(DesignPoint at, const std::vector<std::string>& paths) {
    // The list only borrows the characters of `paths`, which outlive the call below.
    std::vector<const char*> list;
    for (const std::string& p : paths) list.push_back(p.c_str());
    const DesignPoint px = pixelsFor(at.x, at.y);
    onFileDrop(*view, px.x, px.y, list.data(), static_cast<int>(list.size()));
  }
  std::string padName(int pad) const {
    const Sample* s = engine->sampleSlots[pad].load();
    return s ? s->name : "";
  }
  test::TempDir dir;
};

TEST_F(DropTest, FilesFillPadsFromTheTargetAndStopAfterPad16) {
  resize(1350, 950);
  const std::vector<std::string> files = {wav("a.wav"), wav("b.wav"), wav("c.wav")};
  takeCalls();
  // Index 14 is pad 15, so the third file would need a pad 17 and is left out. It causes no error,
  // and the target stays selected rather than the last pad filled.
  drop(centre(padTileRect(14)), files);
  EXPECT_EQ(padName(14), "a.wav");
  EXPECT_EQ(padName(15), "b.wav");
  EXPECT_EQ(view->selectedPad, 14);
  // Pads are numbered from 1 in texts, so index 15 reads as pad 16. The text is that of the last
  // file loaded.
  EXPECT_EQ(status(), "Loaded pad 16: b.wav  |  0.10 seconds");
  // One mark for each file loaded, and none for the one left out.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"dirty 1", "dirty 1"}));
}

#if !defined(_WIN32)
// A named pipe dropped onto a pad is refused at once with the unsupported
// text: opening it for reading would wait for a writer, and the host with it.
TEST_F(DropTest, ANamedPipeDroppedOntoAPadIsRefusedWithoutWaiting) {
  // The name ends in .wav, so the refusal has to come from the kind of file and not from its
  // extension.
  const std::filesystem::path fifo = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string before = padName(3);
  drop(centre(padTileRect(3)), {fifo.string()});
  EXPECT_EQ(padName(3), before);
  EXPECT_EQ(status(), "Unsupported file. Use PCM WAV, AIFF or FLAC (mono/stereo, 8-32 bit or float).");
}
#endif

TEST_F(DropTest, DropOutsideThePadsGoesToTheSelectedPad) {
  const std::vector<std::string> files = {wav("one.wav"), wav("two.wav")};
  view->selectedPad = 5;
  // The waveform is not a pad, so filling starts at the selected pad and goes on to the next one.
  drop(centre(kWaveformArea), files);
  EXPECT_EQ(padName(5), "one.wav");
  EXPECT_EQ(padName(6), "two.wav");
  EXPECT_EQ(view->selectedPad, 5);

  // From the last pad there is room for one file. The second must neither replace it nor land on
  // another pad.
  view->selectedPad = 15;
  const std::string before = padName(14);
  drop(centre(kWaveformArea), {wav("last.wav"), wav("gone.wav")});
  EXPECT_EQ(padName(15), "last.wav");
  EXPECT_EQ(padName(14), before);

  // Zero files only select; a failed file keeps the pad and reports.
  drop(centre(padTileRect(2)), {});
  EXPECT_EQ(view->selectedPad, 2);
  const std::string kept = padName(2);
  takeCalls();
  drop(centre(padTileRect(2)), {(dir.path() / "missing.wav").string()});
  EXPECT_EQ(padName(2), kept);
  EXPECT_EQ(status(), "Could not open this file.");
  EXPECT_TRUE(takeCalls().empty()) << "a failed load does not mark the project edited";
}

TEST_F(DropTest, LoadButtonAndPadDoubleClickLoadTheChosenFile) {
  platform->dialogAnswer = wav("chosen.wav");
  view->selectedPad = 8;
  // The button loads into the selected pad, index 8, shown as pad 09. The double click further
  // down picks its own pad through its first press.
  press(ButtonId::kLoad);
  EXPECT_EQ(padName(8), "chosen.wav");
  EXPECT_EQ(status(), "Loaded pad 09: chosen.wav  |  0.10 seconds");
  platform->dialogAnswer = wav("double.wav");
  pressIn(padTileRect(12));
  pressIn(padTileRect(12), PointerPress::kLeftDouble);
  EXPECT_EQ(padName(12), "double.wav");
  EXPECT_EQ(view->selectedPad, 12);
}

// A dialog answers after the press that asked for it is long gone: the pad
// is the one bound when it asked, whatever changed in between.
TEST_F(DropTest, ALateAnswerLoadsIntoThePadThatAsked) {
  // Keeps the dialog open until answerHeld() is called, so that the test can change the view
  // between question and answer.
  platform->holdAnswers = true;
  // Pixel (250, 270) at 100 % is pad 16; at 125 % the same pixel is pad 11.
  onPointerPress(*view, 250, 270, PointerPress::kLeft, false);
  onPointerPress(*view, 250, 270, PointerPress::kLeftDouble, false);
  ASSERT_TRUE(platform->questionOpen());
  EXPECT_EQ(view->selectedPad, 15);
  // At 125 % pixel (250, 270) is design point (200, 216), column 2 and row 2, index 10. With the
  // selection moved to index 2 as well, looking up the pad again by pixel or by selection would
  // each load into a different, wrong pad.
  resize(1350, 950);
  view->selectedPad = 2;
  const std::string pad11 = padName(10);
  const std::string pad3 = padName(2);
  ASSERT_TRUE(platform->answerHeld(wav("late.wav")));
  EXPECT_EQ(padName(15), "late.wav");
  EXPECT_EQ(padName(10), pad11);
  EXPECT_EQ(padName(2), pad3);
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(status().rfind("Loaded pad 16: late.wav", 0), 0u) << status();

  // Cancelled late: nothing at all.
  press(ButtonId::kLoad);
  ASSERT_TRUE(platform->questionOpen());
  const std::string cancelled = status();
  ASSERT_TRUE(platform->answerHeld(""));
  EXPECT_EQ(padName(2), pad3);
  EXPECT_EQ(status(), cancelled);
}

}  // namespace
}  // namespace quor::testing

namespace quor::testing {
namespace {

// Layers through the editor: Shift+drop makes the files one pad's layers
// (ordered by name, 1..127 split evenly), Shift+LOAD adds one, a right-click
// on a layer in the waveform removes it; each is one undo entry, and undo
// brings the pad back as it was.
TEST_F(DropTest, ShiftDropShiftLoadAndRemoveLayers) {
  // Given out of order on purpose, so that the layer order below can come only from sorting by
  // name.
  const std::vector<std::string> files = {wav("snare-3.wav"), wav("snare-1.wav"), wav("snare-2.wav")};
  const std::string next = padName(3);
  // Kept to compare the pointer after undo: the very same sample object has to return to the slot,
  // not a reloaded copy.
  Sample* original = engine->sampleSlots[2].load();
  const std::size_t entries = undoCount(instance->session);
  const DesignPoint px = pixelsFor(centre(padTileRect(2)).x, centre(padTileRect(2)).y);
  std::vector<const char*> list;
  for (const std::string& p : files) list.push_back(p.c_str());
  onFileDrop(*view, px.x, px.y, list.data(), static_cast<int>(list.size()), true);
  const Sample* pad = engine->sampleSlots[2].load();
  ASSERT_EQ(layerCountOf(*pad), 3);
  EXPECT_STREQ(layerSample(*pad, 0)->name, "snare-1.wav");
  EXPECT_STREQ(layerSample(*pad, 2)->name, "snare-3.wav");
  // Layer i of n ends at 127 * (i + 1) / n, rounded down: 127 / 3 gives 42, and the next layer
  // starts at 43. The last one ends at exactly 127, so no velocity is left without a layer.
  EXPECT_EQ(layerHigh(*pad, 0), 42);
  EXPECT_EQ(layerLow(*pad, 1), 43);
  EXPECT_EQ(layerHigh(*pad, 2), 127);
  EXPECT_EQ(padName(3), next);  // the files went to one pad only
  EXPECT_EQ(undoCount(instance->session), entries + 1);
  EXPECT_EQ(view->selectedPad, 2);

  platform->dialogAnswer = wav("snare-4.wav");
  press(ButtonId::kLoad, PointerPress::kLeft, true);
  // The slot is read again after each edit, as the edit may have put another sample object there.
  pad = engine->sampleSlots[2].load();
  ASSERT_EQ(layerCountOf(*pad), 4);
  EXPECT_STREQ(layerSample(*pad, 3)->name, "snare-4.wav");
  // Adding a layer splits the range anew: with four layers the third ends at 127 * 3 / 4 = 95, so
  // the fourth starts at 96.
  EXPECT_EQ(layerLow(*pad, 3), 96);
  EXPECT_EQ(undoCount(instance->session), entries + 2);

  // A right-click in the second quarter of the waveform removes layer 2.
  const Rect second = waveformLayerRect(1, 4);
  pressIn(second, PointerPress::kRight);
  pad = engine->sampleSlots[2].load();
  ASSERT_EQ(layerCountOf(*pad), 3);
  EXPECT_STREQ(layerSample(*pad, 1)->name, "snare-3.wav");
  EXPECT_EQ(undoCount(instance->session), entries + 3);

  // Three steps back, one each for the removal, the added layer and the drop.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(onEditorKey(*view, U'z', true, false));
  EXPECT_EQ(engine->sampleSlots[2].load(), original);

  // One file that does not load refuses the whole drop: nothing changes.
  const std::string missing = dir.file("missing.wav").string();
  // The good file comes first, so a drop that loaded files one after another would already have
  // changed the pad when the second one failed.
  const char* bad[] = {files[0].c_str(), missing.c_str()};
  const std::size_t before = undoCount(instance->session);
  onFileDrop(*view, px.x, px.y, bad, 2, true);
  EXPECT_EQ(engine->sampleSlots[2].load(), original);
  EXPECT_EQ(undoCount(instance->session), before);
  EXPECT_NE(status().find("missing.wav"), std::string::npos) << status();
}

// Left presses step forward and right presses backward, wrapping at both ends. Choke and round
// robin belong to the selected pad, while swing is a single shared parameter.
TEST_F(PointerTest, ChokeAndSwingButtonsCycleAsOneEntryEach) {
  view->selectedPad = 6;
  const std::size_t entries = undoCount(instance->session);
  press(ButtonId::kChoke);
  press(ButtonId::kChoke);
  EXPECT_EQ(toPlain(padChokeParamId(6), loadParam(*engine, padChokeParamId(6))), 2.0f);
  press(ButtonId::kChoke, PointerPress::kRight);
  press(ButtonId::kChoke, PointerPress::kRight);
  press(ButtonId::kChoke, PointerPress::kRight);
  // From 2, three steps back go to 1, to 0 and then around to 8. The five quick presses still make
  // five undo entries and are not merged into one.
  EXPECT_EQ(toPlain(padChokeParamId(6), loadParam(*engine, padChokeParamId(6))), 8.0f);
  EXPECT_EQ(undoCount(instance->session), entries + 5);

  // The values reached by seven presses from the starting 0.5; the seventh wraps from 0.75 back to
  // 0.5.
  const float swings[] = {0.54f, 0.58f, 0.62f, 2.0f / 3.0f, 0.7f, 0.75f, 0.5f};
  for (float expected : swings) {
    press(ButtonId::kSwing);
    EXPECT_NEAR(toPlain(kParamSwing, loadParam(*engine, kParamSwing)), expected, 1e-5f);
  }
  press(ButtonId::kSwing, PointerPress::kRight);
  EXPECT_NEAR(toPlain(kParamSwing, loadParam(*engine, kParamSwing)), 0.75f, 1e-5f);
  // 5 choke presses, 7 swing presses forward and 1 back make 13.
  EXPECT_EQ(undoCount(instance->session), entries + 13);
  ASSERT_TRUE(onEditorKey(*view, U'z', true, false));
  EXPECT_NEAR(toPlain(kParamSwing, loadParam(*engine, kParamSwing)), 0.5f, 1e-5f);

  press(ButtonId::kRoundRobin);
  EXPECT_EQ(loadParam(*engine, padRoundRobinParamId(6)), 1.0f);
  press(ButtonId::kRoundRobin);
  EXPECT_EQ(loadParam(*engine, padRoundRobinParamId(6)), 0.0f);
  // The undo above took the count from 13 down to 12, and the two round robin presses bring it to
  // 14.
  EXPECT_EQ(undoCount(instance->session), entries + 14);
}

}  // namespace
}  // namespace quor::testing
