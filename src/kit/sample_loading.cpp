/*
 * Puts audio files into pads: a file is read whole, decoded into a sample, checked against the
 * kit's limit on frame data and published to the pad's slot. Refusals come before publishing, so
 * the pad then keeps what it had. A single load hands its sample straight to the slot, while the
 * layer functions gather samples and velocity ranges as specs, build one record from them and
 * publish that. Removing a layer follows the same path without a file. Outcomes are reported as
 * text in the caller's status buffer.
 */
#include "kit/sample_loading.h"

#include <cstdio>

#include "engine/sample_slots.h"
#include "samples/decoder.h"
#include "kit/state_stream.h"
#include "params/number_text.h"

namespace quor {

namespace {

constexpr int kDecodeMessageBytes = 256;

// The text goes through "%s" so that a percent sign in it is not taken as a format; anything past
// 191 bytes is cut.
void setStatus(char* status, const char* text) { std::snprintf(status, kStatusTextBytes, "%s", text); }

const char* readFailureText(FileReadResult result) {
  switch (result) {
    case FileReadResult::kOpenFailed:
      return "Could not open this file.";
    case FileReadResult::kNotRegularFile:
      return kUnsupportedFileMessage;
    case FileReadResult::kSizeRefused:
      return "Audio file too large or invalid. Maximum file size: 256 MB.";
    case FileReadResult::kNoMemory:
      return "Not enough memory to load the file.";
    // kOk is listed only to complete the switch, since callers ask for a text after a failed read.
    case FileReadResult::kShortRead:
    case FileReadResult::kOk:
      break;
  }
  return "Could not read the complete file.";
}

// Frame bytes the kit would hold with `frameCount` frames in `pad`, counting
// the other fifteen pads; the sample about to be replaced does not count.
std::uint64_t kitFrameBytesWith(const Engine& engine, int pad, std::uint32_t frameCount) {
  // A frame takes 8 bytes, so 48000 frames count as 384000; the 64-bit factor keeps the product
  // from wrapping at 32 bits.
  std::uint64_t total = 8ull * frameCount;
  for (int other = 0; other < kNumPads; ++other) {
    if (other == pad) continue;
    if (const Sample* sample = engine.sampleSlots[other].load()) total += 8ull * layerFrameTotal(*sample);
  }
  return total;
}

constexpr const char* kKitTooLarge = "The kit's embedded audio would exceed 512 MB. This sample was not loaded.";

// Reads, decodes and names one file; null with the status on a refusal.
Sample* decodeSampleFile(const PathChar* path, char* status) {
  FileBytes bytes{};
  const FileReadResult read = readWholeFile(path, kMinSampleFileBytes, kMaxSampleFileBytes, &bytes);
  if (read != FileReadResult::kOk) {
    setStatus(status, readFailureText(read));
    return nullptr;
  }
  char message[kDecodeMessageBytes] = {};
  Sample* sample = decodeAudioFile(bytes.data, bytes.size, message);
  // Released before the result is checked, so that a refused file gives its bytes back too.
  freeFileBytes(bytes);
  if (!sample) {
    setStatus(status, message);
    return nullptr;
  }
  pathFileNameUtf8(path, sample->name, kSampleNameBytes);
  return sample;
}

// Publishes the pad's layers as one record (a plain sample for one layer);
// false when memory runs out. The caller keeps its references.
bool publishLayers(Engine& engine, int pad, const LayerSpec* specs, int count) {
  Sample* record = createLayeredSample(specs, count);
  if (!record) return false;
  publishSample(engine, pad, record);
  return true;
}

// The precisions keep the text within the buffer: two names of 60 bytes with the words around them
// stay below 191.
void layeredStatus(char* status, int pad, const Sample& record) {
  const int count = layerCountOf(record);
  if (count == 1) {
    std::snprintf(status, kStatusTextBytes, "Loaded pad %02d: %.160s", pad + 1, record.name);
    return;
  }
  std::snprintf(status, kStatusTextBytes, "Pad %02d: %d layers (%.60s ... %.60s)", pad + 1, count, layerSample(record, 0)->name,
                layerSample(record, count - 1)->name);
}

}  // namespace

// Decodes all files first, adding up their frames, then checks the limit and publishes once. The
// first refusal ends the loop, and the cleanup at the end runs for success and failure alike.
bool loadLayerFiles(Engine& engine, int pad, const PathChar* const* paths, int count, const int (*ranges)[2],
                    char status[kStatusTextBytes]) {
  status[0] = '\0';
  if (pad < 0 || pad >= kNumPads || !paths || count < 1 || count > kMaxLayers) return false;
  Sample* samples[kMaxLayers] = {};
  LayerSpec specs[kMaxLayers];
  std::uint64_t frames = 0;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    if (!paths[i]) {
      ok = false;
      break;
    }
    // A buffer of its own, because the final status puts the file's name in front: at most 60 + 2
    // + 120 = 182 bytes.
    char text[kStatusTextBytes] = {};
    samples[i] = decodeSampleFile(paths[i], text);
    if (!samples[i]) {
      char name[kSampleNameBytes];
      pathFileNameUtf8(paths[i], name, kSampleNameBytes);
      std::snprintf(status, kStatusTextBytes, "%.60s: %.120s", name, text);
      ok = false;
      break;
    }
    frames += samples[i]->frameCount;
    int low = 0, high = 0;
    evenLayerRange(count, i, low, high);
    if (ranges) {
      low = ranges[i][0];
      high = ranges[i][1];
    }
    specs[i] = {samples[i], low, high};
  }
  // Zero frames for this pad leaves only the other fifteen in the sum, as the new layers replace
  // all it holds. Two files of 48000 frames then add 768000 bytes.
  if (ok && kitFrameBytesWith(engine, pad, 0) + 8ull * frames > kMaxStateAudioBytes) {
    setStatus(status, kKitTooLarge);
    ok = false;
  }
  if (ok && !publishLayers(engine, pad, specs, count)) {
    setStatus(status, ranges ? "A layer's velocity range is not within 1 to 127, lowest first." : "Not enough memory to load the file.");
    ok = false;
  }
  if (ok) layeredStatus(status, pad, *engine.sampleSlots[pad].load());
  // The published record holds its own references; these were the loader's.
  for (Sample* sample : samples) {
    // fetch_sub returns the count before the subtraction, so 1 means nobody else holds the sample.
    // After a failure this frees what was decoded; entries never reached are null and skipped.
    if (sample && sample->refCount.fetch_sub(1) == 1) freeSample(sample);
  }
  return ok;
}

