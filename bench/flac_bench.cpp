// flac_bench: our FLAC decoder against libFLAC on the same files in the same
// run, in MB/s of decoded PCM (the stream's own width: 4 bytes a frame for
// 16-bit stereo). Both check the MD5 signature and deliver what a pad
// needs: interleaved stereo floats in fresh memory. Ours is decodeAudioFile
// as the editor calls it; libFLAC decodes from memory with MD5 checking on,
// and its write callback converts each frame by the same scaling rule into
// a buffer allocated per run. libFLAC without the MD5 check is shown beside.
// The files are drum-like sounds encoded by libFLAC at the levels given:
// 20-second loops, where ours signs on a second thread beside the
// decoding, and half-second hits, which ours decodes on one thread.
// Runs take turns so a busy machine slows all alike; min / median over runs.
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "bench_stats.h"
#include "samples/decoder.h"
#include "samples/sample.h"

namespace {

using namespace quor::bench;
using Bytes = std::vector<std::uint8_t>;

constexpr int kRuns = 15;

// Twenty seconds of hits: kicks (falling sine), snares (noise and a tone),
// hats (bright noise), each decaying, panned a little apart.
std::vector<std::int32_t> drumSignal(unsigned channels, unsigned bits, unsigned rate, double seconds) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::vector<std::int32_t> out(static_cast<std::size_t>(frames) * channels);
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
  std::uint32_t x = 22222u;
  auto noise = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<double>(static_cast<std::int32_t>(x)) * 0x1p-31;
  };
  const double beat = 0.25;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double inBeat = std::fmod(t, beat);
    const int step = static_cast<int>(t / beat) % 8;
    double left = 0, right = 0;
    if (step % 4 == 0) {
      const double kick =
          std::exp(-inBeat * 18) * std::sin(2 * std::numbers::pi * (50 + 120 * std::exp(-inBeat * 30)) * inBeat);
      left += 0.7 * kick;
      right += 0.7 * kick;
    }
    if (step % 4 == 2) {
      const double snare =
          std::exp(-inBeat * 25) * (0.6 * noise() + 0.4 * std::sin(2 * std::numbers::pi * 190 * inBeat));
      left += 0.5 * snare;
      right += 0.45 * snare;
    }
    const double hat = std::exp(-inBeat * 90) * noise() * 0.25;
    left += hat * 0.6;
    right += hat;
    const double l = std::round(std::fmax(-1, std::fmin(1, left)) * full);
    const double r = std::round(std::fmax(-1, std::fmin(1, right)) * full);
    out[static_cast<std::size_t>(i) * channels] = static_cast<std::int32_t>(l);
    if (channels == 2) out[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::int32_t>(r);
  }
  return out;
}

// Where the encoder writes: it seeks back at the end to complete STREAMINFO
// (the sample count and the MD5 signature).
struct Sink {
  Bytes bytes;
  std::size_t at = 0;
};

