// A busy song rendered through renderBlock in host blocks of very different
// sizes: every pad sounds (stealing its voices), the sequencer steps with
// ratchets, chance and locks, MIDI notes arrive at many offsets, the host
// automates, auditions and loops, and every effect stage of the pads and of
// the master bus is on. The output must not depend on the block size, and
// it must stay exactly the sound this engine has always made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "busy_song.h"
#include "engine/voice_paths.h"

namespace quor::test {
namespace {

using namespace busy_song;

// The bits of the whole song at 32-sample blocks, captured from the
// sample-by-sample renderer. It guards the sound itself: any change to a
// voice, a stage, the sequencer's timing or the master bus that moves one
// output bit anywhere in the song moves it (the block-size comparison below
// only shows that every block size agrees with itself). Windows' libm may
// round a coefficient differently in its last bit, so only the other builds
// compare it.
constexpr std::uint64_t kGoldenChecksum = 0x8bd370c120504d90ull;

TEST(BusySong, EveryBlockSizeRendersTheSameBits) {
  const SongOutput reference = renderSong(32, false);
  ASSERT_EQ(reference.left.size(), static_cast<std::size_t>(kTotal));
  EXPECT_GT(reference.voiceStarts, 300u);
  EXPECT_GT(reference.activeAtEnd, 8);
  float peak = 0.0f;
  for (std::int32_t i = 0; i < kTotal; ++i) {
    ASSERT_TRUE(std::isfinite(reference.left[i]) && std::isfinite(reference.right[i])) << "sample " << i;
    peak = std::fmax(peak, std::fmax(std::fabs(reference.left[i]), std::fabs(reference.right[i])));
  }
  EXPECT_GT(peak, 0.3f);
#ifndef _WIN32
  EXPECT_EQ(checksum(reference), kGoldenChecksum) << std::hex << "checksum 0x" << checksum(reference);
#endif

  for (std::int32_t blockSize : {1, 7, 256, 1000, 4096}) {
    SCOPED_TRACE(blockSize);
    const SongOutput out = renderSong(blockSize, blockSize == 7);
    ASSERT_EQ(out.left.size(), reference.left.size());
    EXPECT_EQ(out.voiceStarts, reference.voiceStarts);
    std::int32_t mismatches = 0;
    for (std::int32_t i = 0; i < kTotal; ++i) {
      const bool same = std::memcmp(&out.left[i], &reference.left[i], sizeof(float)) == 0 &&
                        std::memcmp(&out.right[i], &reference.right[i], sizeof(float)) == 0;
      if (!same && ++mismatches <= 3) {
        ADD_FAILURE() << "sample " << i << ": (" << out.left[i] << ", " << out.right[i] << ") instead of ("
                      << reference.left[i] << ", " << reference.right[i] << ")";
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// The voices render through one of several instruction-set paths, chosen
// by the processor's features; every path this machine can run must give
// the baseline's bits, in single- and double-precision output alike.
TEST(BusySong, EveryVoicePathRendersTheSameBits) {
  const VoicePath chosen = activeVoicePath();
  ASSERT_TRUE(selectVoicePath(VoicePath::Sse2));
  const SongOutput baseline = renderSong(32, false);
  ASSERT_EQ(baseline.left.size(), static_cast<std::size_t>(kTotal));
#ifndef _WIN32
  EXPECT_EQ(checksum(baseline), kGoldenChecksum) << std::hex << "checksum 0x" << checksum(baseline);
#endif
  int paths = 0;
  for (int p = 0; p < kNumVoicePaths; ++p) {
    const auto path = static_cast<VoicePath>(p);
    if (!selectVoicePath(path)) continue;
    ++paths;
    SCOPED_TRACE(voicePathName(path));
    for (const bool doublePrecision : {false, true}) {
      const SongOutput out = renderSong(doublePrecision ? 256 : 32, doublePrecision);
      ASSERT_EQ(out.left.size(), baseline.left.size());
      EXPECT_EQ(out.voiceStarts, baseline.voiceStarts);
      EXPECT_EQ(std::memcmp(out.left.data(), baseline.left.data(), out.left.size() * sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(out.right.data(), baseline.right.data(), out.right.size() * sizeof(float)), 0);
    }
  }
  EXPECT_GE(paths, 1);
  selectVoicePath(chosen);
}

}  // namespace
}  // namespace quor::test
