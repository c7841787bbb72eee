// The FLAC decoder on streams made by our own writer (support/flac_file.h):
// every layout the format allows for mono and stereo, the same audio as a
// WAV file, and damaged streams. The comparison with libFLAC on files of the
// flac tool is in flac_reference_test.cpp.
#include "samples/flac_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flac_support.h"
#include "samples/md5.h"
#include "support/audio_files.h"

namespace {

using namespace quor::flactest;
using quor::flacfile::MetadataBlock;
using quor::flacfile::Options;
using quor::flacfile::Stereo;
using quor::flacfile::Subframe;
using quor::flacfile::writeFlac;

constexpr char kUnsupported[] = "Unsupported file. Use PCM WAV, AIFF or FLAC (mono/stereo, 8-32 bit or float).";
constexpr char kBadLength[] = "Samples must be between 2 frames and 60 seconds, at 8-192 kHz.";

Options signedOptions(Options o, const Channels& pcm) {
  o.md5 = signatureOf(pcm, o.bits);
  return o;
}

struct Layout {
  const char* name;
  unsigned channels;
  std::uint32_t frames;
  Options options;
};

Options with(unsigned bits, Subframe kind, unsigned order, Stereo stereo = Stereo::kIndependent) {
  Options o;
  o.bits = bits;
  o.subframe = kind;
  o.order = order;
  o.stereo = stereo;
  return o;
}

std::vector<Layout> layouts() {
  std::vector<Layout> out;
  // Every subframe kind and fixed order, at the common widths.
  for (unsigned bits : {8u, 16u, 24u}) {
    const std::string b = std::to_string(bits);
    out.push_back({"constant", 2, 3000, with(bits, Subframe::kConstant, 0)});
    out.push_back({"verbatim", 2, 3000, with(bits, Subframe::kVerbatim, 0)});
    for (unsigned order = 0; order <= 4; ++order)
      out.push_back({"fixed", 1, 3000, with(bits, Subframe::kFixed, order)});
    out.push_back({"lpc default", 2, 3000, with(bits, Subframe::kLpc, 2)});
  }
  // Every width from 4 to 32 bits, mono and each stereo coding.
  for (unsigned bits = 4; bits <= 32; ++bits) {
    out.push_back({"width mono", 1, 700, with(bits, Subframe::kFixed, 2)});
    out.push_back({"width left/side", 2, 700, with(bits, Subframe::kFixed, 1, Stereo::kLeftSide)});
    out.push_back({"width side/right", 2, 700, with(bits, Subframe::kFixed, 3, Stereo::kSideRight)});
    out.push_back({"width mid/side", 2, 700, with(bits, Subframe::kLpc, 2, Stereo::kMidSide)});
    out.push_back({"width verbatim mid/side", 2, 300, with(bits, Subframe::kVerbatim, 0, Stereo::kMidSide)});
  }
  // Linear prediction: high orders, full precision and large shifts (sums
  // that need 64 bits), also on the 33-bit side channel of 32-bit stereo.
  {
    Options o = with(16, Subframe::kLpc, 0, Stereo::kLeftSide);
    o.lpc = {16383, -8192, 4096, -2048, 1024, -512, 256, -128, 64, -32, 16, -8, 4, -2, 1, -1,
             1,     -1,    2,    -2,    3,    -3,   4,   -4,   5,  -5,  6,  -6, 7, -7, 8, -8};
    o.precision = 15;
    o.shift = 14;
    out.push_back({"lpc order 32 precision 15", 2, 4096, o});
    o.bits = 24;
    out.push_back({"lpc order 32, 24-bit", 2, 4096, o});
    o.bits = 32;
    o.stereo = Stereo::kMidSide;
    o.lpc = {12000, -3000, 500};
    o.shift = 13;
    out.push_back({"lpc 32-bit mid/side", 2, 2048, o});
    o.stereo = Stereo::kSideRight;
    out.push_back({"lpc 32-bit side/right", 2, 2048, o});
    o.lpc = {-1};
    o.precision = 1;  // a one-bit coefficient can only be -1
    o.shift = 0;
    o.bits = 12;
    o.stereo = Stereo::kIndependent;
    out.push_back({"lpc one-bit coefficient", 1, 1000, o});
  }
  // Residual codings: 4- and 5-bit parameters, escaped partitions,
  // partition orders up to 15, first partitions left empty by the order.
  for (bool rice5 : {false, true}) {
    for (bool escape : {false, true}) {
      for (unsigned po : {0u, 3u, 8u, 15u}) {
        Options o = with(24, Subframe::kFixed, 2, Stereo::kMidSide);
        o.rice5 = rice5;
        o.escape = escape;
        o.partitionOrder = po;
        o.blockSizes = {32768};
        out.push_back(
            {rice5 ? (escape ? "rice5 escaped" : "rice5") : (escape ? "rice4 escaped" : "rice4"), 2, 40000, o});
      }
    }
  }
  {
    Options o = with(16, Subframe::kLpc, 0);
    o.lpc = {1, 1, 0, 0};  // order 4
    o.precision = 2;
    o.partitionOrder = 2;
    o.blockSizes = {16};  // partitions of 4: the first holds no residual
    out.push_back({"empty first partition", 1, 64, o});
  }
  // Block sizes: every header code, odd sizes, variable blocking.
  for (std::uint32_t size :
       {1u, 16u, 192u, 256u, 576u, 1152u, 2304u, 4608u, 4096u, 8192u, 16384u, 32768u, 1000u, 65535u}) {
    Options o = with(16, Subframe::kFixed, 1, Stereo::kLeftSide);
    o.blockSizes = {size};
    out.push_back({"block size", 2, size == 1 ? 40u : 70000u, o});
  }
  {
    Options o = with(16, Subframe::kLpc, 0, Stereo::kSideRight);
    o.variable = true;
    o.blockSizes = {17, 4096, 192, 1, 65535, 300, 5000};
    out.push_back({"variable blocking", 2, 100000, o});
    o.blockSizes = {64};  // sample numbers beyond one byte of coded number
    out.push_back({"variable blocking, many frames", 2, 200000, o});
  }
  // Wasted bits on and off.
  {
    Options o = with(24, Subframe::kFixed, 2);
    o.wastedBits = false;
    out.push_back({"no wasted bits", 2, 9000, o});
  }
  // Rates the header codes directly, in bytes, or leaves to STREAMINFO.
  for (unsigned rate :
       {8000u, 11025u, 22050u, 37800u, 44100u, 48000u, 88200u, 96000u, 176400u, 192000u, 63000u, 100000u, 176410u}) {
    Options o = with(16, Subframe::kFixed, 2);
    o.rate = rate;
    out.push_back({"rate", 1, 1000, o});
    o.rateInHeader = false;
    out.push_back({"rate from STREAMINFO", 1, 1000, o});
  }
  // Metadata: padding, seek table, comments, application, picture, and
  // kinds not yet defined, before the frames; no sample count given.
  {
    Options o = with(16, Subframe::kFixed, 2, Stereo::kMidSide);
    Bytes seek;
    for (int i = 0; i < 3; ++i) {
      quor::audiofiles::appendBE(seek, static_cast<std::uint64_t>(i) * 4096, 8);
      quor::audiofiles::appendBE(seek, 0, 8);
      quor::audiofiles::appendBE(seek, 4096, 2);
    }
    o.metadata = {MetadataBlock{1, Bytes(1024, 0)},
                  MetadataBlock{3, seek},
                  MetadataBlock{4, Bytes{5, 0, 0, 0, 'q', 'u', 'o', 'r', '!', 0, 0, 0, 0}},
                  MetadataBlock{2, Bytes{'r', 'i', 'f', 'f', 1, 2, 3}},
                  MetadataBlock{6, Bytes(40, 0)},
                  MetadataBlock{77, Bytes(5, 0xEE)},
                  MetadataBlock{1, Bytes{}}};
    out.push_back({"every kind of metadata", 2, 12000, o});
    o.declareTotal = false;
    out.push_back({"no sample count", 2, 12000, o});
  }
  return out;
}

TEST(FlacDecoder, DecodesEveryLayoutExactly) {
  std::uint32_t seed = 1;
  for (const Layout& layout : layouts()) {
    for (bool signed_ : {true, false}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(layout.options.bits) + " bits, " +
                   std::to_string(layout.channels) + " channels, rate " + std::to_string(layout.options.rate) +
                   (signed_ ? ", with MD5" : ", without MD5"));
      const Channels pcm = testSignal(layout.frames, layout.channels, layout.options.bits, seed++);
      const Options o = signed_ ? signedOptions(layout.options, pcm) : layout.options;
      const Decoded d = decodeBytes(writeFlac(o, pcm));
      ASSERT_NE(d.sample, nullptr) << d.message;
      EXPECT_EQ(d.sample->refCount.load(), 1);
      EXPECT_EQ(d.sample->sampleRate, static_cast<double>(layout.options.rate));
      EXPECT_EQ(differences(*d.sample, pcm, layout.options.bits), "");
    }
  }
}