// Builds a new record from the pad's present layers plus the decoded file, rather than changing
// the published one.
bool addLayerFile(Engine& engine, int pad, const PathChar* path, char status[kStatusTextBytes]) {
  status[0] = '\0';
  if (pad < 0 || pad >= kNumPads || !path) return false;
  const Sample* current = engine.sampleSlots[pad].load();
  const int had = current ? layerCountOf(*current) : 0;
  if (had >= kMaxLayers) {
    setStatus(status, "A pad holds at most 8 layers.");
    return false;
  }
  Sample* sample = decodeSampleFile(path, status);
  if (!sample) return false;
  // Unlike a replacement, the pad's present layers stay and must be counted: 100000 frames there
  // and 50000 new ones make 1200000 bytes on top of the other pads.
  if (kitFrameBytesWith(engine, pad, 0) + 8ull * ((current ? layerFrameTotal(*current) : 0) + sample->frameCount) >
      kMaxStateAudioBytes) {
    freeSample(sample);
    setStatus(status, kKitTooLarge);
    return false;
  }
  const int count = had + 1;
  LayerSpec specs[kMaxLayers];
  for (int i = 0; i < count; ++i) {
    int low = 0, high = 0;
    evenLayerRange(count, i, low, high);
    // Present layers keep their positions and the new one comes last, at index `had`; their old
    // ranges are not carried over.
    specs[i] = {i < had ? const_cast<Sample*>(layerSample(*current, i)) : sample, low, high};
  }
  const bool published = publishLayers(engine, pad, specs, count);
  if (sample->refCount.fetch_sub(1) == 1) freeSample(sample);
  if (!published) {
    setStatus(status, "Not enough memory to load the file.");
    return false;
  }
  layeredStatus(status, pad, *engine.sampleSlots[pad].load());
  return true;
}

