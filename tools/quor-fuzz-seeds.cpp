// quor-fuzz-seeds DIR: writes starting corpora for the fuzz targets: small
// WAV and AIFF/AIFC files covering every accepted layout into
// DIR/fuzz_decoder/, small FLAC streams of every layout into
// DIR/fuzz_flac_decoder/ and DIR/fuzz_decoder/, and Standard MIDI Files (the
// demo's, and format 0 and 1 files with tempo maps, running status or none,
// SMPTE time) into DIR/fuzz_midi_file/.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_midi.h"
#include "host/midi_file.h"
#include "host/tool_main.h"
#include "samples/md5.h"
#include "support/audio_files.h"
#include "support/flac_file.h"

namespace {

using namespace quor::audiofiles;

// Makes count integer samples of the given width. Multiples of 7919 wrap within 16 bits and are
// then centred: k = 0 gives -32768, k = 1 gives -24849, and k = 9 wraps (71271 - 65536 = 5735) to
// -27033.
Bytes ramp(int count, int bytes, bool bigEndian) {
  Bytes out;
  // Widths above two bytes scale the 16-bit value up to full range, so the first 24-bit sample is
  // -32768 * 256 = -8388608, the lowest a 24-bit sample can hold.
  const int shift = bytes > 2 ? 8 * (bytes - 2) : 0;
  for (int k = 0; k < count; ++k) appendInt(out, static_cast<std::int64_t>(k * 7919 % 65536 - 32768) << shift, bytes, bigEndian);
  return out;
}

Bytes floatRamp(int count, bool bigEndian, bool wide) {
  Bytes out;
  for (int k = 0; k < count; ++k) {
    // Centres the ramp on zero and lets it run past full scale: 8 values go from -1.48 to 1.11,
    // and 16 values from -2.96 to 2.59. Decoders thus meet float samples outside -1 to 1.
    const double v = (k - count / 2) * 0.37;
    wide ? appendFloat64(out, v, bigEndian) : appendFloat32(out, static_cast<float>(v), bigEndian);
  }
  return out;
}

// One corpus file: name is relative to the directory given to writeSeeds, and file holds its
// complete bytes.
struct Seed {
  std::string name;
  Bytes file;
};

std::vector<Seed> seeds() {
  std::vector<Seed> out;
  // Counts frames, not values, so stereo layouts ask the ramps for 2 * n values.
  const int n = 8;
  // 8-bit WAV samples are unsigned with 0x80 as the midpoint, so 0x00 and 0xFF are the two
  // extremes. Five bytes also make an odd data length, which RIFF follows with a pad byte.
  out.push_back({"wave-u8-mono.wav", riffWave({waveFmt(kWavePcm, 1, 8000, 8), waveData(Bytes{0x80, 0x00, 0xFF, 0x10, 0x90})})});
  for (int bits : {16, 24, 32}) {
    for (int channels : {1, 2}) {
      const auto b = static_cast<std::uint16_t>(bits);
      const auto c = static_cast<std::uint16_t>(channels);
      // Each depth and channel count is written twice, because WAV stores its samples
      // little-endian and AIFF big-endian; the last argument of ramp has to follow the container.
      out.push_back({"wave-s" + std::to_string(bits) + "-" + std::to_string(channels) + "ch.wav",
                     riffWave({waveFmt(kWavePcm, c, 44100, b), waveData(ramp(n * channels, bits / 8, false))})});
      out.push_back({"aiff-s" + std::to_string(bits) + "-" + std::to_string(channels) + "ch.aif",
                     aiffForm(false, {aiffComm(c, static_cast<std::uint32_t>(n), b, 44100), aiffSsnd(ramp(n * channels, bits / 8, true))})});
    }
  }
  out.push_back({"wave-f32-stereo.wav", riffWave({waveFmt(kWaveFloat, 2, 48000, 32), waveData(floatRamp(2 * n, false, false))})});
  out.push_back({"wave-f64-mono.wav", riffWave({waveFmt(kWaveFloat, 1, 96000, 64), waveData(floatRamp(n, false, true))})});
  out.push_back({"wave-ext-pcm.wav", riffWave({waveFmtExtensible(kWavePcm, 2, 48000, 24), waveData(ramp(2 * n, 3, false))})});
  out.push_back({"wave-ext-float.wav", riffWave({waveFmtExtensible(kWaveFloat, 1, 48000, 32), waveData(floatRamp(n, false, false))})});
  // The format chunk comes after the data, behind a three-byte chunk of another type. A reader has
  // to skip what it does not need, step over the odd length and not rely on the usual chunk order.
  out.push_back({"wave-odd-chunks.wav", riffWave({Chunk{"LIST", Bytes{1, 2, 3}}, waveData(ramp(n, 2, false)),
                                                  waveFmt(kWavePcm, 1, 22050, 16)})});
  // 8-bit AIFF samples are signed, unlike those of WAV: 0x80 is -128 here and 0x7F is 127.
  out.push_back({"aiff-s8.aif", aiffForm(false, {aiffComm(1, 0, 8, 8000), aiffSsnd(Bytes{0x80, 0x7F, 0x00, 0x01}, 3)})});
  const char* integerTypes[] = {"NONE", "twos", "sowt"};
  for (const char* type : integerTypes) {
    // Of the three integer types only sowt holds little-endian samples, so the byte order of the
    // ramp is derived from the type name.
    out.push_back({std::string("aifc-") + type + "-16.aifc",
                   aiffForm(true, {aiffComm(2, 0, 16, 32000, type), aiffSsnd(ramp(2 * n, 2, std::string(type) != "sowt"))})});
  }
  out.push_back({"aifc-fl32.aifc", aiffForm(true, {aiffComm(1, 0, 32, 48000, "fl32"), aiffSsnd(floatRamp(n, true, false))})});
  out.push_back({"aifc-FL32.aifc", aiffForm(true, {aiffComm(2, 0, 32, 48000, "FL32"), aiffSsnd(floatRamp(2 * n, true, false))})});
  out.push_back({"aifc-fl64.aifc", aiffForm(true, {aiffComm(1, 0, 64, 48000, "fl64"), aiffSsnd(floatRamp(n, true, true))})});
  // Puts the sound data before the COMM chunk and passes a frame count of 5, although 2 * n values
  // make 8 stereo frames, so the count and the data disagree on purpose of this seed's layout.
  out.push_back({"aifc-FL64.aifc", aiffForm(true, {aiffSsnd(floatRamp(2 * n, true, true)), aiffComm(2, 5, 64, 192000, "FL64")})});
  return out;
}

// A short signal with a little of everything: a decaying tone, noise,
// silence and the extremes.
std::vector<std::vector<std::int64_t>> flacSignal(unsigned channels, unsigned bits, std::uint32_t frames) {
  // For 16 bits top is 32767 and the lowest value, -top - 1, is -32768. The 64-bit type leaves
  // room for the 32-bit layouts, where adding noise to a sample could pass the limits of a 32-bit
  // integer.
  const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
  std::vector<std::vector<std::int64_t>> out(channels, std::vector<std::int64_t>(frames));
  // The start value is fixed, so each run yields the same signal. It must not be zero, since the
  // xorshift steps below would then give zero forever. The state is shared by the channels, so
  // each one gets its own noise.
  std::uint32_t x = 2463534242u;
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      // Channels are shifted by five samples against each other, which keeps them similar but not
      // equal, as the left/side, side/right and mid/side layouts need for a meaningful difference
      // channel.
      const double tone = std::exp(-0.01 * i) * std::sin(0.07 * (i + 5.0 * c));
      // The remainder of 9 less 4 adds noise from -4 to 4 steps to the tone.
      std::int64_t v = static_cast<std::int64_t>(tone * static_cast<double>(top)) + static_cast<std::int64_t>(x % 9) - 4;
      if (i % 97 == 50) v = top;
      if (i % 97 == 51) v = -top - 1;
      // Silence is set after the extremes and wins over them. With 300 frames it starts at frame
      // 226, so the peaks appear at 50 and 147 and their negative partners at 51 and 148, but not
      // at 244 and 245.
      if (i > frames * 3 / 4) v = 0;
      out[c][i] = v > top ? top : v < -top - 1 ? -top - 1 : v;
    }
  }
  return out;
}

