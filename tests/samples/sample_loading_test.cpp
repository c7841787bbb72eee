/*
 * Builds small audio files in a temporary directory, loads them onto the pads of a fresh engine
 * and checks the status text, the published slot and the list of retired samples. The fixture puts
 * a known sample on one pad first, so a refused load is recognised by that same pointer still
 * sitting in the slot. Successful loads are read back through the slot. Very large files are made
 * by extending a short one, so the size limits are reached without writing the data.
 */
#include "kit/sample_loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/sample_slots.h"
#include "samples/decoder.h"
#include "samples/flac_decoder.h"
#include "kit/state_stream.h"
#include "support/flac_file.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using quor::Engine;
using quor::Sample;
using quor::test::platformPath;
using quor::test::platformPathFromUtf8;
using quor::test::TempDir;

constexpr const char* kTooLargeText = "Audio file too large or invalid. Maximum file size: 256 MB.";
constexpr const char* kUnsupportedText = "Unsupported file. Use PCM WAV, AIFF or FLAC (mono/stereo, 8-32 bit or float).";
constexpr const char* kFrameCountText = "Samples must be between 2 frames and 60 seconds, at 8-192 kHz.";
// 256 * 1024 * 1024, so the MB of the message is a binary one. A file of exactly this size passes
// the size check, one byte more does not.
constexpr std::uint64_t k256MB = 268435456;

using quor::EnginePtr;

// Copies the value's bytes in memory order. WAV fields are little-endian, so the headers come out
// right on a little-endian host. The template argument fixes the field width, which is why callers
// spell it out.
template <typename T>
void put(std::vector<std::uint8_t>& out, T value) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), b, b + sizeof value);
}

// A canonical PCM WAV header for `frames` frames; the caller appends the data.
std::vector<std::uint8_t> wavHeader(std::uint32_t frames, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
  // Bytes per frame over all channels: 2 channels of 16 bits give 2 * 2 = 4. `bits` has to be a
  // multiple of 8.
  const std::uint32_t blockAlign = channels * (bits / 8u);
  // The product is 32 bits wide. The largest header built here declares 67,108,853 frames of 4
  // bytes, 268,435,412 in all, which fits.
  const std::uint32_t dataBytes = frames * blockAlign;
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // A RIFF size leaves out the first 8 bytes of the file, so 36 of the 44 header bytes are
  // counted.
  put<std::uint32_t>(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put<std::uint32_t>(out, 16);
  put<std::uint16_t>(out, 1);
  put<std::uint16_t>(out, channels);
  put<std::uint32_t>(out, rate);
  put<std::uint32_t>(out, rate * blockAlign);
  put<std::uint16_t>(out, static_cast<std::uint16_t>(blockAlign));
  put<std::uint16_t>(out, bits);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put<std::uint32_t>(out, dataBytes);
  return out;
}

// 16-bit stereo: left frame k is k & 0x3FFF, right its negation.
std::vector<std::uint8_t> stereoWav(std::uint32_t frames, std::uint32_t rate) {
  std::vector<std::uint8_t> out = wavHeader(frames, rate, 2, 16);
  for (std::uint32_t k = 0; k < frames; ++k) {
    // The mask keeps the value within 0..16383, so its negation fits 16 bits too. The ramp starts
    // again from 0 at frame 16384.
    const auto value = static_cast<std::int16_t>(k & 0x3FFF);
    put<std::int16_t>(out, value);
    put<std::int16_t>(out, static_cast<std::int16_t>(-value));
  }
  return out;
}

// The same audio as stereoWav, as a FLAC stream of fixed-prediction
// subframes in mid/side coding.
std::vector<std::uint8_t> stereoFlac(std::uint32_t frames, std::uint32_t rate) {
  std::vector<std::vector<std::int64_t>> pcm(2, std::vector<std::int64_t>(frames));
  for (std::uint32_t k = 0; k < frames; ++k) {
    pcm[0][k] = k & 0x3FFF;
    // Negates the stored signed 64-bit value; negating the unsigned k would wrap instead.
    pcm[1][k] = -pcm[0][k];
  }
  quor::flacfile::Options o;
  o.rate = rate;
  // With right = -left the mid channel is 0 and the side channel, left minus right, is twice the
  // left one, so neither channel comes out right unless the decoder undoes the coding.
  o.stereo = quor::flacfile::Stereo::kMidSide;
  return quor::flacfile::writeFlac(o, pcm);
}

std::vector<std::uint8_t> mono8BitWav(std::uint32_t frames, std::uint32_t rate) {
  std::vector<std::uint8_t> out = wavHeader(frames, rate, 1, 8);
  // 8-bit WAV data is unsigned with 0x80 as its middle, so this is silence. A frame takes one byte
  // on disk but 8 once loaded as two floats, which keeps the files for the 512 MiB test small.
  out.resize(out.size() + frames, 0x80);
  return out;
}

class SampleLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = quor::newEngine();
    previous = quor::createSample(8, 22050.0);
    std::strcpy(previous->name, "previous");
    // The engine owns the sample from here on. The fixture keeps the raw pointer for comparison
    // and must not free it.
    quor::publishSample(*engine, kPad, previous);
  }

  // The stream closes when the function returns, so the bytes are in the file before the caller
  // resizes or loads it.
  std::filesystem::path writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = dir.file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // A file of `size` bytes that starts with `head` and holds zeros after it,
  // without writing them.
  std::filesystem::path sparseFile(const std::string& name, std::uint64_t size, const std::vector<std::uint8_t>& head) {
    const std::filesystem::path path = writeFile(name, head);
    std::filesystem::resize_file(path, size);
    return path;
  }

  bool load(int pad, const std::filesystem::path& path) {
    // A temporary string from platformPath lives until the end of this full expression, long
    // enough for the call but not for keeping the pointer.
    return quor::loadSampleFile(*engine, pad, platformPath(path).c_str(), status);
  }

  // Checks the pointer as well as the name, since a reloaded copy would carry an equal name. The
  // empty retired list shows that the old sample was not set aside for later freeing either.
  void expectRefused(const std::filesystem::path& path, const char* text) {
    EXPECT_FALSE(load(kPad, path));
    EXPECT_STREQ(status, text);
    EXPECT_EQ(engine->sampleSlots[kPad].load(), previous);
    EXPECT_STREQ(previous->name, "previous");
    EXPECT_EQ(engine->retiredSamples, nullptr);
  }

  static constexpr int kPad = 2;
  TempDir dir;
  EnginePtr engine;
  // Stale as soon as a load onto kPad succeeds; after that it may be compared but not
  // dereferenced.
  Sample* previous = nullptr;
  char status[quor::kStatusTextBytes] = {};
};

