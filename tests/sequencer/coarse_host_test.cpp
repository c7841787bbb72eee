// Hosts that report their musical position coarsely (rounded to their own
// ticks, with jitter on top, with or without a sample position) get exactly
// the steps and the sound an exact host gets; real loops, locates, stops and
// starts still act as before; a tempo ramp stays on the host's grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/busy_song.h"
#include "engine/default_kit.h"
#include "kit/demo_pattern.h"
#include "sequencer/host_standin.h"
#include "sequencer/song.h"

namespace quor::test {
namespace {

// How far the host's reports strayed from the exact positions, in samples.
struct Strays {
  double largest = 0.0;
  int beyondThreeSamples = 0;  // reports the old three-sample rule took for jumps
  void note(double reported, double exact, double q) {
    const double samples = std::fabs(reported - exact) / q;
    largest = std::max(largest, samples);
    if (samples > 3.0) ++beyondThreeSamples;
  }
};

// The stand-ins really are coarse: their reports miss by more than the old
// rule allowed, and by no more than rounding to 1/1920 plus the jitter.
void expectCoarse(const HostReport& host, const Strays& strays, double samplesPerQuarter) {
  if (host.gridPerQuarter == 0) return;
  EXPECT_GT(strays.beyondThreeSamples, 0);
  EXPECT_LE(strays.largest, samplesPerQuarter / 3840.0 + host.jitterSamples + 1e-6);
}

// The same samples and voice starts; with sameBlocks, also the same voices
// sounding and releasing after every block.
void expectSameSound(const busy_song::SongOutput& out, const busy_song::SongOutput& reference,
                     bool sameBlocks = true) {
  ASSERT_EQ(out.left.size(), reference.left.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < reference.left.size(); ++i) {
    const bool same = std::memcmp(&out.left[i], &reference.left[i], sizeof(float)) == 0 &&
                      std::memcmp(&out.right[i], &reference.right[i], sizeof(float)) == 0;
    if (!same && ++mismatches <= 3) {
      ADD_FAILURE() << "sample " << i << ": (" << out.left[i] << ", " << out.right[i] << ") instead of ("
                    << reference.left[i] << ", " << reference.right[i] << ")";
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(out.voiceStarts, reference.voiceStarts);
  if (!sameBlocks) return;
  // The same voices sound and release after every block: no voice was
  // released by a jump the exact host did not make.
  ASSERT_EQ(out.activeVoices.size(), reference.activeVoices.size());
  for (std::size_t b = 0; b < reference.activeVoices.size(); ++b) {
    ASSERT_EQ(out.activeVoices[b], reference.activeVoices[b]) << "block " << b;
    ASSERT_EQ(out.releasingVoices[b], reference.releasingVoices[b]) << "block " << b;
  }
}

constexpr double kDemoRate = 48000.0;
constexpr double kDemoTempo = 120.0;
constexpr std::int64_t kEightBars = 32 * 24000;

// How a host turns its sample count into the musical position it reports.
// Each is within an ulp or so of the true position, and each rounds in its
// own way: at 120 BPM and 48 kHz a gate edge of the 1/128 gator falls exactly
// on every 375th sample, where such differences decide the side of the edge.
struct PositionFormula {
  const char* name;
  double (*at)(std::int64_t sample);
};

double correctlyRounded(std::int64_t sample) { return static_cast<double>(sample) * kDemoTempo / (kDemoRate * 60.0); }

const PositionFormula kPositionFormulas[] = {
    {"samples x tempo / (60 x rate)", correctlyRounded},
    {"samples x quarter notes per sample",
     [](std::int64_t sample) { return static_cast<double>(sample) * (kDemoTempo / (kDemoRate * 60.0)); }},
    {"seconds x tempo / 60",
     [](std::int64_t sample) { return static_cast<double>(sample) / kDemoRate * kDemoTempo / 60.0; }},
    {"one ulp above", [](std::int64_t sample) { return std::nextafter(correctlyRounded(sample), 1e300); }},
    {"one ulp either way by turns",
     [](std::int64_t sample) {
       return std::nextafter(correctlyRounded(sample), (sample / 32) % 2 == 0 ? 1e300 : -1e300);
     }},
};

// Eight bars of the demo groove on the default kit from the song's start.
busy_song::SongOutput renderDemo(std::int32_t blockSize, const HostReport& host, Strays& strays,
                                 const PositionFormula& formula = kPositionFormulas[1]) {
  EngineHarness h(kDemoRate);
  busy_song::SongOutput out;
  EXPECT_TRUE(h.prepared());
  Engine& e = h.engine();
  loadDefaultKit(e);
  writeDemoGroove(e);
  const double q = kDemoTempo / (kDemoRate * 60.0);
  std::uint64_t blockIndex = 0;
  direct::StereoBlock fullBlock(blockSize);
  for (std::int64_t done = 0; done < kEightBars; done += blockSize) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(blockSize, kEightBars - done));
    const double exact = formula.at(done);
    const Transport transport = reportedContext(host, kDemoTempo, kDemoRate, exact, done, blockIndex++, done == 0);
    strays.note(transport.musicalPosition, exact, q);
    std::unique_ptr<direct::StereoBlock> lastBlock;
    if (n < blockSize) lastBlock = std::make_unique<direct::StereoBlock>(n);
    direct::StereoBlock& block = lastBlock ? *lastBlock : fullBlock;
    block.setTransport(transport);
    renderBlock(e, block.block());
    std::uint64_t active = 0;
    std::uint64_t releasing = 0;
    for (int v = 0; v < kNumVoices; ++v) {
      active |= static_cast<std::uint64_t>(e.voices[v].active) << v;
      releasing |= static_cast<std::uint64_t>(e.voices[v].active && e.voices[v].releasing) << v;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      out.left.push_back(block.left(i));
      out.right.push_back(block.right(i));
    }
    out.activeVoices.push_back(active);
    out.releasingVoices.push_back(releasing);
  }
  out.voiceStarts = e.voiceSerial;
  return out;
}

TEST(CoarseHost, DemoGrooveSoundsExactlyAsWithAnExactHost) {
  for (std::int32_t blockSize : {32, 1024, 4096}) {
    SCOPED_TRACE(blockSize);
    Strays none;
    const busy_song::SongOutput reference = renderDemo(blockSize, kExactHost, none);
    EXPECT_EQ(reference.voiceStarts, 2u * (16u + 8u + 32u + 16u));
    for (const HostReport& host : kStandInHosts) {
      SCOPED_TRACE(host.name);
      Strays strays;
      expectSameSound(renderDemo(blockSize, host, strays), reference);
      expectCoarse(host, strays, 24000.0);
    }
  }
}

// The same music renders the same samples whatever the host's block size and
// however it rounds its positions: in eight bars the demo groove's 1/128
// gator passes an edge that lies exactly on a sample every 375 samples
// while its locked steps sound.
TEST(CoarseHost, DemoGrooveIsTheSameAtEveryBlockSizeAndEveryRoundingOfPositions) {
  Strays none;
  const busy_song::SongOutput reference = renderDemo(512, kExactHost, none, kPositionFormulas[0]);
  EXPECT_EQ(reference.voiceStarts, 2u * (16u + 8u + 32u + 16u));
  for (std::int32_t blockSize : {1, 32, 333, 512, 4096}) {
    SCOPED_TRACE(blockSize);
    for (const PositionFormula& formula : kPositionFormulas) {
      SCOPED_TRACE(formula.name);
      expectSameSound(renderDemo(blockSize, kExactHost, none, formula), reference, false);
    }
  }
  for (std::int32_t blockSize : {333, 512}) {
    SCOPED_TRACE(blockSize);
    for (const HostReport& host : kStandInHosts) {
      SCOPED_TRACE(host.name);
      Strays strays;
      expectSameSound(renderDemo(blockSize, host, strays, kPositionFormulas[2]), reference, false);
      expectCoarse(host, strays, 24000.0);
    }
  }
}

TEST(CoarseHost, BusySongSoundsExactlyAsWithAnExactHost) {
  using namespace busy_song;
  for (std::int32_t blockSize : {32, 1024, 4096}) {
    SCOPED_TRACE(blockSize);
    const SongOutput reference = renderSong(blockSize, false);
    for (const HostReport& host : kStandInHosts) {
      SCOPED_TRACE(host.name);
      Strays strays;
      std::uint64_t blockIndex = 0;
      const HostTransport report = [&](const HostBlock& b) {
        const Transport transport = reportedContext(host, kTempo, kRate, b.ppq, b.hostSample, blockIndex++, b.jumped);
        strays.note(transport.musicalPosition, b.ppq, b.q);
        return transport;
      };
      expectSameSound(renderSong(blockSize, false, report), reference);
      if (blockSize < 4096) expectCoarse(host, strays, kRate * 60.0 / kTempo);
    }
  }
}

// What a song with a loop from 8.0 back to 0.0, a locate forward by one bar,
// a stop and a start at another place does: every step's voice start, and
// for the loop, the locate and the stop whether the voice sounding before
// it releases.
struct Story {
  std::vector<std::pair<std::int64_t, int>> starts;  // (song sample, pad)
  std::vector<bool> released;
};

Story playStory(const HostReport& host) {
  Song song;
  song.host = host;
  song.enablePad(0);
  song.setSteps(0, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44});  // every quarter note of three bars
  song.enablePad(1);
  song.setPad(1, kPadRatchets, 3.0f);
  song.setSteps(1, {2, 13, 27, 38});
  Story story;
  const auto move = [&](const std::function<void()>& change) {
    const Voice& before = song.engine().voices[song.triggersOf(0).back().voice];
    EXPECT_FALSE(before.releasing);
    change();
    song.render(1000);
    story.released.push_back(before.active && before.releasing);
  };
  song.play(8 * 24000, 1000);
  move([&] { song.locate(0.0); });
  song.play(3 * 24000 + 500, 1000);
  move([&] { song.locate(song.position() + 4.0); });
  song.play(30000, 1000);
  move([&] { song.playing = false; });
  song.play(20000, 1000);
  song.playing = true;
  song.locate(5.9);
  song.play(31000, 1000);
  for (const Trigger& t : song.triggers()) story.starts.emplace_back(t.startedAt, t.pad);
  return story;
}

TEST(CoarseHost, LoopsLocatesStopsAndStartsStillReleaseAndRestart) {
  const Story reference = playStory(kExactHost);
  EXPECT_EQ(reference.released, (std::vector<bool>{true, true, true}));
  const auto firstStartFrom = [&](std::int64_t sample) {
    for (const auto& [at, pad] : reference.starts) {
      if (at >= sample && pad == 0) return at;
    }
    return std::int64_t{-1};
  };
  // Step 0 again right at the loop; after the locate to 7.0625 the quarter at
  // 8.0; after the start at 5.9 the quarter at 6.0.
  EXPECT_EQ(firstStartFrom(192000), 192000);
  EXPECT_EQ(firstStartFrom(192000 + 1000 + 72500), 192000 + 1000 + 72500 + 22500);
  const std::int64_t restart = 192000 + 1000 + 72500 + 1000 + 30000 + 1000 + 20000;
  EXPECT_EQ(firstStartFrom(restart), restart + 2400);
  for (const HostReport& host : kStandInHosts) {
    SCOPED_TRACE(host.name);
    const Story story = playStory(host);
    EXPECT_EQ(story.released, reference.released);
    EXPECT_EQ(story.starts, reference.starts);
  }
}

// A ramp from 100 to 140 BPM over eight bars, the tempo sent block by block:
// either the host's tempo holds within each block (its positions add up the
// blocks), or it rises steadily and the host reports the tempo at each
// block's start with the exact position of the ramp.
struct RampCase {
  const char* name;
  bool steady;
  std::int32_t blockSize;
};

constexpr double kRampSamples = 32.0 * 60.0 * 48000.0 / 120.0;  // 32 quarter notes at the mean tempo

double steadyRampPosition(double sample) {
  return (100.0 * sample + 20.0 * sample * sample / kRampSamples) / (60.0 * 48000.0);
}

TEST(CoarseHost, TempoRampFiresEverySixteenthOnceOnTheHostsGrid) {
  const RampCase cases[] = {{"tempo per block", false, 32},   {"tempo per block", false, 1024},
                            {"tempo per block", false, 4096}, {"steady ramp", true, 32},
                            {"steady ramp", true, 1024}};
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.blockSize);
    Song song;
    song.enablePad(0);
    for (int step = 0; step < kStepsPerPad; ++step) song.cell(0, step).on.store(1);
    if (c.steady) song.timeline = [](std::int64_t s) { return steadyRampPosition(static_cast<double>(s)); };
    song.tempo = 100.0;
    song.locate(0.0);
    // The host's grid: the first sample at or after each sixteenth.
    std::vector<double> grid;
    int next = 0;  // the next sixteenth of the grid
    bool released = false;
    while (song.position() < 32.0) {
      if (c.steady) {
        song.tempo = 100.0 + 40.0 * static_cast<double>(song.now()) / kRampSamples;
      } else {
        song.tempo = 100.0 + 40.0 * song.position() / 32.0;
      }
      const double p = song.position();
      const double q = song.quarterPerSample();
      for (; next * 0.25 < p + c.blockSize * q; ++next) {
        const double b = next * 0.25;
        double at = static_cast<double>(song.now()) + (b - p) / q;
        if (c.steady) {
          const double a = 20.0 / kRampSamples;
          at = (-100.0 + std::sqrt(100.0 * 100.0 + 4.0 * a * 60.0 * 48000.0 * b)) / (2.0 * a);
        }
        grid.push_back(std::ceil(at - 1e-9));
      }
      song.render(c.blockSize);
      for (const Voice& v : song.engine().voices) released |= v.active && v.releasing;
    }
    EXPECT_FALSE(released);
    const std::vector<std::int64_t> hits = song.startSamples(0);
    ASSERT_GE(grid.size(), 128u);
    ASSERT_EQ(hits.size(), grid.size());
    for (std::size_t k = 0; k < hits.size(); ++k) {
      EXPECT_LE(std::fabs(static_cast<double>(hits[k]) - grid[k]), 1.0) << "sixteenth " << k;
      if (k > 0) {
        EXPECT_GT(hits[k], hits[k - 1]) << "sixteenth " << k;
      }
    }
  }
}

