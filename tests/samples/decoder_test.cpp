/*
 * Builds small WAV and AIFF files in memory, passes them to quor::decodeAudioFile and checks the
 * float frames, or the refusal message, that come back. Tables of files and expected results feed
 * the shared decode() helper, which returns the sample, or null, together with the message text.
 * The expected values follow one set of rules: integers are divided by a power of two, finite
 * floats are limited to ±8, and NaN and infinities become 0. Accepted values are mostly compared
 * bit by bit, so a difference in rounding or in the sign of zero fails. The last test feeds
 * shortened and altered files and checks only what must hold for whatever is still accepted.
 */
#include "samples/decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/audio_files.h"

namespace {

using namespace quor::audiofiles;

constexpr char kUnsupported[] = "Unsupported file. Use PCM WAV, AIFF or FLAC (mono/stereo, 8-32 bit or float).";
// Expected only when the number of frames is wrong. A rate out of range, such as 7999 Hz, is
// expected to give kUnsupported, although this text names the range too.
constexpr char kBadLength[] = "Samples must be between 2 frames and 60 seconds, at 8-192 kHz.";

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Samples are released through quor::freeSample instead of delete. unique_ptr does not call its
// deleter for a null pointer, so a refused file needs no special case.
struct SampleDeleter {
  void operator()(quor::Sample* sample) const { quor::freeSample(sample); }
};
using SamplePtr = std::unique_ptr<quor::Sample, SampleDeleter>;

struct Decoded {
  SamplePtr sample;
  std::string message;
};

// Decodes from a heap copy of exactly the file's size, so AddressSanitizer
// sees any read past the end.
Decoded decode(const Bytes& file) {
  // An empty file gets a block of one byte but is still passed with size 0. The null pointer has
  // its own test, NullBytesAreRefused.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[file.size() ? file.size() : 1]);
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  char message[quor::kDecoderMessageBytes];
  // The buffer starts without any zero byte, so a terminator found afterwards was written by the
  // decoder. If it writes none, the returned string holds the whole buffer and matches neither
  // expected message.
  std::memset(message, 'x', sizeof message);
  SamplePtr sample(quor::decodeAudioFile(copy.get(), file.size(), message));
  // memchr stops at the end of the buffer, where strlen would run on if the terminator were
  // missing.
  const void* end = std::memchr(message, 0, sizeof message);
  const std::size_t used = end ? static_cast<std::size_t>(static_cast<const char*>(end) - message) : sizeof message;
  return {std::move(sample), std::string(message, used)};
}

// The values are 64-bit so that one list can hold both ends of the 32-bit range. The caller picks
// the byte order the container needs: little-endian for WAV and for AIFC "sowt", big-endian for
// other AIFF data.
Bytes ints(std::initializer_list<std::int64_t> values, int bytes, bool bigEndian) {
  Bytes out;
  for (std::int64_t v : values) appendInt(out, v, bytes, bigEndian);
  return out;
}
Bytes floats32(std::initializer_list<float> values, bool bigEndian) {
  Bytes out;
  for (float v : values) appendFloat32(out, v, bigEndian);
  return out;
}
Bytes floats64(std::initializer_list<double> values, bool bigEndian) {
  Bytes out;
  for (double v : values) appendFloat64(out, v, bigEndian);
  return out;
}
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Expected values of the integer rules, evaluated in double precision.
float i16(double v) { return static_cast<float>(v / 32768.0); }
// A 24-bit integer fits a float's significand, so the result is exact: i24(8388607) is the largest
// float below 1.
float i24(double v) { return static_cast<float>(v / 8388608.0); }
// A 32-bit integer can need more digits than a float has, so the cast rounds to nearest:
// i32(2147483647) is 1 - 2^-31 in double precision and becomes exactly 1.0f.
float i32(double v) { return static_cast<float>(v / 2147483648.0); }

// The frames vector holds two floats for each frame even when the file is mono, so the expected
// frame count is half its size.
struct GoodCase {
  const char* name;
  Bytes file;
  // A double, because an AIFF rate can have a fraction: one row uses 22254.54545454545 Hz and
  // expects it back unchanged.
  double rate;
  std::vector<float> frames;  // interleaved left, right as stored
};

// Each mono value appears twice: left and right are the same sample.
std::vector<float> mono(std::initializer_list<float> values) {
  std::vector<float> out;
  for (float v : values) {
    out.push_back(v);
    out.push_back(v);
  }
  return out;
}

// Expected values are written out by hand or through i16, i24 and i32. Unsigned 8-bit bytes are
// centred on 128, so 0xFF gives (255 - 128) / 128 = 0.9921875. In the row with a wider frame, each
// frame takes 6 bytes, of which the last two (0x7777) must be skipped. A COMM frame count of 0
// sets no limit, a count of 2 cuts five stored values to two, and a count of 1000 yields just the
// two frames present.
std::vector<GoodCase> goodCases() {
  const Bytes pad3 = {1, 2, 3};
  return {
      {"wave u8 mono", riffWave({waveFmt(kWavePcm, 1, 8000, 8), waveData({0x80, 0x00, 0xFF})}), 8000,
       mono({0.0f, -1.0f, 0.9921875f})},
      {"wave s16 stereo",
       riffWave({waveFmt(kWavePcm, 2, 44100, 16), waveData(ints({16384, -32768, 32767, 0, -1, 1}, 2, false))}), 44100,
       {0.5f, -1.0f, i16(32767), 0.0f, i16(-1), i16(1)}},
      {"wave s24 mono",
       riffWave({waveFmt(kWavePcm, 1, 48000, 24),
                 waveData({0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF})}),
       48000, mono({-1.0f, 0.5f, i24(8388607), i24(1), i24(-1)})},
      {"wave s32 stereo",
       riffWave({waveFmt(kWavePcm, 2, 96000, 32),
                 waveData(ints({INT32_MIN, 0x40000000, 0x7FFFFFFF, 1, -0x12345678, 0x00ABCDEF}, 4, false))}),
       96000, {-1.0f, 0.5f, i32(2147483647), i32(1), i32(-0x12345678), i32(0x00ABCDEF)}},
      {"wave f32 stereo limits",
       riffWave({waveFmt(kWaveFloat, 2, 44100, 32),
                 waveData(floats32({0.25f, -0.75f, 10.0f, -10.0f, kNaN, kInf, -kInf, 1e-30f, 8.0f, -8.0f}, false))}),
       44100, {0.25f, -0.75f, 8.0f, -8.0f, 0.0f, 0.0f, 0.0f, 1e-30f, 8.0f, -8.0f}},
      {"wave f64 mono limits",
       riffWave({waveFmt(kWaveFloat, 1, 22050, 64), waveData(floats64({0.1, 1e300, std::nan(""), -3.5, -1e-200}, false))}),
       22050, mono({static_cast<float>(0.1), 8.0f, 0.0f, -3.5f, -0.0f})},
      {"extensible pcm s16 stereo",
       riffWave({waveFmtExtensible(kWavePcm, 2, 48000, 16), waveData(ints({100, -200, 300, -400}, 2, false))}), 48000,
       {i16(100), i16(-200), i16(300), i16(-400)}},
      {"extensible float mono",
       riffWave({waveFmtExtensible(kWaveFloat, 1, 48000, 32), waveData(floats32({0.5f, -0.125f}, false))}), 48000,
       mono({0.5f, -0.125f})},
      {"wave stereo s16 in a wider frame",
       riffWave({waveFmt(kWavePcm, 2, 44100, 16, 6), waveData(ints({1000, -1000, 0x7777, 2000, -2000, 0x7777}, 2, false))}),
       44100, {i16(1000), i16(-1000), i16(2000), i16(-2000)}},
      {"aiff s8 mono", aiffForm(false, {aiffComm(1, 3, 8, 8000), aiffSsnd({0x80, 0x7F, 0x00})}), 8000,
       mono({-1.0f, 127.0f / 128.0f, 0.0f})},
      {"aiff s16 stereo",
       aiffForm(false, {aiffComm(2, 2, 16, 44100), aiffSsnd(ints({16384, -32768, -1, 32767}, 2, true))}), 44100,
       {0.5f, -1.0f, i16(-1), i16(32767)}},
      {"aiff s24 mono",
       aiffForm(false, {aiffComm(1, 3, 24, 48000), aiffSsnd({0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01})}),
       48000, mono({-1.0f, 0.5f, i24(1)})},
      {"aiff s32 stereo",
       aiffForm(false, {aiffComm(2, 2, 32, 44100), aiffSsnd(ints({-0x40000000, 0x01020304, INT32_MIN, -3}, 4, true))}),
       44100, {-0.5f, i32(0x01020304), -1.0f, i32(-3)}},
      {"aifc NONE s16", aiffForm(true, {aiffComm(1, 2, 16, 32000, "NONE"), aiffSsnd(ints({8192, -8192}, 2, true))}),
       32000, mono({0.25f, -0.25f})},
      {"aifc twos s24",
       aiffForm(true, {aiffComm(1, 2, 24, 32000, "twos"), aiffSsnd({0xC0, 0x00, 0x00, 0x00, 0x00, 0x02})}), 32000,
       mono({-0.5f, i24(2)})},
      {"aifc sowt s16 little-endian",
       aiffForm(true, {aiffComm(2, 2, 16, 44100, "sowt"), aiffSsnd(ints({16384, -32768, 1, -2}, 2, false))}), 44100,
       {0.5f, -1.0f, i16(1), i16(-2)}},
      {"aifc sowt s24 little-endian",
       aiffForm(true, {aiffComm(1, 2, 24, 44100, "sowt"), aiffSsnd({0x00, 0x00, 0x80, 0x01, 0x00, 0x00})}), 44100,
       mono({-1.0f, i24(1)})},
      {"aifc fl32", aiffForm(true, {aiffComm(2, 2, 32, 48000, "fl32"), aiffSsnd(floats32({0.5f, -2.0f, 9.0f, kNaN}, true))}),
       48000, {0.5f, -2.0f, 8.0f, 0.0f}},
      {"aifc FL32", aiffForm(true, {aiffComm(1, 2, 32, 48000, "FL32"), aiffSsnd(floats32({-0.75f, 1.5f}, true))}), 48000,
       mono({-0.75f, 1.5f})},
      {"aifc fl64", aiffForm(true, {aiffComm(1, 3, 64, 48000, "fl64"), aiffSsnd(floats64({0.3, -kInf, -100.0}, true))}),
       48000, mono({static_cast<float>(0.3), 0.0f, -8.0f})},
      {"aifc FL64", aiffForm(true, {aiffComm(2, 2, 64, 48000, "FL64"), aiffSsnd(floats64({1.0, -1.0, 7.5, -9.0}, true))}),
       48000, {1.0f, -1.0f, 7.5f, -8.0f}},
      // An odd-sized chunk before "fmt " is followed by its pad byte.
      {"odd chunk with pad byte",
       riffWave({Chunk{"LIST", pad3}, waveFmt(kWavePcm, 1, 8000, 8), waveData({0x90, 0x70, 0xC0})}), 8000,
       mono({0.125f, -0.125f, 0.5f})},
      // The pad byte of a last odd chunk may be missing.
      {"odd last chunk without pad byte",
       [] {
         Bytes file = riffWave({waveFmt(kWavePcm, 1, 8000, 8), waveData({0x90, 0x70, 0xC0})});
         // The data chunk has 3 bytes, so the last byte of the file is its pad and no sample is
         // lost. The size fields stay as they were built.
         file.pop_back();
         return file;
       }(),
       8000, mono({0.125f, -0.125f, 0.5f})},
      {"data before fmt", riffWave({waveData(ints({-16384, 16384}, 2, false)), waveFmt(kWavePcm, 1, 8000, 16)}), 8000,
       mono({-0.5f, 0.5f})},
      {"ssnd before comm", aiffForm(false, {aiffSsnd(ints({-16384, 16384}, 2, true)), aiffComm(1, 0, 16, 11025)}), 11025,
       mono({-0.5f, 0.5f})},
      {"later chunks replace earlier ones",
       riffWave({waveFmt(kWavePcm, 2, 8000, 8), waveData({1, 2, 3, 4}), waveFmt(kWavePcm, 1, 16000, 16),
                 waveData(ints({8192, 4096}, 2, false))}),
       16000, mono({0.25f, 0.125f})},
      {"aiff declared frames limit the data",
       aiffForm(false, {aiffComm(1, 2, 16, 8000), aiffSsnd(ints({16384, -16384, 1, 2, 3}, 2, true))}), 8000,
       mono({0.5f, -0.5f})},
      {"aiff declared frames beyond the data",
       aiffForm(false, {aiffComm(1, 1000, 16, 8000), aiffSsnd(ints({16384, -16384}, 2, true))}), 8000,
       mono({0.5f, -0.5f})},
      {"ssnd offset skips filler", aiffForm(false, {aiffComm(1, 0, 8, 8000), aiffSsnd({0x40, 0xC0}, 5)}), 8000,
       mono({0.5f, -0.5f})},
      {"lowest rate", riffWave({waveFmt(kWavePcm, 1, 8000, 8), waveData({0x80, 0x80})}), 8000, mono({0.0f, 0.0f})},
      {"highest rate", riffWave({waveFmt(kWavePcm, 1, 192000, 8), waveData({0x80, 0x80})}), 192000, mono({0.0f, 0.0f})},
      {"aiff fractional rate", aiffForm(false, {aiffComm(1, 0, 8, 22254.54545454545), aiffSsnd({0, 0})}),
       22254.54545454545, mono({0.0f, 0.0f})},
      {"unknown chunks are skipped",
       riffWave({Chunk{"JUNK", Bytes(7, 0xAA)}, waveFmt(kWavePcm, 1, 8000, 8), Chunk{"cue ", Bytes(12, 0x55)},
                 waveData({0xA0, 0x60})}),
       8000, mono({0.25f, -0.25f})},
  };
}

TEST(Decoder, DecodesEverySupportedLayout) {
  for (const GoodCase& c : goodCases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.file);
    // A fatal check, since the lines below dereference the sample. It also ends the test, so the
    // rows after a refused file are not tried; the trace names the row.
    ASSERT_NE(d.sample, nullptr) << d.message;
    EXPECT_EQ(d.sample->refCount.load(), 1);
    EXPECT_EQ(d.sample->sampleRate, c.rate);
    // Fatal as well: the loop below indexes the decoded frames by the expected size, and a shorter
    // sample would be read past its end.
    ASSERT_EQ(d.sample->frameCount, c.frames.size() / 2);
    for (std::size_t k = 0; k < c.frames.size(); ++k) {
      // Bit patterns, so -0 and +0 and the exact rounding all count.
      std::uint32_t got, want;
      // Comparing with == would miss a lost sign: the f64 row expects -1e-200 to become -0.0f,
      // which equals +0.0f as a number but not as bits.
      std::memcpy(&got, &d.sample->frames[k], 4);
      std::memcpy(&want, &c.frames[k], 4);
      EXPECT_EQ(got, want) << "value " << k << ": " << d.sample->frames[k] << " vs " << c.frames[k];
    }
  }
}