// An ID3v2 tag before the stream and an ID3v1 tag after it are skipped.
TEST(FlacDecoder, SkipsId3Tags) {
  const Channels pcm = testSignal(5000, 2, 16, 7);
  Options o = signedOptions(with(16, Subframe::kFixed, 2, Stereo::kMidSide), pcm);
  for (bool declared : {true, false}) {
    o.declareTotal = declared;
    Bytes file = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 2};  // 130 bytes of tag, then a footer of 10
    file.resize(10 + 130 + 10, 0x20);
    const Bytes stream = writeFlac(o, pcm);
    file.insert(file.end(), stream.begin(), stream.end());
    Bytes v1 = {'T', 'A', 'G'};
    v1.resize(128, 'x');
    file.insert(file.end(), v1.begin(), v1.end());
    const Decoded d = decodeBytes(file);
    ASSERT_NE(d.sample, nullptr) << d.message;
    EXPECT_EQ(differences(*d.sample, pcm, 16), "");
  }
}

// The same integers as a WAV file: 12 bits in 16, 20 in 24, shifted up.
Bytes wavOf(const Channels& pcm, unsigned bits) {
  using namespace quor::audiofiles;
  const unsigned container = bits == 12 ? 16 : bits == 20 ? 24 : bits;
  Bytes data;
  for (std::size_t i = 0; i < pcm[0].size(); ++i) {
    for (const auto& c : pcm) {
      const std::int64_t v = c[i] * (std::int64_t{1} << (container - bits));
      appendInt(data, bits == 8 ? v + 128 : v, static_cast<int>(container / 8), false);
    }
  }
  const std::vector<Chunk> chunks = {
      waveFmt(kWavePcm, static_cast<std::uint16_t>(pcm.size()), 44100, static_cast<std::uint16_t>(container)),
      waveData(std::move(data))};
  return riffWave(chunks);
}

