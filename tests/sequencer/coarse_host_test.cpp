// Hosts that report their musical position coarsely (rounded to their own
// ticks, with jitter on top, with or without a sample position) get exactly
// the steps and the sound an exact host gets; real loops, locates, stops and
// starts still act as before; a tempo ramp stays on the host's grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/busy_song.h"
#include "engine/default_kit.h"
#include "sequencer/demo_pattern.h"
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

void expectSameSound(const busy_song::SongOutput& out, const busy_song::SongOutput& reference) {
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

// Eight bars of the demo groove on the default kit from the song's start.
busy_song::SongOutput renderDemo(std::int32_t blockSize, const HostReport& host, Strays& strays) {
  EngineHarness h(kDemoRate);
  busy_song::SongOutput out;
  EXPECT_TRUE(h.prepared());
  Engine& e = h.engine();
  loadDefaultKit(e);
  writeDemoGroove(e);
  const double q = kDemoTempo / (kDemoRate * 60.0);
  std::uint64_t blockIndex = 0;
  for (std::int64_t done = 0; done < kEightBars; done += blockSize) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(blockSize, kEightBars - done));
    const double exact = static_cast<double>(done) * q;
    vst3::ProcessContext context = reportedContext(host, kDemoTempo, kDemoRate, exact, done, blockIndex++, done == 0);
    strays.note(context.projectTimeMusic, exact, q);
    host::StereoBlock block(n);
    block.data().processContext = &context;
    renderBlock(e, block.data());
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
        vst3::ProcessContext context = reportedContext(host, kTempo, kRate, b.ppq, b.hostSample, blockIndex++, b.jumped);
        strays.note(context.projectTimeMusic, b.ppq, b.q);
        return context;
      };
      expectSameSound(renderSong(blockSize, false, report), reference);
      if (blockSize < 4096) expectCoarse(host, strays, kRate * 60.0 / kTempo);
    }
  }
}

}  // namespace
}  // namespace quor::test
