// The pads' own output buses: a pad set to "Own" whose bus is active plays
// there instead of into the master bus; everything else keeps the main
// output exactly as it is without them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "busy_song.h"
#include "engine_harness.h"
#include "reference_model.h"

namespace quor::test {
namespace {

std::uint32_t bitsOf(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

void setOutputs(Engine& e, std::uint32_t ownMask) {
  for (int p = 0; p < kNumPads; ++p) storeParam(e, padOutputParamId(p), (ownMask >> p) & 1u ? 1.0f : 0.0f);
}

std::int32_t countMismatches(const std::vector<float>& a, const std::vector<float>& b) {
  std::int32_t mismatches = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) mismatches += bitsOf(a[i]) != bitsOf(b[i]) ? 1 : 0;
  return mismatches + static_cast<std::int32_t>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// The busy song (every pad, steals, delays, sends, the whole master chain)
// keeps every bit of its main output whatever buses the block gives and the
// host activates, as long as no pad both is "Own" and has its bus active
// and given; the pads' buses the block gives are then silent and flagged.
TEST(OutputBuses, MainOutputIsBitIdenticalUnlessAPadIsRouted) {
  using namespace busy_song;
  const SongOutput reference = renderSong(32, false);
  const struct Case {
    const char* what;
    std::int32_t buses;      // given to the block
    std::uint32_t active;    // published as active
    std::uint32_t own;       // pads set to "Own"
    bool nullChannels;       // the pads' buses come with null channel pointers
  } cases[] = {
      {"every bus active, every pad Main", 17, 0xFFFFu, 0u, false},
      {"no bus active, every pad Own", 17, 0u, 0xFFFFu, false},
      {"every pad Own and active, only the main buffers given", 1, 0xFFFFu, 0xFFFFu, false},
      {"every pad Own and active, null channel pointers", 17, 0xFFFFu, 0xFFFFu, true},
      {"some buses active, their pads Main, others Own", 9, 0x00F0u, 0xFF0Fu, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool auxSilent = true;
    bool flagsSet = true;
    const SongOutput out = renderSong(32, false, {}, [&](Engine& e, direct::StereoBlock& block) {
      setOutputs(e, c.own);
      setActiveOutputBuses(e, c.active);
      direct::OutputBuses buses(block.size(), c.buses);
      buses.fill(0.25f);
      for (std::int32_t b = 1; b < c.buses && c.nullChannels; ++b) buses.dropChannels(b);
      buses.render(e, block.block());
      for (std::int32_t i = 0; i < block.size(); ++i) {
        block.bus().channels32[0][i] = buses.left(0, i);
        block.bus().channels32[1][i] = buses.right(0, i);
        for (std::int32_t b = 1; b < c.buses; ++b) {
          const float expected = c.nullChannels ? 0.25f : 0.0f;  // a bus without channels is left alone
          auxSilent = auxSilent && buses.left(b, i) == expected && buses.right(b, i) == expected;
        }
      }
      for (std::int32_t b = 1; b < c.buses && !c.nullChannels; ++b) flagsSet = flagsSet && buses.buses()[b].silenceFlags == 3u;
    });
    EXPECT_EQ(countMismatches(out.left, reference.left), 0);
    EXPECT_EQ(countMismatches(out.right, reference.right), 0);
    EXPECT_TRUE(auxSilent);
    EXPECT_TRUE(flagsSet);
  }
}

// Three pads hit together, pad 5 on its own bus: bus 6 carries exactly pad
// 5's voice (after its whole chain, delay included), and the main output is
// exactly what the master bus makes of pads 2 and 9 with all three reverb
// sends, both checked against the plain model of the voices and the bus.
TEST(OutputBuses, RoutedPadIsItsVoiceSumAndMainTheRestWithEverySend) {
  EngineHarness h;
  ASSERT_TRUE(h.prepared());
  Engine& e = h.engine();
  constexpr int kPads[] = {2, 5, 9};
  constexpr int kOwn = 5;
  constexpr float kVelocity = 0.8f;
  std::vector<Frames> samples;
  for (int p : kPads) {
    samples.push_back(noiseFrames(2500 + 400 * static_cast<std::uint32_t>(p), 0.5f, static_cast<std::uint32_t>(p)));
    ASSERT_NE(h.publish(p, samples.back()), nullptr);
    h.setPad(p, kPadReverbSend, 0.2f + 0.05f * static_cast<float>(p));
    h.setPad(p, kPadDelayMix, 0.4f);
    h.setPad(p, kPadDelayTime, 20.0f + static_cast<float>(p));
    h.setPad(p, kPadPan, -0.5f + 0.1f * static_cast<float>(p));
  }
  h.setMaster(kMasterReverb, 0.6f);
  h.setMaster(kMasterCompressor, 0.5f);
  setOutputs(e, 1u << kOwn);
  setActiveOutputBuses(e, 0xFFFFu);

  float masterPlain[kNumMasterParams];
  for (int m = 0; m < kNumMasterParams; ++m) masterPlain[m] = h.plain(kFirstMasterParam + static_cast<ParamId>(m));
  ref::Master master;
  master.prepare(48000.0);
  master.resolve(masterPlain);
  ref::Voice voices[3];
  for (int n = 0; n < 3; ++n) {
    ref::Voice& v = voices[n];
    v.data = samples[static_cast<std::size_t>(n)].data();
    v.frames = static_cast<std::uint32_t>(samples[static_cast<std::size_t>(n)].size() / 2);
    v.sampleRateOfSample = 48000.0;
    v.rate = 48000.0;
    v.tempo = 120.0;
    v.capacity = static_cast<std::int32_t>(48000.0 * 1.51) + 8;
  }

  direct::EventList events;
  for (int p : kPads) events.noteOn(0, 36 + p, kVelocity);
  constexpr std::int32_t kBlock = 300;
  const double q = 120.0 / (48000.0 * 60.0);
  std::int32_t mismatches = 0;
  bool ownSounded = false;
  for (std::int32_t block = 0; block < 30; ++block) {
    direct::StereoBlock stereo(kBlock);
    stereo.setEvents(block == 0 ? &events : nullptr);
    direct::OutputBuses buses(kBlock, kNumOutputBuses);
    buses.render(e, stereo.block());
    for (std::int32_t i = 0; i < kBlock; ++i) {
      const double x = (block * kBlock + i) * q;
      if (block == 0 && i == 0) {
        for (int n = 0; n < 3; ++n) {
          float plain[kNumLockableParams];
          for (int k = 0; k < kNumLockableParams; ++k) plain[k] = h.plain(padParamId(kPads[n], k));
          voices[n].start(plain, kVelocity);
        }
      }
      float mixL = 0.0f, mixR = 0.0f, send = 0.0f, ownL = 0.0f, ownR = 0.0f;
      for (int n = 0; n < 3; ++n) {
        if (!voices[n].active) continue;
        if (kPads[n] == kOwn) {
          voices[n].render(x, ownL, ownR, send);
        } else {
          voices[n].render(x, mixL, mixR, send);
        }
      }
      float expectL, expectR;
      master.process(mixL, mixR, send, x, expectL, expectR);
      ownSounded = ownSounded || ownL != 0.0f;
      const bool same = bitsOf(buses.left(0, i)) == bitsOf(expectL) && bitsOf(buses.right(0, i)) == bitsOf(expectR) &&
                        buses.left(padOutputBus(kOwn), i) == ownL && buses.right(padOutputBus(kOwn), i) == ownR;
      if (!same && ++mismatches <= 3) {
        ADD_FAILURE() << "sample " << block * kBlock + i << ": main (" << buses.left(0, i) << ", " << buses.right(0, i)
                      << ") model (" << expectL << ", " << expectR << "), own bus (" << buses.left(padOutputBus(kOwn), i)
                      << ", " << buses.right(padOutputBus(kOwn), i) << ") model (" << ownL << ", " << ownR << ")";
      }
      for (int p = 0; p < kNumPads; ++p) {
        if (p == kOwn) continue;
        if (buses.left(padOutputBus(p), i) != 0.0f || buses.right(padOutputBus(p), i) != 0.0f) ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(ownSounded);
}

// The flags of a pad's bus say which of its channels sound in the block; a
// pad that is hard left leaves its right channel silent.
TEST(OutputBuses, SilenceFlagsPerBus) {
  EngineHarness h;
  ASSERT_TRUE(h.prepared());
  Engine& e = h.engine();
  ASSERT_NE(h.publish(3, noiseFrames(2000, 0.5f, 3)), nullptr);
  h.setPad(3, kPadPan, -1.0f);
  setOutputs(e, 1u << 3);
  setActiveOutputBuses(e, 1u << 3);
  direct::EventList events;
  events.noteOn(0, 36 + 3, 0.9f);
  direct::StereoBlock stereo(256);
  stereo.setEvents(&events);
  direct::OutputBuses buses(256, kNumOutputBuses);
  buses.render(e, stereo.block());
  EXPECT_EQ(buses.buses()[padOutputBus(3)].silenceFlags, 2u);
  EXPECT_EQ(buses.buses()[0].silenceFlags, 3u);  // no reverb send: nothing reaches the master bus
  EXPECT_EQ(buses.buses()[padOutputBus(4)].silenceFlags, 3u);
}

}  // namespace
}  // namespace quor::test