std::vector<Seed> flacSeeds() {
  using namespace quor::flacfile;
  struct Layout {
    const char* name;
    unsigned channels;
    unsigned bits;
    Subframe kind;
    unsigned order;
    Stereo stereo;
  };
  const Layout layouts[] = {
      {"constant", 1, 16, Subframe::kConstant, 0, Stereo::kIndependent},
      {"verbatim", 2, 8, Subframe::kVerbatim, 0, Stereo::kIndependent},
      {"fixed0", 1, 16, Subframe::kFixed, 0, Stereo::kIndependent},
      {"fixed1-ls", 2, 16, Subframe::kFixed, 1, Stereo::kLeftSide},
      {"fixed2-sr", 2, 24, Subframe::kFixed, 2, Stereo::kSideRight},
      {"fixed3-ms", 2, 12, Subframe::kFixed, 3, Stereo::kMidSide},
      {"fixed4", 1, 20, Subframe::kFixed, 4, Stereo::kIndependent},
      {"lpc-ms", 2, 16, Subframe::kLpc, 0, Stereo::kMidSide},
      {"lpc-32-ms", 2, 32, Subframe::kLpc, 0, Stereo::kMidSide},
      {"fixed-32-ls", 2, 32, Subframe::kFixed, 2, Stereo::kLeftSide},
  };
  std::vector<Seed> out;
  for (const Layout& l : layouts) {
    const auto pcm = flacSignal(l.channels, l.bits, 300);
    Options o;
    o.bits = l.bits;
    o.subframe = l.kind;
    o.order = l.order;
    o.stereo = l.stereo;
    // The two blocks add up to the 300 frames of the signal.
    o.blockSizes = {192, 108};
    // Order 2 splits each block into four Rice partitions, so block sizes must divide by 4: 192
    // gives 48 per partition and 108 gives 27.
    o.partitionOrder = 2;
    // FLAC's stream header carries an MD5 of the unencoded samples, so the digest is taken from
    // the PCM and must be in the options before writeFlac runs.
    const Bytes signature = signatureBytes(pcm, l.bits);
    quor::Md5 md5;
    quor::md5Begin(md5);
    quor::md5Add(md5, signature.data(), signature.size());
    quor::md5End(md5, o.md5.data());
    out.push_back({std::string("flac-") + l.name + ".flac", writeFlac(o, pcm)});
  }
  const auto pcm = flacSignal(2, 16, 300);
  // Starts from fresh options, so the partition order of 2 used above does not carry over; a block
  // of 17 frames below could not be split into four equal parts.
  Options o;
  o.subframe = Subframe::kLpc;
  // With shift 0 these coefficients continue a quadratic exactly: after 1, 4, 9 they predict 3 * 9
  // - 3 * 4 + 1 = 16. They fit the 4-bit signed precision, which spans -8 to 7.
  o.lpc = {3, -3, 1};
  o.precision = 4;
  o.shift = 0;
  o.rice5 = true;
  o.escape = true;
  o.variable = true;
  o.blockSizes = {100, 17, 183};
  o.declareTotal = false;
  o.rateInHeader = false;
  o.metadata = {MetadataBlock{1, Bytes(8, 0)}, MetadataBlock{4, Bytes{0, 0, 0, 0, 0, 0, 0, 0}}};
  out.push_back({"flac-variable-escaped.flac", writeFlac(o, pcm)});
  // The same options are reused, so the predictor, the metadata and the undeclared total stay as
  // set above, and only the fields assigned here change.
  o.escape = false;
  // This rate has no fixed code of its own in a FLAC frame header, so the header has to spell it
  // out.
  o.rate = 37800;
  o.rateInHeader = true;
  o.variable = false;
  o.blockSizes = {64};
  out.push_back({"flac-rice5-odd-rate.flac", writeFlac(o, pcm)});
  return out;
}