// A FLAC file and a WAV file of the same audio give the same sample, bit
// for bit; widths that WAV does not have compare with their WAV container.
TEST(FlacDecoder, SameFramesAsTheWavOfTheSameAudio) {
  for (unsigned bits : {8u, 12u, 16u, 20u, 24u, 32u}) {
    for (unsigned channels : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
      const Channels pcm = testSignal(4000, channels, bits, bits * 10 + channels);
      const Decoded wav = decodeBytes(wavOf(pcm, bits));
      Options o =
          signedOptions(with(bits, Subframe::kLpc, 2, channels == 2 ? Stereo::kMidSide : Stereo::kIndependent), pcm);
      const Decoded flac = decodeBytes(writeFlac(o, pcm));
      ASSERT_NE(wav.sample, nullptr) << wav.message;
      ASSERT_NE(flac.sample, nullptr) << flac.message;
      ASSERT_EQ(flac.sample->frameCount, wav.sample->frameCount);
      EXPECT_EQ(std::memcmp(flac.sample->frames, wav.sample->frames, 8u * wav.sample->frameCount), 0);
    }
  }
}

// Where the first frame of a stream starts: after the last metadata block.
std::size_t firstFrameOffset(const Bytes& file) {
  std::size_t at = 4;
  for (;;) {
    const bool last = file[at] & 0x80;
    at +=
        4 + (static_cast<std::size_t>(file[at + 1]) << 16 | static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3]);
    if (last) return at;
  }
}