bool removeLayer(Engine& engine, int pad, int layer, char status[kStatusTextBytes]) {
  status[0] = '\0';
  if (pad < 0 || pad >= kNumPads) return false;
  const Sample* current = engine.sampleSlots[pad].load();
  const int had = current ? layerCountOf(*current) : 0;
  // `had < 2` refuses both an empty pad and a single layer, so at least one spec is left below.
  if (layer < 0 || layer >= had || had < 2) {
    setStatus(status, "Only a layer of a pad with several layers can be removed.");
    return false;
  }
  LayerSpec specs[kMaxLayers];
  int count = 0;
  for (int i = 0; i < had; ++i) {
    if (i == layer) continue;
    // Ranges are copied unchanged: taking 41..80 out of 1..40, 41..80 and 81..127 leaves 41..80
    // uncovered.
    specs[count++] = {const_cast<Sample*>(layerSample(*current, i)), layerLow(*current, i), layerHigh(*current, i)};
  }
  char name[kSampleNameBytes];
  // Copied before publishing, because the old record is no longer the pad's afterwards and the
  // status still needs the name.
  std::snprintf(name, sizeof name, "%s", layerSample(*current, layer)->name);
  if (!publishLayers(engine, pad, specs, count)) {
    setStatus(status, "Not enough memory to change the layers.");
    return false;
  }
  std::snprintf(status, kStatusTextBytes, "Pad %02d: removed layer %d (%.120s)", pad + 1, layer + 1, name);
  return true;
}

bool loadSampleFile(Engine& engine, int pad, const PathChar* path, char status[kStatusTextBytes]) {
  status[0] = '\0';
  if (pad < 0 || pad >= kNumPads || !path) return false;

  FileBytes bytes{};
  const FileReadResult read = readWholeFile(path, kMinSampleFileBytes, kMaxSampleFileBytes, &bytes);
  if (read != FileReadResult::kOk) {
    setStatus(status, readFailureText(read));
    return false;
  }
  char message[kDecodeMessageBytes] = {};
  Sample* sample = decodeAudioFile(bytes.data, bytes.size, message);
  freeFileBytes(bytes);
  if (!sample) {
    setStatus(status, message);
    return false;
  }
  // The new frame count stands in for the pad's present content, so replacing a long sample with a
  // shorter one can pass even in a nearly full kit.
  if (kitFrameBytesWith(engine, pad, sample->frameCount) > kMaxStateAudioBytes) {
    freeSample(sample);
    setStatus(status, "The kit's embedded audio would exceed 512 MB. This sample was not loaded.");
    return false;
  }

  pathFileNameUtf8(path, sample->name, kSampleNameBytes);
  // For example, 66150 frames at 44100 Hz show as 1.50 seconds.
  const double seconds = static_cast<double>(sample->frameCount) / sample->sampleRate;
  char duration[32];
  formatFixed(duration, sizeof duration, seconds, 2);
  std::snprintf(status, kStatusTextBytes, "Loaded pad %02d: %s  |  %s seconds", pad + 1, sample->name, duration);
  // Comes after the status text because the loader's reference passes to the slot here; unlike the
  // layer functions, nothing is released afterwards.
  publishSample(engine, pad, sample);
  return true;
}

}  // namespace quor