// With a sample position that runs on, the musical position only guards
// against a locate it failed to show; without one, a difference beyond the
// tolerance is a jump unless it built up block by block.
TEST(CoarseHost, SamplePositionDecidesContinuityAndDriftIsNoJump) {
  const double q = 120.0 / (48000.0 * 60.0);
  const double tolerance = 1.0 / 480.0;
  const double halfTick = 0.5 / 48.0;
  const HostReport samples{"exact, sample position", 0, 0.0, true};
  struct Case {
    const char* name;
    const HostReport& host;
    std::function<void(Song&)> change;
    bool releases;
  };
  const Case cases[] = {
      {"samples on, music moves beyond the tolerance", samples, [=](Song& s) { s.nudge(tolerance + 10 * q); }, false},
      {"samples on, music moves back beyond the tolerance", samples, [=](Song& s) { s.nudge(-tolerance - 10 * q); },
       false},
      {"samples on, music moves beyond half a tick", samples, [=](Song& s) { s.nudge(halfTick + q); }, true},
      {"samples skip one", samples, [](Song& s) { s.skipSamples(1); }, true},
      {"samples skip back, music continues", samples, [](Song& s) { s.skipSamples(-48000); }, true},
      {"no samples, music moves beyond the tolerance", kExactHost, [=](Song& s) { s.nudge(tolerance + 10 * q); },
       true},
      {"no samples, music drifts beyond the tolerance in two blocks", kExactHost,
       [=](Song& s) {
         s.nudge(0.6 * tolerance);
         s.render(64);
         s.nudge(0.6 * tolerance);
       },
       false},
      {"no samples, music drifts back beyond the tolerance in two blocks", kExactHost,
       [=](Song& s) {
         s.nudge(-0.6 * tolerance);
         s.render(64);
         s.nudge(-0.6 * tolerance);
       },
       false},
      {"no samples, drift then a jump the other way", kExactHost,
       [=](Song& s) {
         s.nudge(0.6 * tolerance);
         s.render(64);
         s.nudge(-1.8 * tolerance);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    song.host = c.host;
    song.enablePad(0);
    song.setSteps(0, {0});
    song.play(3000, 500);
    const Voice& voice = song.engine().voices[song.triggersOf(0).at(0).voice];
    c.change(song);
    song.render(64);
    EXPECT_TRUE(voice.active);
    EXPECT_EQ(voice.releasing, c.releases);
    EXPECT_EQ(song.triggers().size(), 1u);
  }
}

// A host whose positions run a little faster than the tempo it reports: the
// engine re-anchors whenever the difference exceeds the tolerance, so every
// sixteenth still fires once, in order, and never farther from the host's
// grid than the tolerance.
TEST(CoarseHost, DriftFromTheReportedTempoStaysWithinTheTolerance) {
  const double hostQ = 120.06 / (48000.0 * 60.0);
  const double toleranceSamples = (1.0 / 480.0) / (120.0 / (48000.0 * 60.0));
  const HostReport samples{"exact, sample position", 0, 0.0, true};
  for (const HostReport* host : {&kExactHost, &samples}) {
    for (std::int32_t blockSize : {32, 1024}) {
      SCOPED_TRACE(host->name);
      SCOPED_TRACE(blockSize);
      Song song;
      song.host = *host;
      song.enablePad(0);
      for (int step = 0; step < kStepsPerPad; ++step) song.cell(0, step).on.store(1);
      song.timeline = [hostQ](std::int64_t s) { return static_cast<double>(s) * hostQ; };
      bool released = false;
      double largestMiss = 0.0;
      while (song.position() < 32.125) {  // half a sixteenth beyond the 129th
        song.render(blockSize);
        for (const Voice& v : song.engine().voices) released |= v.active && v.releasing;
      }
      EXPECT_FALSE(released);
      const auto grid = [hostQ](std::size_t k) { return std::ceil(static_cast<double>(k) * 0.25 / hostQ - 1e-9); };
      const std::vector<std::int64_t> hits = song.startSamples(0);
      ASSERT_EQ(hits.size(), 129u);
      for (std::size_t k = 0; k < hits.size(); ++k) {
        largestMiss = std::max(largestMiss, std::fabs(static_cast<double>(hits[k]) - grid(k)));
        if (k > 0) {
          EXPECT_GT(hits[k], hits[k - 1]) << "sixteenth " << k;
        }
      }
      EXPECT_LE(largestMiss, toleranceSamples + 1.0);
      EXPECT_GT(largestMiss, 2.0);  // the drift was there to correct
    }
  }
}

// A timeline re-anchored backwards across a tick that already fired does not
// fire it again; one re-anchored forwards across a tick fires it at once.
TEST(CoarseHost, ReanchoringNeitherRepeatsNorSkipsATick) {
  const double q = 120.0 / (48000.0 * 60.0);
  const double move = 1.0 / 480.0 + 10 * q;  // beyond the tolerance, within half a tick
  const HostReport samples{"exact, sample position", 0, 0.0, true};
  for (const double direction : {-1.0, 1.0}) {
    SCOPED_TRACE(direction);
    Song song;
    song.host = samples;
    song.enablePad(0);
    song.setSteps(0, {1, 2});
    // Step 1 starts at sample 6000: just after it backwards, just before it forwards.
    const std::int64_t until = direction < 0 ? 6010 : 6000 - 30;
    song.play(until, 997);
    song.nudge(direction * move);
    song.play(12000 - until + 100, 997);
    const auto shift = static_cast<std::int64_t>(-direction * 60.0);  // the host's grid moved by 60 samples
    std::vector<std::int64_t> expected{6000, 12000 + shift};
    if (direction > 0) expected[0] = until;
    EXPECT_EQ(song.startSamples(0), expected);
  }
}

// Positions on a grid of 1/960 quarter note, rounded down or up, at the
// extremes of tempo and rate: no report reads as a jump, and every sixteenth
// fires once. With exact jump targets the steps land where an exact host
// puts them; with a start off the grid as well, within one grid step of it.
TEST(CoarseHost, ToleranceCoversAGridOf960AtEveryTempoAndRate) {
  struct Extreme {
    double tempo;
    double rate;
    std::int32_t blockSize;
  };
  const Extreme extremes[] = {{10.0, 192000.0, 4096}, {10.0, 8000.0, 512}, {500.0, 192000.0, 1024},
                              {500.0, 8000.0, 32}};
  const HostReport hosts[] = {
      {"1/960 grid, down", 960, 0.0, false, -1, false},
      {"1/960 grid, up", 960, 0.0, false, 1, false},
      {"1/960 grid, down, start off the grid", 960, 0.0, false, -1, true},
      {"1/960 grid, up, start off the grid", 960, 0.0, false, 1, true},
  };
  for (const Extreme& x : extremes) {
    SCOPED_TRACE(x.tempo);
    SCOPED_TRACE(x.rate);
    const auto play = [&x](const HostReport& host, bool& released) {
      Song song(x.rate);
      song.host = host;
      song.tempo = x.tempo;
      song.enablePad(0);
      for (int step = 0; step < kStepsPerPad; ++step) song.cell(0, step).on.store(1);
      song.locate(0.3 + 1.0 / 7.0);  // on no grid
      const auto total = static_cast<std::int64_t>(6.1 * song.samplesPerStep());
      for (std::int64_t done = 0; done < total; done += x.blockSize) {
        song.render(x.blockSize);
        for (const Voice& v : song.engine().voices) released |= v.active && v.releasing;
      }
      return song.startSamples(0);
    };
    bool exactReleased = false;
    const std::vector<std::int64_t> reference = play(kExactHost, exactReleased);
    ASSERT_EQ(reference.size(), 6u);
    const double gridSamples = x.rate * 60.0 / x.tempo / 960.0;
    for (const HostReport& host : hosts) {
      SCOPED_TRACE(host.name);
      bool released = false;
      const std::vector<std::int64_t> starts = play(host, released);
      EXPECT_FALSE(released);
      ASSERT_EQ(starts.size(), reference.size());
      for (std::size_t k = 0; k < starts.size(); ++k) {
        if (host.roundsTargets) {
          EXPECT_LE(std::fabs(static_cast<double>(starts[k] - reference[k])), gridSamples + 1.0) << "step " << k;
        } else {
          EXPECT_EQ(starts[k], reference[k]) << "step " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quor::test