FLAC__StreamEncoderWriteStatus collect(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                       uint32_t, void* client) {
  auto* sink = static_cast<Sink*>(client);
  if (sink->at + bytes > sink->bytes.size()) sink->bytes.resize(sink->at + bytes);
  std::memcpy(sink->bytes.data() + sink->at, buffer, bytes);
  sink->at += bytes;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
  static_cast<Sink*>(client)->at = static_cast<std::size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tellAt(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
  *offset = static_cast<Sink*>(client)->at;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

Bytes encode(const std::vector<std::int32_t>& pcm, unsigned channels, unsigned bits, unsigned rate, unsigned level) {
  Sink sink;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, channels);
  FLAC__stream_encoder_set_bits_per_sample(encoder, bits);
  FLAC__stream_encoder_set_sample_rate(encoder, rate);
  FLAC__stream_encoder_set_compression_level(encoder, level);
  FLAC__stream_encoder_init_stream(encoder, collect, seekTo, tellAt, nullptr, &sink);
  FLAC__stream_encoder_process_interleaved(encoder, pcm.data(), static_cast<uint32_t>(pcm.size() / channels));
  FLAC__stream_encoder_finish(encoder);
  FLAC__stream_encoder_delete(encoder);
  return sink.bytes;
}

// libFLAC's side: decode from memory into interleaved stereo floats.
struct LibFlacRun {
  const Bytes* file;
  std::size_t at;
  float* out;
  std::size_t frames;
  std::size_t capacity;
};

FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
  auto* run = static_cast<LibFlacRun*>(client);
  const std::size_t n = *bytes < run->file->size() - run->at ? *bytes : run->file->size() - run->at;
  std::memcpy(buffer, run->file->data() + run->at, n);
  run->at += n;
  *bytes = n;
  return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus writeFloats(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* client) {
  auto* run = static_cast<LibFlacRun*>(client);
  const unsigned n = frame->header.blocksize;
  if (run->frames + n > run->capacity) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  const float scale = std::ldexp(1.0f, 1 - static_cast<int>(frame->header.bits_per_sample));
  const FLAC__int32* left = buffer[0];
  const FLAC__int32* right = frame->header.channels == 2 ? buffer[1] : buffer[0];
  float* dst = run->out + 2 * run->frames;
  for (unsigned i = 0; i < n; ++i) {
    dst[2 * i] = static_cast<float>(left[i]) * scale;
    dst[2 * i + 1] = static_cast<float>(right[i]) * scale;
  }
  run->frames += n;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void ignoreError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

bool decodeWithLibFlac(const Bytes& file, std::size_t frames, bool md5) {
  LibFlacRun run{&file, 0, static_cast<float*>(std::malloc(frames * 2 * sizeof(float))), 0, frames};
  if (!run.out) std::abort();
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  FLAC__stream_decoder_set_md5_checking(decoder, md5);
  FLAC__stream_decoder_init_stream(decoder, readBytes, nullptr, nullptr, nullptr, nullptr, writeFloats, nullptr,
                                   ignoreError, &run);
  const bool ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) && FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  std::free(run.out);
  return ok && run.frames == frames;
}

// One figure: `repeats` decodes of the file in a row make one run.
void measure(const char* name, unsigned channels, unsigned bits, unsigned rate, unsigned level, double seconds,
             int repeats) {
  const std::vector<std::int32_t> pcm = drumSignal(channels, bits, rate, seconds);
  const std::size_t frames = pcm.size() / channels;
  const Bytes file = encode(pcm, channels, bits, rate, level);
  char message[quor::kDecoderMessageBytes];
  quor::Sample* check = quor::decodeAudioFile(file.data(), file.size(), message);
  if (!check || check->frameCount != frames || !decodeWithLibFlac(file, frames, true)) {
    std::printf("%-30s failed: %s\n", name, check ? "libFLAC" : message);
    quor::freeSample(check);
    return;
  }
  quor::freeSample(check);
  std::vector<double> ours, theirs, theirsNoMd5;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    for (int k = 0; k < repeats; ++k) quor::freeSample(quor::decodeAudioFile(file.data(), file.size(), message));
    ours.push_back(secondsSince(start));

    start = Clock::now();
    for (int k = 0; k < repeats; ++k) decodeWithLibFlac(file, frames, true);
    theirs.push_back(secondsSince(start));

    start = Clock::now();
    for (int k = 0; k < repeats; ++k) decodeWithLibFlac(file, frames, false);
    theirsNoMd5.push_back(secondsSince(start));
  }
  const double mb = static_cast<double>(frames * channels * bits / 8) * repeats / 1e6;
  const Spread o = inverse(spreadOf(ours), mb);
  const Spread t = inverse(spreadOf(theirs), mb);
  const Spread n = inverse(spreadOf(theirsNoMd5), mb);
  std::printf(
      "%-34s %5.2f MB PCM, %5.2f MB FLAC   ours %5.0f / %5.0f   libFLAC %5.0f / %5.0f   ours / libFLAC %.2f / %.2f"
      "   (libFLAC without MD5 %5.0f / %5.0f)\n",
      name, mb / repeats, static_cast<double>(file.size()) / 1e6, o.min, o.median, t.min, t.median, o.min / t.min,
      o.median / t.median, n.min, n.median);
}

}  // namespace

int main() {
  std::printf(
      "FLAC decoding, MB/s of decoded PCM, min / median over %d runs (min time = highest rate); both check "
      "MD5 and write stereo floats\n",
      kRuns);
  std::printf("20-second loops (ours signs the audio on a second thread while it decodes):\n");
  measure("16-bit stereo 44.1 kHz -5", 2, 16, 44100, 5, 20.0, 1);
  measure("16-bit stereo 44.1 kHz -8", 2, 16, 44100, 8, 20.0, 1);
  measure("16-bit stereo 44.1 kHz -0", 2, 16, 44100, 0, 20.0, 1);
  measure("16-bit mono 44.1 kHz -8", 1, 16, 44100, 8, 20.0, 1);
  measure("24-bit stereo 48 kHz -5", 2, 24, 48000, 5, 20.0, 1);
  measure("24-bit stereo 48 kHz -8", 2, 24, 48000, 8, 20.0, 1);
  measure("24-bit mono 96 kHz -8", 1, 24, 96000, 8, 20.0, 1);
  std::printf("Half-second hits, 40 decodes a run (ours on one thread):\n");
  measure("hit 16-bit stereo 44.1 kHz -5", 2, 16, 44100, 5, 0.5, 40);
  measure("hit 16-bit stereo 44.1 kHz -8", 2, 16, 44100, 8, 0.5, 40);
  measure("hit 16-bit mono 44.1 kHz -8", 1, 16, 44100, 8, 0.5, 40);
  measure("hit 24-bit stereo 48 kHz -8", 2, 24, 48000, 8, 0.5, 40);
  return 0;
}
