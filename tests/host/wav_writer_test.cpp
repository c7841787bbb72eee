/*
 * Checks stereo WAV output as bytes: an image encoded in memory, a file written in one call, and
 * files streamed block by block. The small readers at the top pick little-endian fields and
 * four-letter tags out of the bytes, so the expected header is spelled out independently of the
 * encoder. The in-memory image, checked field by field, also serves as the reference for the float
 * files. Files go to the test temp folder, are read back whole and removed before their contents
 * are compared.
 */
#include "host/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each byte is widened before its shift, since a plain byte would promote to signed int and a
// shift by 24 could reach the sign bit. The bytes 44 AC 00 00 (hex) give 44100. The index is not
// range-checked, so callers assert the size first.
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
  // 58 is 12 bytes of RIFF header, 8 + 18 of fmt, 8 + 4 of fact and 8 of data header. With 24
  // bytes of samples the image has 82 bytes, and the RIFF size field holds 74.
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
  EXPECT_EQ(le32(wav, 46), 3u);
  EXPECT_EQ(tag(wav, 50), "data");
  EXPECT_EQ(le32(wav, 54), sizeof frames);
  for (std::size_t i = 0; i < 6; ++i) {
    std::uint32_t expected;
    // Comparing bit patterns demands that samples pass through unchanged, down to 1e-30.
    std::memcpy(&expected, &frames[i], 4);
    EXPECT_EQ(le32(wav, 58 + 4 * i), expected) << i;
  }
}

TEST(WavWriter, RefusesAudioBeyondTheRiffLimit) {
  // 2^29 frames of 8 bytes make 2^32 bytes, one more than a 32-bit size field can hold. With a
  // null pointer the refusal must come before a sample is read.
  EXPECT_TRUE(quor::host::encodeWavFloatStereo(nullptr, std::size_t{1} << 29, 48000).empty());
  EXPECT_FALSE(quor::host::writeWavFloatStereo("never-written.wav", nullptr, std::size_t{1} << 29, 48000));
  EXPECT_EQ(quor::host::encodeWavFloatStereo(nullptr, 0, 48000).size(), 58u);
}

TEST(WavWriter, WritesTheImageToAFile) {
  const float frames[] = {0.1f, 0.2f, 0.3f, 0.4f};
  const std::string path = ::testing::TempDir() + "quor_wav_writer_test.wav";
  ASSERT_TRUE(quor::host::writeWavFloatStereo(path, frames, 2, 48000));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> read(256);
  read.resize(std::fread(read.data(), 1, read.size(), file));
  std::fclose(file);
  std::remove(path.c_str());
  EXPECT_EQ(read, quor::host::encodeWavFloatStereo(frames, 2, 48000));

  EXPECT_FALSE(quor::host::writeWavFloatStereo(::testing::TempDir() + "no-such-dir/x.wav", frames, 2, 48000));
}

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  std::uint8_t block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
  std::fclose(file);
  return bytes;
}

// The streaming writer in two blocks, planned for more frames than came: the
// header is patched to the frames written, integers round to the nearest
// step and clip at full scale (NaN is silence), and a float file is byte for
// byte the in-memory image.
TEST(WavWriter, StreamedFilePerEncoding) {
  const float left[] = {0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN()};
  const float right[] = {-1.0f, -0.25f, 1.5f / 32768.0f};  // the last halfway between two 16-bit steps
  struct Case {
    quor::host::WavEncoding encoding;
    std::uint16_t tag, bits;
    std::vector<std::uint8_t> samples;  // empty: compare with encodeWavFloatStereo
  };
  // In 16 bits 0.5 becomes 0x4000, -1.0 is 0x8000, 1.0 clips to 0x7FFF, -0.25 is 0xE000, NaN is 0,
  // and 1.5 steps round to 2. In 24 bits that last sample is exactly 384 steps, 0x000180.
  const Case cases[] = {
      {quor::host::WavEncoding::kInt16, 1, 16, {0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0xE0, 0x00, 0x00, 0x02, 0x00}},
      {quor::host::WavEncoding::kInt24, 1, 24,
       {0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00}},
      {quor::host::WavEncoding::kFloat32, 3, 32, {}},
  };
  const std::string path = ::testing::TempDir() + "quor_wav_stream_test.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    quor::host::WavFileWriter writer;
    ASSERT_TRUE(writer.open(path, c.encoding, 48000, 5)) << writer.errorText();
    ASSERT_TRUE(writer.write(left, right, 2));
    ASSERT_TRUE(writer.write(left + 2, right + 2, 1));
    ASSERT_TRUE(writer.finish()) << writer.errorText();
    const std::vector<std::uint8_t> wav = readAll(path);
    std::remove(path.c_str());
    // A frame takes 4, 6 or 8 bytes, so the three files have 70, 76 and 82 bytes.
    const std::uint32_t frameBytes = 2u * c.bits / 8;
    ASSERT_EQ(wav.size(), 58u + 3 * frameBytes);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le16(wav, 20), c.tag);
    EXPECT_EQ(le32(wav, 28), 48000 * frameBytes);
    EXPECT_EQ(le16(wav, 32), frameBytes);
    EXPECT_EQ(le16(wav, 34), c.bits);
    EXPECT_EQ(le32(wav, 46), 3u);  // "fact": the frames written, not the 5 planned
    EXPECT_EQ(le32(wav, 54), 3 * frameBytes);
    if (c.samples.empty()) {
      // The writer takes separate channels, the encoder interleaved frames. Comparing bytes also
      // works for the NaN, which never equals itself as a float.
      const float interleaved[] = {left[0], right[0], left[1], right[1], left[2], right[2]};
      EXPECT_EQ(wav, quor::host::encodeWavFloatStereo(interleaved, 3, 48000));
    } else {
      EXPECT_EQ(std::vector<std::uint8_t>(wav.begin() + 58, wav.end()), c.samples);
    }
  }
}

}  // namespace