TEST_F(SampleLoading, RefusedFilesLeaveThePreviousSample) {
  struct Case {
    std::filesystem::path path;
    const char* text;
  };
  // Eleven and twelve bytes sit on either side of the smallest accepted size: the first is refused
  // for its size, the second gets as far as the format check. huge.wav starts with a valid header,
  // so its size is the reason for the refusal.
  const Case cases[] = {
      {dir.file("missing.wav"), "Could not open this file."},
      {writeFile("empty.wav", {}), kTooLargeText},
      {writeFile("eleven.wav", std::vector<std::uint8_t>(11, 'R')), kTooLargeText},
      {sparseFile("huge.wav", k256MB + 1, stereoWav(2, 44100)), kTooLargeText},
      {writeFile("twelve.wav", std::vector<std::uint8_t>(12, 'x')), kUnsupportedText},
      {writeFile("text.wav", std::vector<std::uint8_t>(5000, 'x')), kUnsupportedText},
      {writeFile("damaged.flac",
                 [] {
                   std::vector<std::uint8_t> flac = stereoFlac(10000, 44100);
                   flac.back() ^= 1;  // the last frame's CRC-16
                   return flac;
                 }()),
       quor::kFlacChecksumMessage},
      {writeFile("cut.flac",
                 [] {
                   std::vector<std::uint8_t> flac = stereoFlac(10000, 44100);
                   flac.resize(flac.size() / 2);
                   return flac;
                 }()),
       quor::kFlacTruncatedMessage},
  };
  // The cases share one engine without a reset. That works because a refusal has to leave it as it
  // was, but one wrongly accepted file makes the later cases fail as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    expectRefused(c.path, c.text);
  }
}

// What is no regular file is refused at once, never waited on: opening a
// named pipe for reading would wait for a writer, and a device may never end.
TEST_F(SampleLoading, NoRegularFileIsRefusedWithoutWaiting) {
  struct Case {
    std::filesystem::path path;
    const char* text;
  };
  std::filesystem::create_directory(dir.file("folder.wav"));
#if defined(_WIN32)
  const Case cases[] = {{"NUL", kUnsupportedText}, {dir.file("folder.wav"), "Could not open this file."}};
#else
  const std::filesystem::path fifo = dir.file("pipe.wav");
  // Nobody opens the pipe for writing, so a loader that opened it in blocking mode would hang the
  // test. If the pipe could not be made, the case would meet a missing file instead, hence the
  // assertion.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {{fifo, kUnsupportedText}, {"/dev/zero", kUnsupportedText}, {dir.file("folder.wav"), kUnsupportedText}};
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    expectRefused(c.path, c.text);
  }
}