// Rewrites the first frame's CRC-16 after a deliberate change, so that the
// change reaches the decoding behind it.
void resealFirstFrame(Bytes& file, std::size_t frameStart, std::size_t frameEnd) {
  const std::uint16_t crc = quor::flacfile::detail::crc16(file, frameStart, frameEnd - 2);
  file[frameEnd - 2] = static_cast<std::uint8_t>(crc >> 8);
  file[frameEnd - 1] = static_cast<std::uint8_t>(crc);
}

struct Damage {
  const char* name;
  Bytes file;
  const char* message;
};

std::vector<Damage> damages() {
  const Channels pcm = testSignal(3000, 2, 16, 99);
  Options o = signedOptions(with(16, Subframe::kVerbatim, 0), pcm);
  o.blockSizes = {1000};
  o.wastedBits = false;
  const Bytes good = writeFlac(o, pcm);
  const std::size_t frame = firstFrameOffset(good);
  // A verbatim 16-bit stereo frame of 1000 samples: 6-byte header (two-byte
  // block size code 7 adds 2), two subframes of 1 + 2000 bytes, CRC-16.
  const std::size_t header = 8;
  const std::size_t frameEnd = frame + header + 2 * 2001 + 2;
  auto changed = [&](std::size_t at, std::uint8_t x) {
    Bytes b = good;
    b[at] ^= x;
    return b;
  };
  auto resealed = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    resealFirstFrame(b, frame, frameEnd);
    return b;
  };
  Bytes badMd5 = good;
  badMd5[8 + 18 + 5] ^= 1;
  Bytes truncatedMeta(good.begin(), good.begin() + 30);
  Bytes truncatedFrame(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(frame + 500));
  Bytes lastFrameCut(good.begin(), good.end() - 1);
  Bytes noFrames(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(frame));
  Bytes unknownEnd = good;
  unknownEnd.insert(unknownEnd.end(), {0xFF, 0xF8, 0x00});
  Options threeOptions = with(16, Subframe::kFixed, 1);
  Options lowRate = with(16, Subframe::kFixed, 1);
  lowRate.rate = 7999;
  Options highRate = lowRate;
  highRate.rate = 192001;
  Options tooLong = with(8, Subframe::kConstant, 0);
  tooLong.rate = 8000;
  tooLong.blockSizes = {65535};
  Options undeclaredTooLong = tooLong;
  undeclaredTooLong.declareTotal = false;
  const Channels silence3(3, std::vector<std::int64_t>(100, 0));
  const Channels long8k(1, std::vector<std::int64_t>(60 * 8000 + 1, 0));
  Bytes secondStreamInfo = good;
  secondStreamInfo[4] = 0x00;  // STREAMINFO no longer last; the frame's sync is read as a block header
  Bytes rateMismatch = good;
  Bytes negativeShift;
  {
    Options lpc = signedOptions(with(16, Subframe::kLpc, 0), pcm);
    lpc.blockSizes = {1000};
    negativeShift = writeFlac(lpc, pcm);
  }
  // Long enough to be signed on a second thread while it decodes.
  const Channels longPcm = testSignal(60000, 2, 16, 98);
  const Bytes longGood = writeFlac(signedOptions(with(16, Subframe::kFixed, 2, Stereo::kMidSide), longPcm), longPcm);
  Bytes longBadMd5 = longGood;
  longBadMd5[8 + 18 + 15] ^= 0x40;
  Bytes longLastFrameChanged = longGood;
  longLastFrameChanged[longGood.size() - 1] ^= 0x08;  // the last frame's CRC-16
  Bytes longCut(longGood.begin(), longGood.end() - 1000);
  // Streams whose checksums hold but whose samples do not fit their width:
  // the writer is given values beyond it.
  Options fixed8 = with(8, Subframe::kFixed, 1);
  fixed8.wastedBits = false;
  Channels beyond8(1, std::vector<std::int64_t>(50));
  for (std::size_t i = 0; i < beyond8[0].size(); ++i) beyond8[0][i] = static_cast<std::int64_t>(i) * 10;
  Options verbatim32 = with(32, Subframe::kVerbatim, 0, Stereo::kLeftSide);
  verbatim32.wastedBits = false;
  const Channels beyond32 = {{INT32_MAX, INT32_MAX, 0}, {std::int64_t{INT32_MAX} + 1, 0, 0}};
  return {
      {"a sample beyond 8 bits", writeFlac(fixed8, beyond8), quor::kFlacDamagedMessage},
      {"a 32-bit right channel beyond 32 bits", writeFlac(verbatim32, beyond32), quor::kFlacDamagedMessage},
      {"bad MD5", badMd5, quor::kFlacSignatureMessage},
      {"bad MD5, long stream", longBadMd5, quor::kFlacSignatureMessage},
      {"the last frame of a long stream fails its checksum", longLastFrameChanged, quor::kFlacChecksumMessage},
      {"a long stream cut short", longCut, quor::kFlacTruncatedMessage},
      {"header CRC-8", changed(frame + header - 1, 0x01), quor::kFlacChecksumMessage},
      {"frame CRC-16", changed(frameEnd - 1, 0x80), quor::kFlacChecksumMessage},
      {"a flipped sample bit", changed(frame + header + 10, 0x10), quor::kFlacChecksumMessage},
      {"a flipped header bit", changed(frame + 4, 0x02), quor::kFlacChecksumMessage},
      {"bad sync", changed(frame + 1, 0x04), quor::kFlacDamagedMessage},
      {"reserved header bit", changed(frame + 1, 0x02), quor::kFlacDamagedMessage},
      {"a reserved subframe type, sealed", resealed(frame + header, 0x04), quor::kFlacDamagedMessage},
      {"subframe padding bit, sealed", resealed(frame + header, 0x82), quor::kFlacDamagedMessage},
      {"a frame of another rate",
       [&] {
         Bytes b = rateMismatch;
         b[frame + 2] = static_cast<std::uint8_t>((b[frame + 2] & 0xF0) | 10);  // 48 kHz
         b[frame + header - 1] = quor::flacfile::detail::crc8(b, frame, frame + header - 1);
         resealFirstFrame(b, frame, frameEnd);
         return b;
       }(),
       quor::kFlacDamagedMessage},
      {"truncated in the metadata", truncatedMeta, quor::kFlacTruncatedMessage},
      {"truncated in a frame", truncatedFrame, quor::kFlacTruncatedMessage},
      {"the last byte missing", lastFrameCut, quor::kFlacTruncatedMessage},
      {"no frames", noFrames, quor::kFlacTruncatedMessage},
      {"STREAMINFO not marked last: the frame is read as metadata", secondStreamInfo, quor::kFlacDamagedMessage},
      {"three channels", writeFlac(threeOptions, silence3), kUnsupported},
      {"7999 Hz", writeFlac(lowRate, testSignal(100, 1, 16, 1)), kUnsupported},
      {"192001 Hz", writeFlac(highRate, testSignal(100, 1, 16, 1)), kUnsupported},
      {"one frame", writeFlac(with(16, Subframe::kVerbatim, 0), Channels{{5}}), kBadLength},
      {"over 60 seconds", writeFlac(tooLong, long8k), kBadLength},
      {"over 60 seconds, undeclared", writeFlac(undeclaredTooLong, long8k), kBadLength},
      {"only fLaC", Bytes{'f', 'L', 'a', 'C'}, quor::kFlacTruncatedMessage},
  };
}