// The values are interleaved, so samples[1] is the right channel of the first frame, and only that
// one is negative. Swapped channels would show there. The check at index 88199, the right channel
// of the last frame, shows that decoding reaches the end.
TEST(Decoder, OneSecondOfCdStereo) {
  std::vector<std::int16_t> samples(2 * 44100, 16384);
  samples[1] = -16384;
  const Decoded d = decode(makeWav16(2, 44100, samples));
  ASSERT_NE(d.sample, nullptr);
  EXPECT_EQ(d.sample->frameCount, 44100u);
  EXPECT_EQ(d.sample->frames[0], 0.5f);
  EXPECT_EQ(d.sample->frames[1], -0.5f);
  EXPECT_EQ(d.sample->frames[2 * 44100 - 1], 0.5f);
}

// Longer runs in every data type, mono and stereo, with sample counts that
// are no multiple of any vector width: the fast paths and their scalar tails
// must give exactly the values of the conversion rules.
struct RunFormat {
  const char* name;
  enum Container { Wave, Aiff, Aifc } container;
  // Null for Wave and Aiff. Only the AIFC rows name a compression type.
  const char* compression;
  int bits;
  bool isFloat;
  // Controls only how the test writes the sample bytes; it is not passed to the header builders.
  // It has to agree with the byte order that the container and compression type stand for, or the
  // expected values will not match.
  bool bigEndian;
};

