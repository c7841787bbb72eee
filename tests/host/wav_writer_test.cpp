/*
 * Checks the WAV image made from interleaved stereo floats, byte by byte in memory and then as a
 * file on disk. The small readers at the top decode little-endian fields from the image, so the
 * checks do not depend on the byte order of those fields in memory. The file test takes the
 * in-memory image as its reference, which the layout test has pinned down.
 */
#include "host/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. The caller makes sure that four bytes exist at the offset.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

TEST(WavWriter, FloatStereoLayout) {
  const float frames[] = {0.5f, -0.25f, 1.0f, -1.0f, 1e-30f, 0.0f};
  const std::vector<std::uint8_t> wav = quor::host::encodeWavFloatStereo(frames, 3, 44100);
  // The 58 bytes are 12 for RIFF and WAVE, 26 for the format chunk, 12 for fact and 8 for the data
  // header. This is fatal on failure because the reads below index without bounds checks.
  ASSERT_EQ(wav.size(), 58u + sizeof frames);
  EXPECT_EQ(tag(wav, 0), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(tag(wav, 8), "WAVE");
  EXPECT_EQ(tag(wav, 12), "fmt ");
  EXPECT_EQ(le32(wav, 16), 18u);
  EXPECT_EQ(le16(wav, 20), 3);        // IEEE float
  EXPECT_EQ(le16(wav, 22), 2);        // channels
  EXPECT_EQ(le32(wav, 24), 44100u);   // frames per second
  EXPECT_EQ(le32(wav, 28), 352800u);  // bytes per second
  EXPECT_EQ(le16(wav, 32), 8);        // block align
  EXPECT_EQ(le16(wav, 34), 32);       // bits per sample
  EXPECT_EQ(le16(wav, 36), 0);        // extension size
  EXPECT_EQ(tag(wav, 38), "fact");
  EXPECT_EQ(le32(wav, 42), 4u);
  // Counts frames, not samples: six floats are three frames.
  EXPECT_EQ(le32(wav, 46), 3u);
  EXPECT_EQ(tag(wav, 50), "data");
  EXPECT_EQ(le32(wav, 54), sizeof frames);
  for (std::size_t i = 0; i < 6; ++i) {
    std::uint32_t expected;
    // Compares bit patterns, so even 1e-30 must be stored unchanged.
    std::memcpy(&expected, &frames[i], 4);
    EXPECT_EQ(le32(wav, 58 + 4 * i), expected) << i;
  }
}

TEST(WavWriter, RefusesAudioBeyondTheRiffLimit) {
  // 2^29 frames of 8 bytes are 2^32 bytes, one more than a 32-bit size field can hold. The null
  // pointer means the refusal must come before any sample is read.
  EXPECT_TRUE(quor::host::encodeWavFloatStereo(nullptr, std::size_t{1} << 29, 48000).empty());
  EXPECT_FALSE(quor::host::writeWavFloatStereo("never-written.wav", nullptr, std::size_t{1} << 29, 48000));
  // No frames is not an error: it gives the headers alone.
  EXPECT_EQ(quor::host::encodeWavFloatStereo(nullptr, 0, 48000).size(), 58u);
}

TEST(WavWriter, WritesTheImageToAFile) {
  const float frames[] = {0.1f, 0.2f, 0.3f, 0.4f};
  const std::string path = ::testing::TempDir() + "quor_wav_writer_test.wav";
  ASSERT_TRUE(quor::host::writeWavFloatStereo(path, frames, 2, 48000));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Larger than the 74 bytes expected, so surplus bytes in the file would be read and fail the
  // comparison.
  std::vector<std::uint8_t> read(256);
  read.resize(std::fread(read.data(), 1, read.size(), file));
  std::fclose(file);
  std::remove(path.c_str());
  EXPECT_EQ(read, quor::host::encodeWavFloatStereo(frames, 2, 48000));

  EXPECT_FALSE(quor::host::writeWavFloatStereo(::testing::TempDir() + "no-such-dir/x.wav", frames, 2, 48000));
}

}  // namespace