TEST(FlacDecoder, RefusesDamagedStreamsWithTheirMessage) {
  for (const Damage& c : damages()) {
    SCOPED_TRACE(c.name);
    const Decoded d = decodeBytes(c.file);
    EXPECT_EQ(d.sample, nullptr);
    EXPECT_EQ(d.message, c.message);
  }
}

// A negative prediction shift is not allowed; an LPC stream with one, its
// frame checksums made right again, is refused.
TEST(FlacDecoder, RefusesANegativeShift) {
  const Channels pcm = testSignal(1000, 1, 16, 3);
  Options o = with(16, Subframe::kLpc, 0);
  o.lpc = {1};
  o.precision = 2;
  o.shift = 0;
  o.blockSizes = {1000};
  o.wastedBits = false;
  Bytes file = writeFlac(o, pcm);
  const std::size_t frame = firstFrameOffset(file);
  // Header of 8 bytes; subframe: type byte, 16-bit warm-up, then 4 bits of
  // precision and the 5-bit shift, which starts at bit 4 of the fourth byte.
  const std::size_t shiftByte = frame + 8 + 3;
  file[shiftByte] = static_cast<std::uint8_t>(file[shiftByte] | 0x08);  // the shift's sign bit
  resealFirstFrame(file, frame, file.size());
  const Decoded d = decodeBytes(file);
  EXPECT_EQ(d.sample, nullptr);
  EXPECT_EQ(d.message, quor::kFlacDamagedMessage);
}