TEST_F(SampleLoading, FileOfExactly256MBPassesTheSizeCheckAndIsRefusedForItsLength) {
  // A 16-bit stereo header declaring the whole file as data: the size limit
  // lets it through to the decoder, which refuses it as far beyond 60 s.
  const std::vector<std::uint8_t> head = wavHeader(static_cast<std::uint32_t>((k256MB - 44) / 4), 44100, 2, 16);
  const std::filesystem::path path = sparseFile("limit.wav", k256MB, head);
  expectRefused(path, kFrameCountText);
}

TEST_F(SampleLoading, FileShorterThanItsReportedSizeIsAShortRead) {
  // Kernel attribute files report a size of one page but deliver a few bytes.
  for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    std::error_code error;
    // With an error code the call does not throw: for a missing file it returns the largest value,
    // which is not 4096, and the next candidate is tried.
    if (std::filesystem::file_size(candidate, error) != 4096 || error) continue;
    expectRefused(candidate, "Could not read the complete file.");
    return;
  }
  GTEST_SKIP() << "no kernel attribute file to read";
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Keeps the process's address space from growing by more than `headroom`.
void capAddressSpace(rlim_t headroom) {
  // The first number in statm is the size of the address space in pages. If it cannot be read,
  // pages is 0 and the cap is the headroom alone.
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit cap{};
  cap.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
  // Lowering the hard limit cannot be undone by an ordinary process, so this must run in a child
  // process.
  cap.rlim_max = cap.rlim_cur;
  ::setrlimit(RLIMIT_AS, &cap);
}