constexpr RunFormat kRunFormats[] = {
    {"wave u8", RunFormat::Wave, nullptr, 8, false, false},    {"wave s16", RunFormat::Wave, nullptr, 16, false, false},
    {"wave s24", RunFormat::Wave, nullptr, 24, false, false},  {"wave s32", RunFormat::Wave, nullptr, 32, false, false},
    {"wave f32", RunFormat::Wave, nullptr, 32, true, false},   {"wave f64", RunFormat::Wave, nullptr, 64, true, false},
    {"aiff s8", RunFormat::Aiff, nullptr, 8, false, true},     {"aiff s16", RunFormat::Aiff, nullptr, 16, false, true},
    {"aiff s24", RunFormat::Aiff, nullptr, 24, false, true},   {"aiff s32", RunFormat::Aiff, nullptr, 32, false, true},
    {"aifc sowt s16", RunFormat::Aifc, "sowt", 16, false, false}, {"aifc sowt s24", RunFormat::Aifc, "sowt", 24, false, false},
    {"aifc sowt s32", RunFormat::Aifc, "sowt", 32, false, false}, {"aifc fl32", RunFormat::Aifc, "fl32", 32, true, true},
    {"aifc FL32", RunFormat::Aifc, "FL32", 32, true, true},    {"aifc fl64", RunFormat::Aifc, "fl64", 64, true, true},
};

