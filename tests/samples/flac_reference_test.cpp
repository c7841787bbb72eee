// The FLAC decoder against libFLAC, bit for bit: on a corpus the flac tool
// makes from test signals (every compression level, width, channel count,
// block size and the options that change the stream's layout), on streams
// of our own writer that the tool never makes (variable blocking, escaped
// partitions, 5-bit parameters everywhere, 32-bit side channels), and on the
// FLAC files of the Hydrogen kits when they are installed. libFLAC and the
// flac tool are test-only dependencies: the build defines QUOR_HAVE_LIBFLAC
// and QUOR_FLAC_TOOL where it finds them (not on Windows).
#if defined(QUOR_HAVE_LIBFLAC)

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flac_support.h"
#include "support/audio_files.h"
#include "support/temp_dir.h"

namespace {

using namespace quor::flactest;
namespace fs = std::filesystem;

// What libFLAC makes of a stream: its integers per channel, and whether it
// decoded without an error and with a matching MD5 signature.
struct Reference {
  Channels channels;
  unsigned bits = 0;
  unsigned rate = 0;
  bool clean = true;
};

// The client pointer libFLAC hands to all three callbacks below. It borrows the file and the
// Reference from decodeWithLibFlac, so both must outlive the decoder.
struct ReadState {
  const Bytes* bytes;
  std::size_t at;
  Reference* out;
};

// On entry *bytes is the room in buffer, on return the count delivered. With 10000 bytes in the
// file and requests of 8192, the calls deliver 8192, then 1808, then 0, and the 0 reports the end
// of the stream.
FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
  auto* s = static_cast<ReadState*>(client);
  const std::size_t n = std::min(*bytes, s->bytes->size() - s->at);
  std::memcpy(buffer, s->bytes->data() + s->at, n);
  s->at += n;
  *bytes = n;
  return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// Called once per decoded frame, with one array per channel and side channels already turned back
// into left and right. Block sizes may differ from frame to frame, so samples are appended rather
// than placed by index.
FLAC__StreamDecoderWriteStatus writeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* client) {
  Reference& r = *static_cast<ReadState*>(client)->out;
  // Resizing to an unchanged channel count keeps the samples of earlier frames.
  r.channels.resize(frame->header.channels);
  r.bits = frame->header.bits_per_sample;
  r.rate = frame->header.sample_rate;
  for (unsigned c = 0; c < frame->header.channels; ++c)
    r.channels[c].insert(r.channels[c].end(), buffer[c], buffer[c] + frame->header.blocksize);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC can resynchronise after an error and still report success at the end, so the flag set
// here is what records the damage.
void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
  static_cast<ReadState*>(client)->out->clean = false;
}