std::vector<Seed> midiSeeds() {
  using quor::host::encodeMidiFile;
  using quor::host::midiNoteOff;
  using quor::host::midiNoteOn;
  using quor::host::midiTempo;
  using quor::host::MidiWriteEvent;
  std::vector<Seed> out;
  out.push_back({"demo.mid", quor::tools::demoMidiFile()});
  std::vector<MidiWriteEvent> notes;
  for (std::uint32_t i = 0; i < 16; ++i) {
    // Each note has its own channel and key, and lasts 40 of the 48 ticks to the next one; the
    // last starts at tick 720 and ends at 760.
    notes.push_back(midiNoteOn(i * 48, static_cast<int>(i % 16), 36 + static_cast<int>(i), 64 + static_cast<int>(i)));
    notes.push_back(midiNoteOff(i * 48 + 40, static_cast<int>(i % 16), 36 + static_cast<int>(i)));
  }
  // MIDI files store tempo as whole microseconds per quarter note. None of these tempos divides
  // evenly (90 gives 666666.67), so a reader gets a rounded value back.
  const std::vector<MidiWriteEvent> tempoMap = {midiTempo(0, 90.0), midiTempo(96, 140.0), midiTempo(200, 60.5),
                                                midiTempo(400, 333.0)};
  out.push_back({"format1-tempo-map.mid", encodeMidiFile(1, 96, {tempoMap, notes})});
  out.push_back({"format1-three-tracks.mid", encodeMidiFile(1, 480, {tempoMap, notes, {midiNoteOn(7, 9, 51, 127)}}, false)});
  // Format 0 has a single track, so tempo and notes share one list. Appending leaves it out of
  // tick order: the tempo change at 400 stands before the first note at 0.
  std::vector<MidiWriteEvent> merged = tempoMap;
  merged.insert(merged.end(), notes.begin(), notes.end());
  out.push_back({"format0-tempo-map.mid", encodeMidiFile(0, 24, {merged})});
  // 25 frames a second, 40 ticks a frame.
  out.push_back({"format0-smpte.mid", encodeMidiFile(0, static_cast<std::uint16_t>(0xE728), {notes})});
  return out;
}

bool writeSeeds(const std::string& dir, const std::vector<Seed>& seeds) {
  std::error_code made;
  // The error code is not examined: an existing directory is fine, and one that could not be made
  // shows up as a failed write below, with the path in the message.
  std::filesystem::create_directories(std::filesystem::u8path(dir), made);
  for (const Seed& seed : seeds) {
    if (!writeFile(dir + "/" + seed.name, seed.file)) {
      std::fprintf(stderr, "quor-fuzz-seeds: cannot write %s/%s\n", dir.c_str(), seed.name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

static int toolMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quor-fuzz-seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The calls run left to right and stop at the first failure. FLAC seeds go to two directories;
  // building them twice gives equal files, since flacSignal is deterministic.
  return writeSeeds(dir + "/fuzz_decoder", seeds()) && writeSeeds(dir + "/fuzz_decoder", flacSeeds()) &&
                 writeSeeds(dir + "/fuzz_flac_decoder", flacSeeds()) && writeSeeds(dir + "/fuzz_midi_file", midiSeeds())
             ? 0
             : 1;
}

QUOR_TOOL_MAIN("quor-fuzz-seeds", toolMain)