// The rule for a float sample, in double precision.
float expectedFloat(double v) {
  // This has to come before the limiting: fmin and fmax would turn infinities into ±8, and
  // fmax(NaN, -8.0) returns -8, whereas the rule asks for 0 in all three cases.
  if (!std::isfinite(v)) return 0.0f;
  // Limiting happens in double precision, before the cast, so a value such as 1e300 never reaches
  // a conversion that float cannot represent. Negative zero passes through with its sign.
  return static_cast<float>(std::fmin(std::fmax(v, -8.0), 8.0));
}

TEST(Decoder, LongRunsFollowTheRulesInEveryDataType) {
  // Besides the non-finite values, the list has both limits, values just outside and just inside
  // them, negative zero, and 1e-40f, a subnormal that would be lost if small values were flushed
  // to zero.
  const float specials32[] = {kNaN, kInf, -kInf, 10.0f, -10.0f, 8.0f, -8.0f, -0.0f, 1e-40f, 8.000001f, -7.999999f};
  // 7.99999999999 lies inside the limit but rounds to 8.0f in the cast, and -1e-310 is too small
  // for a float and becomes -0.0f.
  const double specials64[] = {std::nan(""), -INFINITY, 1e300, -1e-310, 8.0000000001, -0.0, 7.99999999999, 0.1};
  // The seed is fixed, so a failure repeats on each run. The generator runs on through all
  // formats, so adding or moving a row changes the data of the rows after it. The seed must not be
  // zero, because this generator would then return zero forever.
  std::uint32_t x = 88172645u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (const RunFormat& f : kRunFormats) {
    for (int channels = 1; channels <= 2; ++channels) {
      // 37 frames leave a remainder after steps of 4, 8 or 16 values, in mono and in stereo, while
      // 64 divide evenly and leave none.
      for (std::uint32_t frames : {37u, 64u}) {
        SCOPED_TRACE(std::string(f.name) + (channels == 2 ? " stereo " : " mono ") + std::to_string(frames));
        const std::size_t count = static_cast<std::size_t>(channels) * frames;
        Bytes data;
        std::vector<float> expected;
        for (std::size_t k = 0; k < count; ++k) {
          const std::uint32_t r = next();
          if (f.isFloat && f.bits == 32) {
            // Scaling a signed 32-bit value by 2^-30 gives numbers between -2 and 2, well inside
            // the limit, so only the special values test the limiting.
            float v = static_cast<float>(static_cast<std::int32_t>(r)) * 0x1p-30f;
            // Special values go to k = 3, 8, 13 and so on. A step of 5 shares no factor with a
            // power of two, so they fall on changing positions within a vector. A mono run of 37
            // reaches the first seven entries; one of 64 reaches all eleven.
            if (k % 5 == 3) v = specials32[(k / 5) % std::size(specials32)];
            appendFloat32(data, v, f.bigEndian);
            expected.push_back(expectedFloat(v));
          } else if (f.isFloat) {
            // The result stays within about ±4. The small second term fills low digits that a
            // float cannot hold, so the conversion has to round.
            double v = static_cast<double>(static_cast<std::int32_t>(r)) * 0x1p-29 + r * 1e-12;
            if (k % 5 == 3) v = specials64[(k / 5) % std::size(specials64)];
            appendFloat64(data, v, f.bigEndian);
            expected.push_back(expectedFloat(v));
          } else if (f.bits == 8 && f.container == RunFormat::Wave) {
            // The first two bytes are the extremes, 0 for -1.0 and 255 for 0.9921875; the others
            // are the low byte of the random number.
            const std::uint8_t b = k == 0 ? 0 : k == 1 ? 255 : static_cast<std::uint8_t>(r);
            data.push_back(b);
            expected.push_back(static_cast<float>((b - 128.0) / 128.0));
          } else {
            const double full = std::ldexp(1.0, f.bits - 1);
            // Shifting the signed value right keeps its sign and its top bits, so 16-bit data
            // covers -32768 to 32767 and 32-bit data is used as it is. The next two lines force
            // both ends of the range into each run.
            std::int64_t v = static_cast<std::int32_t>(r) >> (32 - f.bits);
            if (k == 0) v = static_cast<std::int64_t>(-full);
            if (k == 1) v = static_cast<std::int64_t>(full) - 1;
            appendInt(data, v, f.bits / 8, f.bigEndian);
            expected.push_back(static_cast<float>(static_cast<double>(v) / full));
          }
        }
        const auto ch = static_cast<std::uint16_t>(channels);
        const auto bits = static_cast<std::uint16_t>(f.bits);
        const Bytes file =
            f.container == RunFormat::Wave
                ? riffWave({waveFmt(f.isFloat ? kWaveFloat : kWavePcm, ch, 44100, bits), waveData(data)})
                : aiffForm(f.container == RunFormat::Aifc, {aiffComm(ch, frames, bits, 44100, f.compression), aiffSsnd(data)});
        const Decoded d = decode(file);
        ASSERT_NE(d.sample, nullptr) << d.message;
        ASSERT_EQ(d.sample->frameCount, frames);
        for (std::uint32_t k = 0; k < frames; ++k) {
          const float left = expected[channels * k];
          // For mono, channels - 1 is 0 and both sides expect the same value; for stereo this
          // picks index 2k + 1.
          const float right = expected[channels * k + channels - 1];
          EXPECT_EQ(std::memcmp(&d.sample->frames[2 * k], &left, 4), 0) << "frame " << k << " left " << d.sample->frames[2 * k] << " vs " << left;
          EXPECT_EQ(std::memcmp(&d.sample->frames[2 * k + 1], &right, 4), 0) << "frame " << k << " right " << d.sample->frames[2 * k + 1] << " vs " << right;
        }
      }
    }
  }
}