Reference decodeWithLibFlac(const Bytes& file) {
  Reference r;
  ReadState state{&file, 0, &r};
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  // Has to come before the init call, since libFLAC refuses settings on an initialised decoder.
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  // The null callbacks are seek, tell, length, eof and metadata. The stream is read forward once,
  // and rate and width come from the frame headers instead.
  if (FLAC__stream_decoder_init_stream(decoder, readBytes, nullptr, nullptr, nullptr, nullptr, writeFrame, nullptr,
                                       onError, &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    r.clean = false;
  } else if (!FLAC__stream_decoder_process_until_end_of_stream(decoder)) {
    r.clean = false;
  }
  if (!FLAC__stream_decoder_finish(decoder)) r.clean = false;  // the MD5 signature differs
  FLAC__stream_decoder_delete(decoder);
  return r;
}

// A file that can't be opened gives empty Bytes, which then fail the assertions in
// expectSameAsLibFlac.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Ours against libFLAC on one stream that libFLAC decodes cleanly.
void expectSameAsLibFlac(const Bytes& file, const std::string& what) {
  SCOPED_TRACE(what);
  const Reference ref = decodeWithLibFlac(file);
  // ASSERT leaves just this function, so a caller carries on with its next stream after a failure
  // here.
  ASSERT_TRUE(ref.clean) << "libFLAC does not decode it cleanly";
  // differences() reads channel 0 with at(), which would throw if libFLAC had delivered no frame.
  ASSERT_FALSE(ref.channels.empty());
  const Decoded d = decodeBytes(file);
  ASSERT_NE(d.sample, nullptr) << d.message;
  EXPECT_EQ(d.sample->sampleRate, static_cast<double>(ref.rate));
  EXPECT_EQ(differences(*d.sample, ref.channels, ref.bits), "");
}

#if defined(QUOR_FLAC_TOOL)
constexpr const char* kFlacTool = QUOR_FLAC_TOOL;
#else
// The null pointer makes the corpus test skip itself at run time.
constexpr const char* kFlacTool = nullptr;
#endif

// An input file the flac tool reads: WAV for the widths WAV has, AIFF
// (samples left-justified in whole bytes) for 12 and 20 bits.
Bytes inputFile(const Channels& pcm, unsigned bits, unsigned rate, bool withListChunk) {
  using namespace quor::audiofiles;
  // Rounds up to whole bytes: 12 bits take 16 and 20 take 24, while 8, 16, 24 and 32 stay as they
  // are.
  const unsigned container = (bits + 7) / 8 * 8;
  const bool aiff = bits % 8 != 0;
  Bytes data;
  for (std::size_t i = 0; i < pcm[0].size(); ++i) {
    for (const auto& c : pcm) {
      // Moves the sample to the top of its container. A 12-bit -5 becomes -5 * 16 = -80; for
      // whole-byte widths the factor is 1.
      const std::int64_t v = c[i] * (std::int64_t{1} << (container - bits));
      // WAV stores 8-bit samples unsigned, so -128 is written as 0 and 127 as 255.
      appendInt(data, bits == 8 ? v + 128 : v, static_cast<int>(container / 8), aiff);
    }
  }
  const auto ch = static_cast<std::uint16_t>(pcm.size());
  if (aiff) {
    return aiffForm(false,
                    {aiffComm(ch, static_cast<std::uint32_t>(pcm[0].size()), static_cast<std::uint16_t>(bits), rate),
                     aiffSsnd(data)});
  }
  std::vector<Chunk> chunks = {waveFmt(kWavePcm, ch, rate, static_cast<std::uint16_t>(bits)), waveData(data)};
  // Gives --keep-foreign-metadata a chunk to carry over. The payload is 6 bytes, an even length,
  // so it needs no pad byte.
  if (withListChunk) chunks.insert(chunks.begin(), Chunk{"LIST", Bytes{'I', 'N', 'F', 'O', 'x', 'y'}});
  return riffWave(chunks);
}

// The options go into the shell command unquoted, so one string can hold several of them, and an
// argument with parentheses needs quotes of its own.
struct ToolCase {
  std::string options;
  unsigned bits;
  unsigned channels;
  unsigned rate;
  std::uint32_t frames;
};

std::vector<ToolCase> toolCases() {
  std::vector<ToolCase> out;
  for (int level = 0; level <= 8; ++level) {
    for (unsigned bits : {8u, 12u, 16u, 20u, 24u, 32u}) {
      for (unsigned channels : {1u, 2u}) out.push_back({"-" + std::to_string(level), bits, channels, 44100, 20000});
    }
  }
  // --lax admits settings outside the streamable subset, which at these rates ends at blocks of
  // 4608 and LPC order 12.
  const char* layouts[] = {
      "-5 --blocksize=192",
      "-5 --blocksize=576",
      "-8 --blocksize=1152",
      "-8 --blocksize=4608",
      "-8 --lax --blocksize=16384",
      "-5 --lax --blocksize=65535",
      "-5 --blocksize=1000",
      "-5 --no-seektable",
      "-5 --no-padding",
      "-5 -P 100 -S 1000x",
      "-8 --no-seektable --no-padding",
      "-8 -e -p",
      "-8 --lax -l 32 -r 15",
      "-8 --lax -l 32 -q 15",
      "-5 -A 'tukey(0.5)' -r 2,8",
      "-3 -M",
      "-4 -m",
      "-5 -T TITLE=quor -T ARTIST=sampler",
      "-5 --keep-foreign-metadata",
  };
  for (const char* options : layouts) {
    // 70000 frames exceed the largest block size, so --blocksize=65535 yields a full block and a
    // short one of 4465.
    out.push_back({options, 16, 2, 44100, 70000});
    out.push_back({options, 24, 1, 48000, 30000});
  }
  // 11025 and 37800 have no code of their own in the frame header, unlike the other four, so they
  // take a different path through header parsing.
  for (unsigned rate : {8000u, 11025u, 22050u, 37800u, 96000u, 192000u}) out.push_back({"-8", 16, 2, rate, 30000});
  return out;
}

TEST(FlacReference, MatchesLibFlacOnTheToolsCorpus) {
  if (!kFlacTool) GTEST_SKIP() << "no flac tool found at configure time";
  quor::test::TempDir dir;
  // Every case gets its own repeatable signal. Inserting a case shifts the seeds, and so the
  // signals, of those after it.
  std::uint32_t seed = 100;
  const std::vector<ToolCase> cases = toolCases();
  for (const ToolCase& c : cases) {
    const std::string what = c.options + ", " + std::to_string(c.bits) + " bits, " + std::to_string(c.channels) +
                             " channels, " + std::to_string(c.rate) + " Hz";
    const Channels pcm = testSignal(c.frames, c.channels, c.bits, seed++);
    const bool foreign = c.options.find("foreign") != std::string::npos;
    const fs::path in = dir.path() / (c.bits % 8 ? "in.aiff" : "in.wav");
    const fs::path out = dir.path() / "out.flac";
    ASSERT_TRUE(quor::audiofiles::writeFile(in.string(), inputFile(pcm, c.bits, c.rate, foreign)));
    // All cases share this name, so a leftover from the previous case must not pass for new
    // output.
    fs::remove(out);
    const std::string command = std::string("\"") + kFlacTool + "\" -s -f " + c.options + " \"" + in.string() +
                                "\" -o \"" + out.string() + "\" 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes file = readFile(out);
    expectSameAsLibFlac(file, what);
    // And the integers are those the tool was given.
    const Decoded d = decodeBytes(file);
    // A null sample has already been reported inside expectSameAsLibFlac, whose ASSERT did not end
    // this test.
    if (d.sample) {
      EXPECT_EQ(differences(*d.sample, pcm, c.bits), "") << what;
    }
  }
  std::printf("compared %zu files of the flac tool with libFLAC\n", cases.size());
}

TEST(FlacReference, MatchesLibFlacOnStreamsTheToolDoesNotWrite) {
  using quor::flacfile::Options;
  using quor::flacfile::Stereo;
  using quor::flacfile::Subframe;
  struct Case {
    const char* name;
    unsigned bits;
    unsigned channels;
    Options options;
  };
  std::vector<Case> cases;
  // Starts from the default Options with the width filled in, then lets the lambda change what the
  // case is about.
  auto add = [&](const char* name, unsigned bits, unsigned channels, auto change) {
    Options o;
    o.bits = bits;
    change(o);
    cases.push_back({name, bits, channels, o});
  };
  add("variable blocking", 16, 2, [](Options& o) {
    o.variable = true;
    o.blockSizes = {4096, 17, 1152, 65535, 300};
    o.stereo = Stereo::kMidSide;
  });
  add("escaped partitions", 24, 2, [](Options& o) {
    o.escape = true;
    o.partitionOrder = 4;
    o.stereo = Stereo::kLeftSide;
  });
  // With 2^15 partitions in a block of 32768, each partition spans a single sample.
  add("5-bit parameters, order 15 partitions", 20, 1, [](Options& o) {
    o.rice5 = true;
    o.partitionOrder = 15;
    o.blockSizes = {32768};
  });
  // The difference of two 32-bit channels needs 33 bits: 2147483647 - (-2147483648) = 4294967295.
  add("32-bit mid/side, LPC", 32, 2, [](Options& o) {
    o.subframe = Subframe::kLpc;
    o.lpc = {7000, -2000};
    o.precision = 15;
    o.shift = 12;
    o.stereo = Stereo::kMidSide;
  });
  add("32-bit side/right, fixed", 32, 2, [](Options& o) {
    o.order = 3;
    o.stereo = Stereo::kSideRight;
  });
  // 16383 and -16384 are the limits of 15-bit coefficients. A 17-bit side channel reaches 65535 in
  // magnitude, so the sum can reach (16383 + 16384 + 8191) * 65535 = 2684182530, more than a
  // signed 32-bit integer holds. The zero coefficients bring the order to 32, the format's
  // maximum.
  add("LPC order 32, wide sums", 16, 2, [](Options& o) {
    o.subframe = Subframe::kLpc;
    o.lpc = std::vector<std::int32_t>(32, 0);
    o.lpc[0] = 16383;
    o.lpc[1] = -16384;
    o.lpc[2] = 8191;
    o.precision = 15;
    o.shift = 13;
    o.stereo = Stereo::kLeftSide;
  });
  add("verbatim and constant", 12, 2, [](Options& o) { o.subframe = Subframe::kVerbatim; });
  add("4-bit", 4, 1, [](Options& o) { o.order = 1; });
  // The decoder has to take the rate from STREAMINFO and find the length by decoding to the end;
  // differences() then checks the frame count.
  add("rates from STREAMINFO, no count", 16, 2, [](Options& o) {
    o.rate = 47999;
    o.rateInHeader = false;
    o.declareTotal = false;
  });
  std::uint32_t seed = 500;
  for (const Case& c : cases) {
    const Channels pcm = testSignal(60000, c.channels, c.bits, seed++);
    Options o = c.options;
    // Taken from the input before writing, so libFLAC's MD5 check also proves that the writer
    // stored these samples losslessly.
    o.md5 = signatureOf(pcm, c.bits);
    const Bytes file = quor::flacfile::writeFlac(o, pcm);
    expectSameAsLibFlac(file, c.name);
    const Decoded d = decodeBytes(file);
    if (d.sample) {
      EXPECT_EQ(differences(*d.sample, pcm, c.bits), "") << c.name;
    }
  }
}

// Every FLAC file of the installed Hydrogen kits (Debian's hydrogen-data and
// hydrogen-drumkits).
TEST(FlacReference, MatchesLibFlacOnTheHydrogenKits) {
  const fs::path root = "/usr/share/hydrogen/data/drumkits";
  std::error_code error;
  if (!fs::is_directory(root, error)) GTEST_SKIP() << root << " is missing (packages hydrogen-data, hydrogen-drumkits)";
  std::vector<fs::path> files;
  // If the directory can't be opened, the error code form yields an empty range and the test skips
  // below.
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    std::string ext = entry.path().extension().string();
    // tolower is undefined for negative values, hence the unsigned char parameter. Lowering the
    // case also finds names ending in .FLAC.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (entry.is_regular_file() && ext == ".flac") files.push_back(entry.path());
  }
  if (files.empty()) GTEST_SKIP() << "no FLAC files under " << root;
  // Directory order is unspecified; sorting makes the order of failures repeatable.
  std::sort(files.begin(), files.end());
  // There is no source PCM for these files, so libFLAC's output is the sole reference.
  for (const fs::path& path : files) expectSameAsLibFlac(readFile(path), path.string());
  std::printf("compared %zu FLAC files of the Hydrogen kits with libFLAC\n", files.size());
}

}  // namespace

#endif  // QUOR_HAVE_LIBFLAC