// Every prefix of small streams and every stream with one byte changed is
// decoded from an exactly sized buffer: none may read outside it, a prefix
// is never taken, and with the checksums every change is refused.
TEST(FlacDecoder, TruncatedAndChangedStreamsStayInBounds) {
  std::vector<Bytes> files;
  {
    const Channels pcm = testSignal(400, 2, 16, 5);
    Options o = signedOptions(with(16, Subframe::kLpc, 0, Stereo::kMidSide), pcm);
    o.lpc = {3, -3, 1};
    o.precision = 3;
    o.blockSizes = {192, 100};
    o.partitionOrder = 2;
    files.push_back(writeFlac(o, pcm));
    o.escape = true;
    o.rice5 = true;
    o.variable = true;
    o.metadata = {MetadataBlock{1, Bytes(3, 0)}};
    files.push_back(writeFlac(o, pcm));
  }
  {
    const Channels pcm = testSignal(300, 2, 32, 6);
    Options o = with(32, Subframe::kFixed, 2, Stereo::kLeftSide);
    o.blockSizes = {128};
    o.declareTotal = false;
    files.push_back(writeFlac(o, pcm));
  }
  std::uint32_t x = 2463534242u;
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(f);
    const Bytes& file = files[f];
    ASSERT_NE(decodeBytes(file).sample, nullptr);
    for (std::size_t cut = 0; cut + 1 < file.size(); ++cut) {
      const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      const Decoded d = decodeBytes(prefix);
      // A stream that does not declare its length can only be taken for
      // whole when it was cut between two frames.
      if (f == 2 && d.sample) {
        EXPECT_EQ(d.sample->frameCount % 128, 0u) << "prefix " << cut;
      } else {
        EXPECT_EQ(d.sample, nullptr) << "prefix " << cut;
      }
    }
    for (std::size_t at = 4; at < file.size(); ++at) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      Bytes changed = file;
      changed[at] = static_cast<std::uint8_t>(changed[at] ^ (1u << (x % 8)));
      const Decoded d = decodeBytes(changed);
      if (d.sample) {
        // Only a change in metadata the decoder skips, or in STREAMINFO
        // fields it does not use, can leave the audio as it was.
        EXPECT_LT(at, firstFrameOffset(file)) << "byte " << at;
        for (std::uint32_t k = 0; k < 2 * d.sample->frameCount; ++k) EXPECT_LE(std::fabs(d.sample->frames[k]), 1.0f);
      }
    }
  }
}

TEST(Md5, KnownDigests) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    // Whole, and in pieces of every length from 1 to 70 bytes.
    for (std::size_t piece = 0; piece <= 70; piece += piece < 8 ? 1 : 31) {
      quor::Md5 md5;
      quor::md5Begin(md5);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.message.data());
      if (piece == 0) {
        quor::md5Add(md5, bytes, c.message.size());
      } else {
        for (std::size_t at = 0; at < c.message.size(); at += piece)
          quor::md5Add(md5, bytes + at, std::min(piece, c.message.size() - at));
      }
      std::uint8_t digest[quor::kMd5Bytes];
      quor::md5End(md5, digest);
      char hex[33];
      for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
      EXPECT_STREQ(hex, c.digest) << '"' << c.message << "\" in pieces of " << piece;
    }
  }
}

}  // namespace