struct BadCase {
  const char* name;
  Bytes file;
  const char* message;
};

// The size counts data bytes, not frames, so a stereo file has half as many frames. 0x80 is
// silence in unsigned 8-bit audio.
Bytes wav8(std::uint16_t channels, std::uint32_t rate, std::size_t bytes) {
  return riffWave({waveFmt(kWavePcm, channels, rate, 8), waveData(Bytes(bytes, 0x80))});
}

std::vector<BadCase> badCases() {
  // Two mono 16-bit frames are the shortest length accepted, so a row using them is refused for
  // its own defect and not for its length.
  const Bytes two16 = ints({1, 2}, 2, false);
  const Bytes goodFmtData = concat(Bytes{}, two16);
  Bytes riffAvi = riffWave({waveFmt(kWavePcm, 1, 8000, 16), waveData(two16)});
  // The form type follows the 4-byte id and the 4-byte size, hence offset 8. The rest of the file
  // stays valid.
  std::memcpy(riffAvi.data() + 8, "AVI ", 4);
  Bytes rifx = riffWave({waveFmt(kWavePcm, 1, 8000, 16), waveData(two16)});
  std::memcpy(rifx.data(), "RIFX", 4);
  Bytes svx = aiffForm(false, {aiffComm(1, 0, 16, 8000), aiffSsnd(two16)});
  std::memcpy(svx.data() + 8, "8SVX", 4);
  Bytes fmt15 = waveFmt(kWavePcm, 1, 8000, 16).body;
  fmt15.pop_back();
  Bytes ext39 = waveFmtExtensible(kWavePcm, 1, 8000, 16).body;
  ext39.pop_back();
  Bytes ext18 = waveFmt(kWaveExtensible, 1, 8000, 16).body;
  ext18.insert(ext18.end(), {0, 0});
  Bytes comm17 = aiffComm(1, 0, 16, 8000).body;
  comm17.pop_back();
  Bytes negativeRate = extended80(44100);
  // The 80-bit rate is stored big-endian, so the top bit of the first byte is the sign.
  negativeRate[0] |= 0x80;
  Bytes hugeRate = extended80(44100);
  // The sign stays clear and all 15 exponent bits are set, which the format reserves for
  // infinities and NaN.
  hugeRate[0] = 0x7F;
  hugeRate[1] = 0xFF;
  Bytes ssndBadOffset = aiffSsnd(two16).body;
  // The SSND body begins with a 4-byte big-endian offset, and the first 8 bytes are not sound
  // data. Here the body has 12 bytes, so the offset becomes 5, one more than the 4 bytes of sound
  // it may skip.
  ssndBadOffset[3] = static_cast<std::uint8_t>(ssndBadOffset.size() - 8 + 1);

  // Faults of structure, format or rate expect kUnsupported; kBadLength is for files that are
  // readable but have too few or too many whole frames. The partial frame row has 6 bytes at 4
  // bytes a frame, which makes one whole frame, and one is too few.
  return {
      {"empty", {}, kUnsupported},
      {"eleven bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, kUnsupported},
      {"header only", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, kUnsupported},
      {"nineteen bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0},
       kUnsupported},
      {"riff of another form", riffAvi, kUnsupported},
      {"rifx", rifx, kUnsupported},
      {"form of another type", svx, kUnsupported},
      {"data chunk past the end",
       riffWave({waveFmt(kWavePcm, 1, 8000, 16), withDeclaredSize(waveData(two16), 6)}), kUnsupported},
      {"chunk size far past the end",
       riffWave({waveFmt(kWavePcm, 1, 8000, 16), waveData(two16), withDeclaredSize(Chunk{"JUNK", {}}, 0xFFFFFFFF)}),
       kUnsupported},
      {"fmt shorter than 16", riffWave({Chunk{"fmt ", fmt15}, waveData(goodFmtData)}), kUnsupported},
      {"extensible shorter than 40", riffWave({Chunk{"fmt ", ext39}, waveData(two16)}), kUnsupported},
      {"extensible of 18 bytes", riffWave({Chunk{"fmt ", ext18}, waveData(two16)}), kUnsupported},
      {"adpcm tag", riffWave({waveFmt(2, 1, 8000, 16), waveData(two16)}), kUnsupported},
      {"extensible adpcm", riffWave({waveFmtExtensible(2, 1, 8000, 16), waveData(two16)}), kUnsupported},
      {"three channels", riffWave({waveFmt(kWavePcm, 3, 8000, 16), waveData(Bytes(12, 0))}), kUnsupported},
      {"no channels", riffWave({waveFmt(kWavePcm, 0, 8000, 16, 2), waveData(two16)}), kUnsupported},
      {"no fmt", riffWave({waveData(two16)}), kUnsupported},
      {"no data", riffWave({waveFmt(kWavePcm, 1, 8000, 16)}), kUnsupported},
      {"block align 0",
       [] {
         Chunk fmt = waveFmt(kWavePcm, 1, 8000, 16);
         // Bytes 12 and 13 of the format body hold the block align, the size of a frame. With 0
         // there, no frame count can be worked out, although the 4 data bytes would otherwise make
         // two frames.
         fmt.body[12] = fmt.body[13] = 0;
         return riffWave({fmt, waveData(Bytes(4, 0))});
       }(),
       kUnsupported},
      {"4000 Hz", riffWave({waveFmt(kWavePcm, 1, 4000, 16), waveData(two16)}), kUnsupported},
      {"7999 Hz", riffWave({waveFmt(kWavePcm, 1, 7999, 16), waveData(two16)}), kUnsupported},
      {"192001 Hz", riffWave({waveFmt(kWavePcm, 1, 192001, 16), waveData(two16)}), kUnsupported},
      {"0 Hz", riffWave({waveFmt(kWavePcm, 1, 0, 16), waveData(two16)}), kUnsupported},
      {"float of 16 bits", riffWave({waveFmt(kWaveFloat, 1, 8000, 16), waveData(two16)}), kUnsupported},
      {"12 bits", riffWave({waveFmt(kWavePcm, 1, 8000, 12), waveData(two16)}), kUnsupported},
      {"20 bits in a 32-bit frame", riffWave({waveFmt(kWavePcm, 1, 8000, 20, 4), waveData(Bytes(8, 0))}), kUnsupported},
      {"0 bits", riffWave({waveFmt(kWavePcm, 1, 8000, 0, 2), waveData(two16)}), kUnsupported},
      {"block align below the samples", riffWave({waveFmt(kWavePcm, 2, 8000, 16, 2), waveData(Bytes(8, 0))}),
       kUnsupported},
      {"comm shorter than 18", aiffForm(false, {Chunk{"COMM", comm17}, aiffSsnd(two16)}), kUnsupported},
      {"aifc comm shorter than 22", aiffForm(true, {aiffComm(1, 0, 16, 8000), aiffSsnd(two16)}), kUnsupported},
      {"aifc ima4", aiffForm(true, {aiffComm(1, 0, 16, 8000, "ima4"), aiffSsnd(two16)}), kUnsupported},
      {"aifc lowercase none", aiffForm(true, {aiffComm(1, 0, 16, 8000, "none"), aiffSsnd(two16)}), kUnsupported},
      {"negative aiff rate", aiffForm(false, {aiffCommRaw(1, 0, 16, negativeRate), aiffSsnd(two16)}), kUnsupported},
      {"infinite aiff rate", aiffForm(false, {aiffCommRaw(1, 0, 16, hugeRate), aiffSsnd(two16)}), kUnsupported},
      {"zero aiff rate", aiffForm(false, {aiffCommRaw(1, 0, 16, Bytes(10, 0)), aiffSsnd(two16)}), kUnsupported},
      {"ssnd shorter than 8", aiffForm(false, {aiffComm(1, 0, 16, 8000), Chunk{"SSND", Bytes(7, 0)}}), kUnsupported},
      {"ssnd offset past its size", aiffForm(false, {aiffComm(1, 0, 16, 8000), Chunk{"SSND", ssndBadOffset}}),
       kUnsupported},
      {"a wave fmt inside aiff is not a format",
       aiffForm(false, {waveFmt(kWavePcm, 1, 8000, 16), aiffSsnd(ints({1, 2}, 2, true))}), kUnsupported},
      {"one frame", riffWave({waveFmt(kWavePcm, 1, 8000, 16), waveData(ints({1}, 2, false))}), kBadLength},
      {"no frames", riffWave({waveFmt(kWavePcm, 1, 8000, 16), waveData({})}), kBadLength},
      {"a partial frame only", riffWave({waveFmt(kWavePcm, 2, 8000, 16), waveData(Bytes(6, 0))}), kBadLength},
      {"aiff declares one frame",
       aiffForm(false, {aiffComm(1, 1, 16, 8000), aiffSsnd(ints({1, 2, 3}, 2, true))}), kBadLength},
      {"61 seconds at 44.1 kHz", wav8(1, 44100, 61 * 44100), kBadLength},
      {"one frame over 60 seconds at 8 kHz", wav8(1, 8000, 60 * 8000 + 1), kBadLength},
  };
}

TEST(Decoder, RefusesWithTheRightMessage) {
  for (const BadCase& c : badCases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.file);
    // Neither check is fatal, since nothing is dereferenced here, so all rows run even after a
    // failure.
    EXPECT_EQ(d.sample, nullptr);
    EXPECT_EQ(d.message, c.message);
  }
}