TEST_F(SampleLoading, BufferThatCannotBeAllocatedIsReported) {
  // The file just passes the size check, so the loader goes on to ask for 256 MiB, against 64 MiB
  // of headroom.
  const std::filesystem::path path = sparseFile("big.wav", k256MB, stereoWav(2, 44100));
  // The statement runs in a child process, which keeps the cap away from the other tests. Only the
  // exit code comes back, so the checks are folded into one flag.
  EXPECT_EXIT(
      {
        capAddressSpace(64u << 20);
        const bool loaded = load(kPad, path);
        const bool ok = !loaded && std::strcmp(status, "Not enough memory to load the file.") == 0 &&
                        engine->sampleSlots[kPad].load() == previous;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(SampleLoading, LoadedSampleIsNamedPublishedAndReported) {
  const std::vector<std::uint8_t> wav = stereoWav(66150, 44100);  // 1.5 s
  ASSERT_TRUE(load(kPad, writeFile("kick.wav", wav)));
  EXPECT_STREQ(status, "Loaded pad 03: kick.wav  |  1.50 seconds");
  const Sample* sample = engine->sampleSlots[kPad].load();
  ASSERT_NE(sample, nullptr);
  EXPECT_NE(sample, previous);
  EXPECT_STREQ(sample->name, "kick.wav");
  EXPECT_EQ(sample->frameCount, 66150u);
  // Frames are interleaved: index 2 * k is left, 2 * k + 1 right. Dividing by 32768 is exact in a
  // float, so plain equality is enough.
  EXPECT_EQ(sample->frames[2 * 100], 100.0f / 32768.0f);
  EXPECT_EQ(sample->frames[2 * 100 + 1], -100.0f / 32768.0f);
  EXPECT_EQ(engine->retiredSamples, nullptr);  // nobody played the previous sample: freed at once

  ASSERT_TRUE(load(15, writeFile("hat.wav", stereoWav(4410, 44100))));
  EXPECT_STREQ(status, "Loaded pad 16: hat.wav  |  0.10 seconds");
  // hat.wav has just loaded on pad 15, so the pad index 16, one past the last, is what gets
  // refused.
  EXPECT_FALSE(quor::loadSampleFile(*engine, 16, platformPath(dir.file("hat.wav")).c_str(), status));
}

TEST_F(SampleLoading, FlacFileLoadsLikeItsWav) {
  ASSERT_TRUE(load(kPad, writeFile("kick.flac", stereoFlac(66150, 44100))));
  EXPECT_STREQ(status, "Loaded pad 03: kick.flac  |  1.50 seconds");
  const Sample* flac = engine->sampleSlots[kPad].load();
  ASSERT_NE(flac, nullptr);
  EXPECT_STREQ(flac->name, "kick.flac");
  // The WAV goes onto the next pad so that both samples stay alive for the comparison.
  ASSERT_TRUE(load(kPad + 1, writeFile("kick.wav", stereoWav(66150, 44100))));
  const Sample* wav = engine->sampleSlots[kPad + 1].load();
  ASSERT_EQ(flac->frameCount, wav->frameCount);
  EXPECT_EQ(std::memcmp(flac->frames, wav->frames, 8u * wav->frameCount), 0);
}

TEST_F(SampleLoading, NameComesFromTheFileNameInUtf8) {
  const std::string name = "B\xC3\xA4ss \xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0 \xF0\x9F\xA5\x81.wav";  // "Bäss ドラム 🥁.wav"
  ASSERT_TRUE(load(0, writeFile(name, stereoWav(480, 48000))));
  EXPECT_EQ(std::string(engine->sampleSlots[0].load()->name), name);
  EXPECT_EQ(std::string(status), "Loaded pad 01: " + name + "  |  0.01 seconds");
}

// The name buffer holds 128 bytes, 127 and a terminator. A character that does not fit whole is
// dropped: 126 letters and a two-byte é would need 128 bytes, so 126 remain, while 125 and é make
// exactly 127. A path ending in a separator gives an empty name.
TEST(SampleFileName, LastComponentAfterEitherSeparatorCutAt127Bytes) {
  const std::string e = "\xC3\xA9";              // é, two bytes
  const std::string drum = "\xF0\x9F\xA5\x81";   // 🥁, four bytes
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"kick.wav", "kick.wav"},
      {"/home/user/kits/kick.wav", "kick.wav"},
      {"C:\\Samples\\Drums\\snare.aif", "snare.aif"},
      {"C:\\Samples/Drums\\808/clap.wav", "clap.wav"},
      {"D:/one\\two/", ""},
      {"/x/" + e + "t" + e + " " + drum + ".wav", e + "t" + e + " " + drum + ".wav"},
      {"/x/" + std::string(200, 'a'), std::string(127, 'a')},
      {"/x/" + std::string(125, 'a') + e, std::string(125, 'a') + e},
      {"/x/" + std::string(126, 'a') + e, std::string(126, 'a')},
      {"/x/" + std::string(124, 'a') + drum, std::string(124, 'a')},
      {"/x/" + std::string(123, 'a') + drum + "b", std::string(123, 'a') + drum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char name[quor::kSampleNameBytes];
    // Filled with letters so that a missing terminator shows up as extra characters in the
    // comparison.
    std::memset(name, 'z', sizeof name);
    quor::pathFileNameUtf8(platformPathFromUtf8(c.path).c_str(), name, quor::kSampleNameBytes);
    EXPECT_EQ(std::string(name), c.name);
  }
}

TEST_F(SampleLoading, KitFrameDataStaysWithin512MiB) {
  quor::publishSample(*engine, kPad, nullptr);
  // Zeroed, never-written frame buffers cost address space only.
  for (int pad = 0; pad < 5; ++pad) quor::publishSample(*engine, pad, quor::createSample(quor::kMaxSampleFrames, 48000.0));
  quor::publishSample(*engine, 5, quor::createSample(9000000, 48000.0));
  // 512 MiB divided by 8 bytes per stereo float frame is 67,108,864 frames, less what the six pads
  // above hold.
  constexpr std::uint32_t kLeft = 67108864u - 5u * quor::kMaxSampleFrames - 9000000u;  // frames up to the limit

  const std::filesystem::path over = writeFile("over.wav", mono8BitWav(kLeft + 1, 48000));
  EXPECT_FALSE(load(6, over));
  EXPECT_STREQ(status, "The kit's embedded audio would exceed 512 MB. This sample was not loaded.");
  EXPECT_EQ(engine->sampleSlots[6].load(), nullptr);

  const std::filesystem::path fits = writeFile("fits.wav", mono8BitWav(kLeft, 48000));
  ASSERT_TRUE(load(6, fits));
  // Replacing a pad does not count the sample it replaces.
  ASSERT_TRUE(load(6, fits));
  // The limit still applies on an occupied pad, and the refusal keeps the sample that was there.
  EXPECT_FALSE(load(6, over));
  EXPECT_STREQ(engine->sampleSlots[6].load()->name, "fits.wav");
}

}  // namespace
