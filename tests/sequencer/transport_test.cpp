// Start, stop, jumps and loops of the host transport; the tempo it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "sequencer/song.h"

namespace quor::test {
namespace {

// One pad for each way a voice can start here, so a trigger's pad tells its origin: the first two
// are stepped by the sequencer, the others by a MIDI note and an audition request.
constexpr int kOneShotPad = 0;
constexpr int kGatePad = 1;
constexpr int kMidiPad = 2;
constexpr int kAuditionPad = 3;

// Sequencer voices on a ONE SHOT and a GATE pad, a MIDI voice and an
// audition voice, all sounding 3000 samples into step 0.
void startFourVoices(Song& song) {
  // The ASSERT at the end leaves only this helper, not the calling test, which would go on with
  // fewer voices.
  song.enablePad(kOneShotPad);
  song.enablePad(kGatePad);
  song.setPad(kGatePad, kPadNoteMode, 1.0f);
  song.setSteps(kOneShotPad, {0});
  song.setSteps(kGatePad, {0});
  song.engine().auditionRequests[kAuditionPad].fetch_add(1);
  direct::EventList events;
  events.noteOn(10, 36 + kMidiPad, 0.8f);
  song.render(512, nullptr, &events);
  // Sample 3000 is halfway through the 6000-sample step 0, so small drifts either way cross no
  // step boundary.
  song.play(3000 - 512, 512);
  ASSERT_EQ(song.triggers().size(), 4u);
}

// Takes the voice from the pad's first logged trigger, so the log must not have been cleared;
// at(0) throws when the pad has none. The reference is to the engine's own slot and shows its
// state after later blocks too.
const Voice& voiceOf(Song& song, int pad) { return song.engine().voices[song.triggersOf(pad).at(0).voice]; }

// The change is made between two blocks; releases tells whether the sequencer's voices must be
// releasing after the next one.
struct TransportCase {
  const char* name;
  std::function<void(Song&)> change;
  bool releases;
};

TEST(Transport, SequencerVoicesAreReleasedOnStopAndJumpButMidiAndAuditionVoicesAreNot) {
  const double q = 120.0 / (48000.0 * 60.0);
  const double tolerance = 1.0 / 480.0;  // quarter notes: 50 samples here
  // The limit is tested half a sample to either side, 49.5 and 50.5 samples, so rounding cannot
  // decide a case. The position before each change is 0.125 quarter notes: the jump to 0.05 stays
  // in step 0, and the one to 2.1 lands between sixteenths 8 and 9.
  const TransportCase cases[] = {
      {"continuing", [](Song&) {}, false},
      {"drift of 2.5 samples", [q](Song& s) { s.locate(s.position() + 2.5 * q); }, false},
      {"drift of -2.5 samples", [q](Song& s) { s.locate(s.position() - 2.5 * q); }, false},
      {"drift just inside the tolerance", [=](Song& s) { s.locate(s.position() + tolerance - 0.5 * q); }, false},
      {"drift just inside the tolerance, back", [=](Song& s) { s.locate(s.position() - tolerance + 0.5 * q); }, false},
      {"drift just beyond the tolerance", [=](Song& s) { s.locate(s.position() + tolerance + 0.5 * q); }, true},
      {"drift just beyond the tolerance, back", [=](Song& s) { s.locate(s.position() - tolerance - 0.5 * q); }, true},
      {"jump forward", [](Song& s) { s.locate(2.1); }, true},
      {"jump back inside the step", [](Song& s) { s.locate(0.05); }, true},
      {"stop", [](Song& s) { s.playing = false; }, true},
      {"position invalid", [](Song& s) { s.positionValid = false; }, true},
      {"no process context", [](Song& s) { s.withContext = false; }, true},
      {"internal sequencer switched off", [](Song& s) { s.setParam(kParamInternalSequencer, 0.0f); }, true},
  };
  for (const TransportCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    startFourVoices(song);
    c.change(song);
    song.render(64);
    // Still four: landing past the start of step 0, which is on, must not trigger it again.
    EXPECT_EQ(song.triggers().size(), 4u);
    for (int pad : {kOneShotPad, kGatePad, kMidiPad, kAuditionPad}) {
      const Voice& voice = voiceOf(song, pad);
      EXPECT_TRUE(voice.active) << "pad " << pad;
      EXPECT_EQ(voice.fromSequencer, pad == kOneShotPad || pad == kGatePad) << "pad " << pad;
      EXPECT_EQ(voice.releasing, voice.fromSequencer && c.releases) << "pad " << pad;
    }
  }
}

TEST(Transport, StoppedSequencerShowsNoStepAndStartsAgainAtTheHostPosition) {
  Song song;
  song.enablePad(0);
  song.setSteps(0, {0, 9});
  // The last rendered sample is 5999, one short of step 1, so step 0 is still shown.
  song.play(6000, 1000);
  EXPECT_EQ(song.engine().currentStep[0].load(), 0);
  song.playing = false;
  song.play(6000 * 8, 4096);
  EXPECT_EQ(song.engine().currentStep[0].load(), -1);
  EXPECT_EQ(song.triggers().size(), 1u);
  song.playing = true;
  song.locate(2.25);  // sixteenth 9
  // A one-sample block makes the logged sample exact, and shows that the step starts on the very
  // sample the host resumes at.
  song.render(1);
  ASSERT_EQ(song.triggers().size(), 2u);
  EXPECT_EQ(song.triggers()[1].sample, song.now() - 1);
  EXPECT_EQ(song.engine().currentStep[0].load(), 9);
}

TEST(Transport, LoopFromEightBackToZeroReleasesAndReplaysTheSameDecisions) {
  Song song;
  // Trigger samples must be exact to compare the two passes, and with 4096-sample blocks only the
  // probe gives that.
  song.probe = true;
  song.enablePad(0, 16);
  song.setPad(0, kPadProbability, 0.5f);
  song.setPad(0, kPadRatchets, 2.0f);
  // With all steps on, only the chance draw decides what plays. It depends on the song's sixteenth
  // and the pad, so going back to 0 must repeat it.
  for (int step = 0; step < 16; ++step) song.cell(0, step).on.store(1);
  song.setSteps(1, {0, 12});  // sixteenths 0, 12, 16 and 28 of the loop
  song.enablePad(1, 16);

  constexpr std::int64_t kLoopSamples = 8 * 24000;  // 8 quarter notes
  song.play(kLoopSamples, 4096);
  const std::vector<std::int64_t> firstPass = song.triggerSamples(0);
  // This is sixteenth 28, started at sample 168000. Its one-second sample lasts 48000 samples, so
  // it still sounds at the loop point, 24000 later. The reference is to the voice, so clearing the
  // log does not affect it.
  const Voice& held = song.engine().voices[song.triggersOf(1).back().voice];
  ASSERT_FALSE(held.releasing);

  song.clearTriggers();
  song.locate(0.0);
  // A single sample shows the release right at the jump; the rest of the pass follows below.
  song.render(1);
  EXPECT_TRUE(held.active);
  EXPECT_TRUE(held.releasing);  // the newest voice of the first pass, not restarted by the loop
  EXPECT_EQ(song.triggerSamples(1), (std::vector<std::int64_t>{kLoopSamples}));
  song.play(kLoopSamples - 1, 4096);
  std::vector<std::int64_t> secondPass = song.triggerSamples(0);
  for (std::int64_t& sample : secondPass) sample -= kLoopSamples;
  EXPECT_EQ(secondPass, firstPass);
  const std::vector<std::int64_t> expected{kLoopSamples, kLoopSamples + 72000, kLoopSamples + 96000,
                                            kLoopSamples + 168000};
  EXPECT_EQ(song.triggerSamples(1), expected);
  // Two hits on each of 32 sixteenths would make 64, so these bounds rule out a draw that passes
  // nearly everything or nothing.
  EXPECT_GT(firstPass.size(), 4u);
  EXPECT_LT(firstPass.size(), 60u);
}

TEST(Transport, InvalidPositionRunsOnFromTheLastBlockEndWithoutStepping) {
  Song song;
  song.enablePad(0);
  for (int step = 0; step < kStepsPerPad; ++step) song.cell(0, step).on.store(1);
  song.locate(3.0);
  song.render(1000);
  const double q = 120.0 / (48000.0 * 60.0);
  // The timeline anchored at 3.0 runs on, each position counted from there.
  const auto timeline = [](std::int64_t samples) { return 3.0 + static_cast<double>(samples) * 120.0 / 2880000.0; };
  // Compared exactly: a position summed up block by block could differ in its last bits from one
  // counted from the anchor.
  EXPECT_EQ(song.engine().blockEndPpq, timeline(1000));
  song.clearTriggers();
  song.positionValid = false;
  std::int64_t samples = 1000;
  for (std::int32_t n : {1000, 777, 4096, 1}) {
    const double before = song.engine().blockEndPpq;
    song.render(n);
    samples += n;
    EXPECT_EQ(song.engine().blockEndPpq, timeline(samples));
    // The step from block to block is only near n * q, since adding rounds differently from
    // counting from the anchor.
    EXPECT_NEAR(song.engine().blockEndPpq, before + n * q, 1e-12);
    EXPECT_FALSE(song.engine().seqRunning);
    EXPECT_EQ(song.engine().currentStep[0].load(), -1);
  }
  // The blocks ran past sixteenth 13 at 3.25, 6000 samples after the anchor, with every step on,
  // so the empty log proves that nothing was stepped.
  EXPECT_TRUE(song.triggers().empty());

  // Stopped but with a valid position, the host's position wins again.
  song.positionValid = true;
  song.playing = false;
  song.locate(10.0);
  song.render(100);
  EXPECT_EQ(song.engine().blockEndPpq, 10.0 + 100 * q);
}

TEST(Transport, TempoIsClampedAndNonFiniteTemposAreIgnored) {
  struct TempoCase {
    double hostTempo;
    bool valid;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Finite tempos are held to 10 to 500, even a negative one. An invalid flag, a non-finite value
  // or the huge 1e301 leaves 120 instead of the nearest limit.
  const TempoCase cases[] = {{133.5, true, 133.5}, {5.0, true, 10.0},        {900.0, true, 500.0},
                             {90.0, false, 120.0}, {std::nan(""), true, 120.0}, {inf, true, 120.0},
                             {-inf, true, 120.0},  {1e301, true, 120.0},     {-3.0, true, 10.0}};
  for (const TempoCase& c : cases) {
    // A new Song for each case keeps an earlier tempo from standing in for the expected 120.
    Song song;
    song.tempo = c.hostTempo;
    song.tempoValid = c.valid;
    song.render(16);
    EXPECT_EQ(song.engine().tempo, c.expected) << c.hostTempo;
    EXPECT_EQ(song.engine().displayTempo.load(), static_cast<float>(c.expected)) << c.hostTempo;
  }
}

TEST(Transport, PositionsOfAnyMagnitudeAreSafe) {
  const double positions[] = {1e15, -1e15, 1e18, -1e18, 1e299, -1e299, 1e301, std::nan("")};
  for (double position : positions) {
    Song song;
    song.enablePad(0);
    for (int step = 0; step < kStepsPerPad; ++step) song.cell(0, step).on.store(1);
    song.locate(position);
    // Two blocks, so that running on from the extreme position is covered as well as landing on
    // it.
    song.play(2000, 1000);
    const std::int32_t step = song.engine().currentStep[0].load();
    // Only the range is checked: -1 means no step is shown, and anything else must be a valid
    // index into the pad's steps.
    EXPECT_GE(step, -1) << position;
    EXPECT_LT(step, kStepsPerPad) << position;
  }
}

}  // namespace
}  // namespace quor::test