// 960000 bytes of 8-bit stereo make 480000 frames, exactly 60 seconds at 8 kHz. Together with the
// refused file of 480001 frames, this fixes the limit as inclusive.
TEST(Decoder, SixtySecondsIsTheLongestSound) {
  const Decoded d = decode(wav8(2, 8000, 2 * 60 * 8000));
  ASSERT_NE(d.sample, nullptr) << d.message;
  EXPECT_EQ(d.sample->frameCount, 480000u);
}

// Calls the decoder directly, because decode() never passes a null pointer. The size of 100 makes
// the pointer the only reason to refuse.
TEST(Decoder, NullBytesAreRefused) {
  char message[quor::kDecoderMessageBytes] = {};
  EXPECT_EQ(quor::decodeAudioFile(nullptr, 100, message), nullptr);
  EXPECT_STREQ(message, kUnsupported);
}

// Every prefix of valid files, and every file with one byte changed, is
// decoded from an exactly sized buffer: none may read out of bounds, and a
// prefix that cuts into a chunk must fail.
TEST(Decoder, TruncatedAndCorruptedFilesStayInBounds) {
  const std::vector<Bytes> files = {
      riffWave({Chunk{"LIST", {1, 2, 3}}, waveFmtExtensible(kWaveFloat, 2, 44100, 32),
                waveData(floats32({0.5f, -0.5f, 0.25f, -0.25f}, false))}),
      riffWave({waveFmt(kWavePcm, 2, 48000, 24), waveData(Bytes(18, 0x7F))}),
      aiffForm(true, {aiffComm(2, 3, 16, 44100, "sowt"), aiffSsnd(Bytes(12, 0x40), 3)}),
      aiffForm(false, {aiffComm(1, 4, 24, 8000), aiffSsnd(Bytes(12, 0x81))}),
      aiffForm(true, {aiffComm(1, 2, 64, 96000, "fl64"), aiffSsnd(floats64({0.5, -0.5}, true))}),
  };
  std::uint32_t x = 2463534242u;
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(f);
    const Bytes& file = files[f];
    ASSERT_NE(decode(file).sample, nullptr);
    // The longest prefix tried lacks two bytes, because the last byte of a file may be only
    // padding and a file without it is still accepted. In the "sowt" file the SSND body is 8 + 3 +
    // 12 = 23 bytes, so it ends in such a pad.
    for (std::size_t cut = 0; cut < file.size() - 1; ++cut) {
      const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(decode(prefix).sample, nullptr) << "prefix " << cut;
    }
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (int trial = 0; trial < 4; ++trial) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        Bytes changed = file;
        changed[at] = static_cast<std::uint8_t>(x);
        const Decoded d = decode(changed);
        // Either outcome is allowed, since a changed sample byte still leaves a valid file and the
        // random byte may equal the old one. An accepted file must still keep the decoder's
        // promises: at least two frames and values within ±8. A NaN would fail the comparison too.
        if (d.sample) {
          EXPECT_GE(d.sample->frameCount, 2u);
          for (std::uint32_t k = 0; k < 2 * d.sample->frameCount; ++k) EXPECT_LE(std::fabs(d.sample->frames[k]), 8.0f);
        }
      }
    }
  }
}

}  // namespace
